#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace zyv {

class ServiceContainer;
class UserProfileController;

// Small pieces the account, profile and parental panels share.
namespace account_ui {
// Outside or user text, never read as rich text.
QLabel* plainText(const QString& text, QWidget* parent = nullptr, bool small = false, bool bold = false);
// A field whose characters show as "•" (the platform style would show "●").
void hideCharacters(QLineEdit* edit);
bool serverConfigured(ServiceContainer& services);
// Closes the dialog route that shows `content` with the answer (none: cancelled).
void closeDialogRoute(QWidget* content, const QVariant& answer);
} // namespace account_ui

// One text field of an account form, labelled above, with an optional line under it.
struct AccountField {
    AccountField(QString label_, QString objectName_, bool hidden_ = false, QString initial_ = {}, QString hint_ = {})
        : label(std::move(label_)), objectName(std::move(objectName_)), hidden(hidden_), initial(std::move(initial_)),
          hint(std::move(hint_))
    {
    }
    QString label;
    QString objectName;
    bool hidden = false;
    QString initial;
    QString hint;
};

// Why a form stays open: the text shown under one field (it stays once shown), or nothing shown
// when the text is empty.
struct AccountFormRefusal {
    int field = 0;
    QString text;
};

// A modal form over the page: lead lines, fields, "Cancel" and one filled action. Enter moves to
// the next field and submits from the last. Its answer is every field's text trimmed.
struct AccountFormSpec {
    QString objectName;
    QString title;
    std::vector<std::pair<QString, bool>> leadLines;   // text, small
    std::vector<AccountField> fields;
    QString actionLabel;
    int maxWidth = 420;
    std::function<std::optional<AccountFormRefusal>(const QStringList&)> check;
};

class AccountFormDialog : public QFrame {
    Q_OBJECT
public:
    explicit AccountFormDialog(AccountFormSpec spec, QWidget* parent = nullptr);
    QLineEdit* field(int index) const { return m_fields.at(size_t(index)); }
    QLineEdit* field(const QString& objectName) const;
    // The error line under a field; empty while none is shown.
    QString errorText(int index) const;
    void submit();
    void cancel();

private:
    void close(const QVariant& answer);

    AccountFormSpec m_spec;
    std::vector<QLineEdit*> m_fields;
    std::vector<QLabel*> m_errors;
};

// Shows the form on the navigator of `context`; none when cancelled, dismissed or when there is
// no navigator.
QCoro::Task<std::optional<QStringList>> askAccountForm(QPointer<QWidget> context, AccountFormSpec spec);

// Keeps the form open with "Passwords do not match." under the confirmation until both agree.
std::optional<AccountFormRefusal> passwordsMismatch(const QStringList& values, int password, int confirmation);
bool isValidEmailAddress(const QString& text);

AccountFormSpec signInDialogSpec();
AccountFormSpec emailSignInRequestDialogSpec();
AccountFormSpec emailSignInCodeDialogSpec(const QString& email, const QString& deliveryHint,
                                          const std::optional<QString>& initialCode);
AccountFormSpec createAccountDialogSpec();
AccountFormSpec accountRecoveryDialogSpec();

// The text without a leading "Exception: ".
QString stripExceptionPrefix(const QString& text);
// "No Internet Access." for a lost connection; else the prefix and the error's text, or the
// prefix and a full stop when that is blank.
QString accountActionError(const QString& prefix, const std::exception& error);

// The sign-in flows of the account panel: each opens its dialogs, calls the controller and shows
// the outcome in a snack bar; after each await it ends silently when the panel is gone.
QCoro::Task<> showSignInDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller);
QCoro::Task<> showEmailSignInDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller);
QCoro::Task<> showCreateAccountDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller);
QCoro::Task<> showRecoveryDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller);

} // namespace zyv
