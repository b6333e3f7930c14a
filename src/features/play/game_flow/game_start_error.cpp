/*
 * Builds the panel a game shows when its start fails, and words the failure for the learner. The
 * raw message is kept as it came; the text on screen is derived from it and the current scope
 * source, so deck learners read about their deck. Retry goes through whatever GamePoolRetry is
 * found above the panel at that moment, while broadening runs as a coroutine that may outlive the
 * panel. The broadening flag drives the button's label, icon, spinner and enabled state, and
 * blocks a second run.
 */
#include "features/play/game_flow/game_start_error.h"

#include "core/links/app_link_resolver.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/loading_message.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zyv {

// The key set is held by reference, so the caller's set must outlive this object; changes made
// through deckNoticeKeys() land in the caller's set.
GamePoolRetry::GamePoolRetry(QWidget* provider, std::function<void()> retry, QSet<QString>& deckNoticeKeys)
    : WidgetScopeValue(provider), m_retry(std::move(retry)), m_deckNoticeKeys(deckNoticeKeys)
{
}

void GamePoolRetry::retry() const
{
    if (m_retry)
        m_retry();
}

GamePoolRetry* GamePoolRetry::of(const QWidget* widget)
{
    return nearest<GamePoolRetry>(widget);
}

QString poolFailureMessage(const QString& message, StudyScopeSource source)
{
    // Only a deck source is reworded. For example "No cards from this Study Scope. Broaden Study
    // Scope and try again." becomes "No cards from the selected deck. " followed by
    // kDeckRetryHint.
    if (source != StudyScopeSource::deck)
        return message;
    static const QRegularExpression broaden(QStringLiteral("Broaden Study Scope and try again\\."),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    // This match ignores case, unlike the two phrase replacements below. A regular expression
    // replacement reads a backslash with a digit as a capture reference, so the hint must stay
    // free of those.
    out.replace(broaden, kDeckRetryHint);
    out.replace(QStringLiteral("from this Study Scope"), QStringLiteral("from the selected deck"));
    out.replace(QStringLiteral("scoped vocabulary"), QStringLiteral("selected-deck vocabulary"));
    return out;
}

bool GameStartError::canAutoBroaden(const QString& message, StudyScopeSource source)
{
    // The decision hangs on the wording of the message: a pool failure that drops the phrase
    // "broaden study scope", in whatever case, loses the automatic button.
    return source == StudyScopeSource::focus && message.toLower().contains(QStringLiteral("broaden study scope"));
}

GameStartError::GameStartError(ServiceContainer& services, QString message, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_scopes(services.find<StudyScopeController>())
{
    setObjectName(QStringLiteral("gameStartError"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    m_text = new QLabel(shownMessage(), this);
    m_text->setObjectName(QStringLiteral("gameStartErrorMessage"));
    // Plain text keeps characters such as "<" in a failure message from being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_text);
    outer->addSpacing(16);

    auto* buttons = new QWidget(this);
    auto* row = new FlowLayout(buttons, 12, 8);
    row->setAlignment(Qt::AlignHCenter);

    m_retry = new AppButton(QStringLiteral("Retry"), QStringLiteral("refresh"), AppButton::Style::filled, buttons);
    m_retry->setObjectName(QStringLiteral("gameStartRetry"));
    m_retry->hide();   // shown once a retry is found above
    connect(m_retry, &QPushButton::clicked, this, &GameStartError::retry);
    row->addWidget(m_retry);

    // Decided once, at construction. When the button is not made, m_broaden and m_broadenSpinner
    // stay null, which updateBroadenButton() has to allow for.
    if (canAutoBroaden()) {
        auto* broadenBox = new QWidget(buttons);
        auto* broadenRow = new QHBoxLayout(broadenBox);
        broadenRow->setContentsMargins(0, 0, 0, 0);
        broadenRow->setSpacing(6);
        m_broadenSpinner = new ProgressSpinner(true, broadenBox);
        m_broadenSpinner->hide();
        m_broaden = new AppButton(QStringLiteral("Broaden automatically"), QStringLiteral("auto_fix_high"),
                                 AppButton::Style::filled, broadenBox);
        m_broaden->setObjectName(QStringLiteral("gameStartBroaden"));
        connect(m_broaden, &QPushButton::clicked, this, &GameStartError::autoBroaden);
        broadenRow->addWidget(m_broadenSpinner);
        broadenRow->addWidget(m_broaden);
        row->addWidget(broadenBox);
    }

    auto* scope =
        new AppButton(QStringLiteral("Study Scope"), QStringLiteral("tune"), AppButton::Style::outlined, buttons);
    scope->setObjectName(QStringLiteral("gameStartStudyScope"));
    connect(scope, &QPushButton::clicked, this, &GameStartError::openStudyScope);
    row->addWidget(scope);

    outer->addWidget(buttons);
    m_actions = buttons;
    outer->addStretch(1);
    onScopeChanged(this, [this] { updateRetry(); });
}

void GameStartError::hideActions() { m_actions->hide(); }

StudyScopeSource GameStartError::source() const
{
    // Without a controller the source counts as focus, so poolFailureMessage() leaves the message
    // as it is.
    return m_scopes ? m_scopes->scope().source : StudyScopeSource::focus;
}

QString GameStartError::shownMessage() const { return poolFailureMessage(m_message, source()); }

bool GameStartError::canAutoBroaden() const { return canAutoBroaden(m_message, source()); }

void GameStartError::updateRetry()
{
    m_retry->setVisible(GamePoolRetry::of(this) != nullptr);
}

void GameStartError::retry()
{
    // Looked up again on each click instead of being stored, so no pointer to a provider can go
    // stale; with none found the click does nothing.
    if (auto* retry = GamePoolRetry::of(this))
        retry->retry();
}

void GameStartError::openStudyScope()
{
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::studyScope), "open study scope");
}

void GameStartError::updateBroadenButton()
{
    if (!m_broaden)
        return;
    m_broaden->setText(m_broadening ? QStringLiteral("Broadening...") : QStringLiteral("Broaden automatically"));
    m_broaden->setEnabled(!m_broadening);
    m_broaden->setIconName(m_broadening ? QString() : QStringLiteral("auto_fix_high"));
    m_broadenSpinner->setVisible(m_broadening);
}

void GameStartError::autoBroaden()
{
    // m_scopes is a tracked pointer, null if the controller was not found or has since been
    // destroyed. The flag is set before the coroutine starts, so a second call during the run ends
    // here.
    if (m_broadening || !m_scopes)
        return;
    m_broadening = true;
    updateBroadenButton();
    spawn(runBroadening(this, m_scopes, SnackBarHost::of(this)), "broaden study scope");
}

// A static coroutine that takes tracked pointers by value: they live in its own frame and turn
// null when their objects die, so resuming after the panel is gone touches no freed member.
QCoro::Task<> GameStartError::runBroadening(QPointer<GameStartError> self, QPointer<StudyScopeController> scopes,
                                            QPointer<SnackBarHost> snackBar)
{
    std::optional<QString> failure;
    try {
        co_await scopes->applyMinimalPlayableBroadening();
    } catch (const std::exception& error) {
        // The error is turned into text here and reported after the try block, so success and
        // failure share one path through the snack bar and the reset of the button.
        failure = errorText(error);
    }
    // The new scope reloads the game, and with it this panel, before the broadening has finished
    // counting: the page's snack bar still tells the learner what happened.
    if (snackBar)
        snackBar->showMessage(failure ? QStringLiteral("Could not broaden Study Scope: ") + *failure
                                      : QStringLiteral("Study Scope broadened. Retrying game."));
    // From here on the panel's own members are used, so it must still be mounted. The snack bar
    // above needs no such check on the panel.
    if (!isGameWidgetMounted(self.data()))
        co_return;
    self->m_broadening = false;
    self->updateBroadenButton();
}

} // namespace zyv

#include "moc_game_start_error.cpp"
