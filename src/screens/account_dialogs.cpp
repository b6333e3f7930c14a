/*
 * Runs the account forms and the sign-in flows built on them. A spec function describes a form,
 * askAccountForm shows it as a dialog route and waits, and AccountFormDialog answers with the
 * field texts in the order of the spec, or with an invalid QVariant when cancelled. The flows then
 * read those texts by index and pass them to the controller, so the order of fields in a spec, the
 * indexes in its check and those in its flow must change together. Panel and controller are held
 * in QPointers because either may vanish during a wait.
 */
#include "screens/account_dialogs.h"

#include "core/auth/user_profile_controller.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_api_config.h"
#include "screens/settings_group.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/account_server.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace account_ui {

QLabel* plainText(const QString& text, QWidget* parent, bool small, bool bold)
{
    return settingsLabel(text, parent, small, bold);
}

// The style sheet property works only in Password echo mode, so both calls are needed. 8226 is the
// decimal code point of the bullet. Any style sheet the field had before is replaced.
void hideCharacters(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

bool serverConfigured(ServiceContainer& services)
{
    return accountServerConfigured(services);
}

// Finds the route that holds the content instead of popping the topmost one, so another route
// above it is not closed by mistake. Does nothing when there is no navigator or no such route.
void closeDialogRoute(QWidget* content, const QVariant& answer)
{
    if (auto* navigator = Navigator::of(content))
        if (const Route* route = navigator->routeOf(content))
            navigator->popRoute(route, answer);
}

} // namespace account_ui

// Lays out the form from the spec, which has been moved into m_spec and must be read from there.
// m_fields and m_errors grow together, one entry for each field of the spec, so one index serves
// both and also the refusals of a check.
AccountFormDialog::AccountFormDialog(AccountFormSpec spec, QWidget* parent) : QFrame(parent), m_spec(std::move(spec))
{
    auto* layout = dialogFrame(this, m_spec.objectName, m_spec.title);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    for (const auto& [text, small] : m_spec.leadLines) {
        auto* line = account_ui::plainText(text, content, small);
        line->setObjectName(QStringLiteral("formLeadLine"));
        column->addWidget(line);
    }
    for (const auto& f : m_spec.fields) {
        auto* box = new QWidget(content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(3);
        boxLayout->addWidget(account_ui::plainText(f.label, box, true));
        auto* edit = new QLineEdit(f.initial, box);
        // The name by which field() finds the input; its error line has the same name with "Error"
        // added.
        edit->setObjectName(f.objectName);
        edit->setAccessibleName(f.label);
        edit->setMinimumHeight(34);
        if (f.hidden)
            account_ui::hideCharacters(edit);
        boxLayout->addWidget(edit);
        if (!f.hint.isEmpty()) {
            auto* hint = account_ui::plainText(f.hint, box, true);
            hint->setForegroundRole(QPalette::PlaceholderText);
            boxLayout->addWidget(hint);
        }
        // Made for each field, even one that is never refused, to keep the indexes of the two
        // vectors in step. It stays hidden until submit has a text for it.
        auto* error = account_ui::plainText(QString(), box, true);
        error->setObjectName(f.objectName + QStringLiteral("Error"));
        QPalette red = error->palette();
        red.setColor(QPalette::WindowText, AppTheme::active().scheme.error);
        error->setPalette(red);
        error->hide();
        boxLayout->addWidget(error);
        column->addWidget(box);
        m_fields.push_back(edit);
        m_errors.push_back(error);
    }
    // Connects only after all the fields exist. With two fields, Enter in field 0 moves to field
    // 1, and Enter there submits.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        connect(m_fields[i], &QLineEdit::returnPressed, this, [this, i] {
            if (i + 1 < m_fields.size())
                m_fields[i + 1]->setFocus(Qt::OtherFocusReason);
            else
                submit();
        });
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // A form narrower than 360 lowers the minimum too, so that it never exceeds the maximum: a
    // maxWidth of 300 gives 300 for both, 420 gives 360 and 420.
    scroll->setMinimumWidth(std::min(m_spec.maxWidth, 360));
    scroll->setMaximumWidth(m_spec.maxWidth);
    // Measured once the content is filled. A form 250 high gets a minimum of 254; one 600 high
    // gets 420 and can scroll for the rest.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 420));
    layout->addWidget(scroll, 1);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("formCancel"));
    auto* action = dialogActionButton(m_spec.actionLabel, this, true, QStringLiteral("formSubmit"));
    layout->addLayout(dialogActionRow({cancel, action}));
    connect(cancel, &QPushButton::clicked, this, &AccountFormDialog::cancel);
    connect(action, &QPushButton::clicked, this, &AccountFormDialog::submit);
    setMaximumWidth(m_spec.maxWidth + 56);
    // The navigator focuses the dialog it shows: the first field takes it.
    if (!m_fields.empty())
        setFocusProxy(m_fields.front());
}

// Returns the first field with that name, or null when the form has none.
QLineEdit* AccountFormDialog::field(const QString& objectName) const
{
    for (auto* f : m_fields)
        if (f->objectName() == objectName)
            return f;
    return nullptr;
}

// Asks isHidden rather than isVisible, which would also be false for a shown error while the
// dialog itself is not on screen. An index outside the fields throws.
QString AccountFormDialog::errorText(int index) const
{
    const QLabel* error = m_errors.at(size_t(index));
    return error->isHidden() ? QString() : error->text();
}

// The check and the caller get the same trimmed list, in field order. A refusal returns before
// close, so the dialog stays open with what was typed.
void AccountFormDialog::submit()
{
    QStringList values;
    for (auto* f : m_fields)
        values << f->text().trimmed();
    if (m_spec.check) {
        if (const auto refusal = m_spec.check(values)) {
            // An empty text refuses silently: the form stays open, and error lines shown earlier
            // are left as they are.
            if (!refusal->text.isEmpty()) {
                QLabel* error = m_errors.at(size_t(refusal->field));
                error->setText(refusal->text);
                error->show();
            }
            return;
        }
    }
    close(values);
}

// An invalid QVariant stands for no answer. A submitted list is valid even when its texts are all
// empty, so the two cannot be confused.
void AccountFormDialog::cancel() { close(QVariant()); }

void AccountFormDialog::close(const QVariant& answer) { account_ui::closeDialogRoute(this, answer); }

// Turns the route's answer into an optional list. The context is used only to find the navigator
// before the wait, so it may disappear while the dialog is open.
QCoro::Task<std::optional<QStringList>> askAccountForm(QPointer<QWidget> context, AccountFormSpec spec)
{
    QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    // Copied first, because the spec is moved into the dialog within the same expression that
    // needs the name.
    const QString name = spec.objectName;
    auto route = std::make_unique<Route>(RouteSettings{name, {}}, RouteKind::dialog,
                                         new AccountFormDialog(std::move(spec)));
    const QVariant answer = co_await navigator->push(std::move(route));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toStringList();
}

// The last two arguments are indexes into values. The refusal points at the confirmation, so its
// message appears under that field.
std::optional<AccountFormRefusal> passwordsMismatch(const QStringList& values, int password, int confirmation)
{
    if (values.at(password) == values.at(confirmation))
        return std::nullopt;
    return AccountFormRefusal{confirmation, QStringLiteral("Passwords do not match.")};
}

bool isValidEmailAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

// Has no check, so whatever is typed is submitted and the controller's outcome decides.
// showSignInDialog reads the identifier at 0 and the password at 1.
AccountFormSpec signInDialogSpec()
{
    return {QStringLiteral("signInDialog"),
            QStringLiteral("Sign in"),
            {},
            {{QStringLiteral("Username, email, or phone"), QStringLiteral("signInIdentifier")},
             {QStringLiteral("Password"), QStringLiteral("signInPassword"), true}},
            QStringLiteral("Sign in"),
            420,
            {}};
}

AccountFormSpec emailSignInRequestDialogSpec()
{
    return {QStringLiteral("emailSignInRequestDialog"),
            QStringLiteral("Email sign-in"),
            {},
            {{QStringLiteral("Email"), QStringLiteral("emailSignInAddress"), false, QString(),
              QStringLiteral("We will send a one-time sign-in code.")}},
            QStringLiteral("Send code"),
            420,
            [](const QStringList& v) -> std::optional<AccountFormRefusal> {
                if (isValidEmailAddress(v.at(0)))
                    return std::nullopt;
                return AccountFormRefusal{0, QStringLiteral("Enter a valid email address.")};
            }};
}

// The delivery hint is shown at normal size with the address small below it. A given initial code
// fills the field in advance; otherwise it starts empty.
AccountFormSpec emailSignInCodeDialogSpec(const QString& email, const QString& deliveryHint,
                                          const std::optional<QString>& initialCode)
{
    return {QStringLiteral("emailSignInCodeDialog"),
            QStringLiteral("Enter sign-in code"),
            {{deliveryHint, false}, {email, true}},
            {{QStringLiteral("Sign-in code"), QStringLiteral("emailSignInCode"), false, initialCode.value_or(QString())}},
            QStringLiteral("Sign in"),
            420,
            [](const QStringList& v) -> std::optional<AccountFormRefusal> {
                // A blank code keeps the form open without a message.
                if (!v.at(0).isEmpty())
                    return std::nullopt;
                return AccountFormRefusal{0, QString()};
            }};
}

// The password and its confirmation are fields 3 and 4, as the check expects; moving a field means
// changing those numbers and the indexes in showCreateAccountDialog.
AccountFormSpec createAccountDialogSpec()
{
    return {QStringLiteral("createAccountDialog"),
            QStringLiteral("Create free account"),
            {},
            {{QStringLiteral("Username"), QStringLiteral("createUsername")},
             {QStringLiteral("Email or phone"), QStringLiteral("createContact")},
             {QStringLiteral("Display name"), QStringLiteral("createDisplayName")},
             {QStringLiteral("Password"), QStringLiteral("createPassword"), true},
             {QStringLiteral("Confirm password"), QStringLiteral("createConfirm"), true}},
            QStringLiteral("Create account"),
            420,
            [](const QStringList& v) { return passwordsMismatch(v, 3, 4); }};
}

// The check compares only fields 2 and 3. The code may be left blank, because showRecoveryDialog
// can take one from the challenge.
AccountFormSpec accountRecoveryDialogSpec()
{
    return {QStringLiteral("accountRecoveryDialog"),
            QStringLiteral("Recover account"),
            {},
            {{QStringLiteral("Username or email"), QStringLiteral("recoveryIdentifier")},
             {QStringLiteral("Recovery code or app link"), QStringLiteral("recoveryCode")},
             {QStringLiteral("New password"), QStringLiteral("recoveryPassword"), true},
             {QStringLiteral("Confirm new password"), QStringLiteral("recoveryConfirm"), true}},
            QStringLiteral("Recover"),
            420,
            [](const QStringList& v) { return passwordsMismatch(v, 2, 3); }};
}

// Removes one prefix at the very start; the same words later in the text stay.
QString stripExceptionPrefix(const QString& text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString accountActionError(const QString& prefix, const std::exception& error)
{
    // "No Internet Access." alone; a build without a server says so instead.
    if (isNoInternetAccessError(error))
        return networkErrorMessage(error);
    // This is the free function errorText, not the dialog's method. Trimming before the prefix is
    // stripped lets it be found behind leading spaces: "Sign-in failed" with " Exception: Bad
    // code" gives "Sign-in failed: Bad code".
    const QString text = errorText(error).trimmed();
    if (text.isEmpty())
        return prefix + QLatin1Char('.');
    return prefix + QStringLiteral(": ") + stripExceptionPrefix(text);
}

QCoro::Task<> showSignInDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller)
{
    const auto answer = co_await askAccountForm(panel, signInDialogSpec());
    // Cancelling ends the flow without a message, as does losing the panel or controller while the
    // dialog was open.
    if (!answer || !panel || !controller)
        co_return;
    // Assumes success; a throw from signIn replaces the text, so one call below reports either
    // outcome.
    QString message = QStringLiteral("Signed in.");
    try {
        co_await controller->signIn(answer->at(0), answer->at(1));
    } catch (const std::exception& e) {
        message = accountActionError(QStringLiteral("Sign-in failed"), e);
    }
    if (panel)
        SnackBarHost::show(panel, message);
}

// Needs two dialogs in turn: the first obtains the address and requests a code, the second asks
// for that code. One try block covers both requests, so a failure in either is reported with the
// same prefix.
QCoro::Task<> showEmailSignInDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller)
{
    const auto address = co_await askAccountForm(panel, emailSignInRequestDialogSpec());
    if (!address || !panel || !controller)
        co_return;
    const QString email = address->at(0);
    QString message;
    try {
        const AccountMagicLinkChallenge challenge = co_await controller->requestMagicLink(email);
        if (!panel)
            co_return;
        // The second form opens only after the request succeeds, since its hint and any initial
        // code come from the challenge.
        const auto code =
            co_await askAccountForm(panel, emailSignInCodeDialogSpec(email, challenge.deliveryHint, challenge.debugCode));
        // Leaving the code form ends the whole flow with no snack bar, although a code has already
        // been requested.
        if (!code || !panel || !controller)
            co_return;
        co_await controller->confirmMagicLink(code->at(0), email);
        message = QStringLiteral("Signed in.");
    } catch (const std::exception& e) {
        message = accountActionError(QStringLiteral("Email sign-in failed"), e);
    }
    if (panel)
        SnackBarHost::show(panel, message);
}

// The confirmation at index 4 only serves the form's check and is not passed on.
QCoro::Task<> showCreateAccountDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller)
{
    const auto answer = co_await askAccountForm(panel, createAccountDialogSpec());
    if (!answer || !panel || !controller)
        co_return;
    QString message = QStringLiteral("Account created.");
    try {
        // The form's order is username, contact, display name, password.
        co_await controller->createAccount(answer->at(2), answer->at(1), answer->at(3), answer->at(0));
    } catch (const std::exception& e) {
        message = accountActionError(QStringLiteral("Account creation failed"), e);
    }
    if (panel)
        SnackBarHost::show(panel, message);
}

// One form collects everything, then two calls follow: the request for a challenge and the
// confirmation with the new password. The request is made even when the user has already entered a
// code.
QCoro::Task<> showRecoveryDialog(QPointer<QWidget> panel, QPointer<UserProfileController> controller)
{
    const auto answer = co_await askAccountForm(panel, accountRecoveryDialogSpec());
    if (!answer || !panel || !controller)
        co_return;
    const QString identifier = answer->at(0);
    QString message;
    try {
        const AccountRecoveryChallenge challenge = co_await controller->requestPasswordRecovery(identifier);
        // The controller is tested as well as the panel because the confirmation below calls it
        // again after this wait.
        if (!panel || !controller)
            co_return;
        QString code = answer->at(1);
        // A typed code takes precedence; the challenge's code is used only for a blank field. When
        // neither exists, the blank goes to the controller.
        if (code.isEmpty() && challenge.debugRecoveryCode)
            code = *challenge.debugRecoveryCode;
        co_await controller->confirmPasswordRecovery(code, identifier, answer->at(2));
        message = QStringLiteral("Account access recovered.");
    } catch (const std::exception& e) {
        message = accountActionError(QStringLiteral("Account recovery failed"), e);
    }
    if (panel)
        SnackBarHost::show(panel, message);
}

} // namespace zyv

#include "moc_account_dialogs.cpp"
