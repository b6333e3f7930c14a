#pragma once

#include "features/play/study_scope/study_scope.h"
#include "shared/widgets/widget_scope_value.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

namespace zyv {

class AppButton;
class ServiceContainer;
class SnackBarHost;
class StudyScopeController;

// What the game page offers the game below it when a pool cannot be built: a retry that loads the
// game again, and the keys of the deck notices already shown in this page (emptied by a retry).
class GamePoolRetry final : public WidgetScopeValue {
    Q_OBJECT
public:
    GamePoolRetry(QWidget* provider, std::function<void()> retry, QSet<QString>& deckNoticeKeys);

    void retry() const;
    QSet<QString>& deckNoticeKeys() const { return m_deckNoticeKeys; }

    static GamePoolRetry* of(const QWidget* widget);

private:
    std::function<void()> m_retry;
    QSet<QString>& m_deckNoticeKeys;
};

// The deck wording of the retry hint of pool failures.
inline const QString kDeckRetryHint =
    QStringLiteral("Check the selected deck's cards and required game resources, then retry.");

// A pool failure as the learner reads it: for a deck scope, the texts that speak of the study scope
// speak of the selected deck; any other source gets the message unchanged.
QString poolFailureMessage(const QString& message, StudyScopeSource source);

// Shown by a game in place of its body when its load fails: the message, then Retry (when the page
// offers one), "Broaden automatically" (focus scopes whose message asks to broaden the study
// scope) and "Study Scope".
class GameStartError final : public QWidget {
    Q_OBJECT
public:
    GameStartError(ServiceContainer& services, QString message, QWidget* parent = nullptr);

    const QString& message() const { return m_message; }
    QString shownMessage() const;
    bool canAutoBroaden() const;
    bool broadening() const { return m_broadening; }

    static bool canAutoBroaden(const QString& message, StudyScopeSource source);

    // For a failure that neither a retry nor another scope can mend: the message and the page's Back.
    void hideActions();

    void retry();
    void autoBroaden();
    void openStudyScope();

private:
    StudyScopeSource source() const;
    void updateRetry();
    void updateBroadenButton();
    static QCoro::Task<> runBroadening(QPointer<GameStartError> self, QPointer<StudyScopeController> scopes,
                                       QPointer<SnackBarHost> snackBar);

    QString m_message;
    QPointer<StudyScopeController> m_scopes;
    QLabel* m_text = nullptr;
    AppButton* m_retry = nullptr;
    AppButton* m_broaden = nullptr;
    QWidget* m_broadenSpinner = nullptr;
    QWidget* m_actions = nullptr;
    bool m_broadening = false;
};

} // namespace zyv
