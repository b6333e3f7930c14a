/*
 * Runs one game as a page and loads it again when what it depends on changes. The constructor,
 * queued service notifications and retry() all lead to rebuild(), which shows a loading
 * placeholder until score storage is ready and then puts up the pause route. After that it
 * compares a key of scope, score context, verse selection and restart count with the last one; an
 * equal key leaves the running game alone, a different one makes buildGameSubtree() put a new game
 * into the same pause route. The free functions around the class supply a game with its session
 * factory, its scope, its pause notice and the step to its next page.
 */
#include "features/play/game_flow/game_play_screen.h"

#include "shared/widgets/support_invitation.h"
#include "core/progression/practice_origin.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/pausable_game_play_route.h"
#include "features/play/game_flow/study_help.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_navigation_controller.h"
#include "ui/service_container.h"

#include <QVBoxLayout>

namespace zyv {

QString gamePlayModeName(GamePlayMode mode)
{
    return mode == GamePlayMode::study ? QStringLiteral("study") : QStringLiteral("play");
}

std::unique_ptr<Route> makeGamePlayRoute(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                                         std::optional<ZidizVerseSelection> verseSelection)
{
    return std::make_unique<Route>(RouteSettings{QStringLiteral("gamePlay"), {}}, RouteKind::page,
                                   new GamePlayScreen(services, std::move(metadata), mode, std::move(verseSelection)));
}

// Services are looked up one by one and may be absent; a collaborator whose service is missing
// keeps its default value.
GameSessionFactory gameSessionFactory(ServiceContainer& services)
{
    GameSessionFactory::Collaborators c;
    if (services.isRegistered<LanguageSkillRepository>())
        c.languageSkills = services.getShared<LanguageSkillRepository>();
    if (services.isRegistered<ScoreSnapshotRepository>())
        c.snapshotRepository = services.getShared<ScoreSnapshotRepository>();
    if (auto* policy = services.find<ScoreConsumerPolicy>())
        c.consumerPolicy = *policy;
    // The practice targets are taken from the pool builder's own dependencies, so pool building
    // and the session work with the same ones.
    if (auto* pools = services.find<StudyScopePoolBuilder>())
        c.practiceTargets = pools->dependencies().practiceTargets;
    return GameSessionFactory(std::move(c));
}

// Without a scope controller the game plays under a default StudyScope. The session game is set on
// the copy that is returned, so the controller's active scope stays as it is.
StudyScope frozenGameScope(ServiceContainer& services, const QString& gameId)
{
    auto* scopes = services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = gameId;
    return (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
}

void replaceGameRoute(const QWidget* game, std::unique_ptr<Route> route)
{
    auto* navigator = Navigator::of(game);
    const Route* own = navigator ? navigator->routeOf(game) : nullptr;
    // pushReplacement() is not told which page to replace, so the game's page has to be the top
    // one. When another page covers it, or the widget sits on no route, the new route is dropped
    // on return.
    if (!own || navigator->top() != own) {
        qWarning("a game finished on a page that is not on top; its page stays");
        return;
    }
    spawn(navigator->pushReplacement(std::move(route)), "replace game page");
}

// The three conditions are independent, so the notice can have up to three lines, joined by
// newlines.
QString gamePauseNotice(const GameMetadata& metadata, const StudyScope& scope)
{
    QStringList lines;
    if (GameSessionFactory::practiceOrigin(metadata, scope).source == PracticeSource::ownContent)
        lines << QStringLiteral("Uses its own content. Deck progress is unchanged.");
    if (metadata.id == QLatin1String("do-du-do") && scope.source == StudyScopeSource::focus)
        lines << QStringLiteral("Uses proper names within your selected language and passage range.");
    // Says nothing when the scope already asks for contextual forms, because the game then changes
    // nothing about the learner's choice.
    if (formSourcePolicyNeedsContext(metadata.formSourcePolicy) && scope.formSource != StudyFormSource::context)
        lines << QStringLiteral("Uses contextual forms for this game.");
    return lines.join(QLatin1Char('\n'));
}

GamePlayScreen::GamePlayScreen(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                               std::optional<ZidizVerseSelection> verseSelection, QWidget* parent)
    : QWidget(parent), m_services(services), m_metadata(std::move(metadata)), m_mode(mode),
      m_verseSelection(std::move(verseSelection))
{
    setObjectName(QStringLiteral("gamePlayScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Has to exist before the rebuild() below, which may build the game at once. The callback goes
    // through a QPointer, so a retry that arrives after the page is gone does nothing.
    new GamePoolRetry(this, [self = QPointer<GamePlayScreen>(this)] {
        if (self)
            self->retry();
    }, m_deckNoticeKeys);

    // The scope and the score storage: a change of either may change what the game runs under.
    if (m_services.isRegistered<StudyScopeController>())
        connect(&m_services.changes<StudyScopeController>(), &ServiceEntrySignal::changed, this,
                &GamePlayScreen::scheduleRebuild);
    // Without a lifecycle service there is no signal to wait for, and rebuild() then treats the
    // storage as ready.
    if (m_services.isRegistered<ScoreSnapshotLifecycle>())
        connect(&m_services.changes<ScoreSnapshotLifecycle>(), &ServiceEntrySignal::changed, this,
                &GamePlayScreen::scheduleRebuild);
    rebuild();
}

GamePlayScreen::~GamePlayScreen()
{
    // The game goes before the page's own values it reads (its pool retry, the pause scopes).
    delete m_route.data();
}

// True lets the page go. False keeps it, and the back request is spent on pausing the game.
QCoro::Task<bool> GamePlayScreen::willPop()
{
    // While storage is prepared there is no game to pause.
    if (!m_route || m_route->allowPop())
        co_return true;
    m_route->pause();
    co_return false;
}

PausableGamePlayRoute* GamePlayScreen::pauseRoute() const { return m_route; }

bool GamePlayScreen::helpEnabled() const
{
    return m_mode == GamePlayMode::study && m_metadata.id != QLatin1String("abagada");
}

bool GamePlayScreen::continueOffered() const
{
    static const QSet<QString> withoutContinue{QStringLiteral("viri"), QStringLiteral("veraved"),
                                               QStringLiteral("rerozari")};
    return !withoutContinue.contains(m_metadata.id);
}

void GamePlayScreen::retry()
{
    if (!isGameWidgetMounted(this))
        return;
    m_deckNoticeKeys.clear();
    // The count is part of the key. A retry usually changes nothing else, so without this step
    // rebuild() would find an equal key and keep the old game: going from 0 to 1 is what forces
    // the load.
    ++m_restartCount;
    rebuild();
}

void GamePlayScreen::showEvent(QShowEvent* event)
{
    // Runs again whenever the page is shown again, so coming back to it also marks learning time
    // anew.
    QWidget::showEvent(event);
    // The route exists only once the page is pushed.
    registerRoute();
    markSupportLearning(this, true);
}

void GamePlayScreen::scheduleRebuild()
{
    // Several notifications of one turn make one rebuild.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // Queued, so the rebuild runs from the event loop after the notifying code has returned. With
    // the page as context object, a call still waiting is dropped when the page is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuild(), so that a change reported during the rebuild can queue
            // another one.
            m_rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void GamePlayScreen::registerRoute()
{
    auto* navigator = Navigator::of(this);
    auto* controller = m_services.find<AppNavigationController>();
    if (navigator && controller)
        controller->registerGame(navigator->routeOf(this), m_metadata.title);
}

StudyScope GamePlayScreen::activeScope() const
{
    auto* scopes = m_services.find<StudyScopeController>();
    return scopes ? scopes->scope() : StudyScope();
}

// For the id "viri" in study mode the scope part reads "game-scope:viri:study:" followed by the
// scope's JSON. Parts without a source, such as the passage of a game without a verse selection,
// stay empty and compare equal.
GameSubtreeKey GamePlayScreen::currentKey() const
{
    GameSubtreeKey key;
    key.scope = QStringLiteral("game-scope:") + m_metadata.id + QLatin1Char(':') + gamePlayModeName(m_mode) +
                QLatin1Char(':') + activeScope().toJsonText();
    if (auto* lifecycle = m_services.find<ScoreSnapshotLifecycle>())
        key.context = lifecycle->context();
    if (m_verseSelection) {
        key.passageId = m_verseSelection->passage.id();
        key.continuation = m_verseSelection->continuation;
    }
    key.restartCount = m_restartCount;
    return key;
}

void GamePlayScreen::showPreparing()
{
    if (m_route) {
        m_layout->removeWidget(m_route);
        retireGameWidget(m_route);
        m_route = nullptr;
        m_game = nullptr;
    }
    // Forgetting the key makes the next ready rebuild() load a game even if nothing else changed.
    // With the old key kept, it would create a fresh pause route, find the keys equal and return
    // with the route empty.
    m_key.reset();
    // Several rebuilds can pass while storage is being prepared; they share the first placeholder.
    if (m_preparing)
        return;
    m_preparing = new QWidget(this);
    m_preparing->setObjectName(QStringLiteral("gamePreparing"));
    auto* column = new QVBoxLayout(m_preparing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GameAppBar(m_metadata.title, {}, m_preparing));
    column->addWidget(new LoadingMessage(QStringLiteral("Preparing practice..."), false, m_preparing), 1);
    m_layout->addWidget(m_preparing, 1);
    m_preparing->show();
}

void GamePlayScreen::rebuild()
{
    registerRoute();
    // Play is learning time while this game is the page on top.
    markSupportLearning(this, true);
    auto* lifecycle = m_services.find<ScoreSnapshotLifecycle>();
    if (lifecycle && !lifecycle->storageReady()) {
        showPreparing();
        return;
    }
    if (m_preparing) {
        m_layout->removeWidget(m_preparing);
        // Hidden at once because deleteLater() waits for the event loop, and the placeholder would
        // otherwise stay visible beside the game.
        m_preparing->hide();
        m_preparing->deleteLater();
        m_preparing = nullptr;
    }
    const QString notice = gamePauseNotice(m_metadata, activeScope());
    // The pause route is kept across game loads and just has its notice renewed; it is made anew
    // after showPreparing() has retired it.
    if (!m_route) {
        m_route = new PausableGamePlayRoute(m_services, m_metadata, m_mode, notice, this);
        m_layout->addWidget(m_route, 1);
        m_route->show();
    } else {
        m_route->setNotice(notice);
    }
    const GameSubtreeKey key = currentKey();
    // A notification that leaves the key as it was ends here, so the learner's running game is not
    // interrupted.
    if (m_key && *m_key == key)
        return;
    m_key = key;
    buildGameSubtree();
}

// Needs m_route, which rebuild() has set. From outside to inside the layers are the pause route,
// the column, the study help boundary, the host with its pause scope, and the game.
void GamePlayScreen::buildGameSubtree()
{
    // Around the game, its own pause scope: paused by the learner above, or held by study help.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("gameHost"));
    auto* gameScope = new GamePauseScope(host, m_route->paused());
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_game = buildGame({m_services, m_metadata, m_mode, m_verseSelection});
    hostLayout->addWidget(m_game, 1);

    auto* boundary = new StudyHelpBoundary(helpEnabled(), continueOffered(), host);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("gameSubtree"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(boundary, 1);

    // Each signal brings its own half of the flag; the other half is read from its source.
    QPointer<PausableGamePlayRoute> route = m_route;
    QPointer<StudyHelpBoundary> help = boundary;
    // With gameScope as context, both connections end when it is destroyed. That matters most
    // here, since the pause route outlives the games it holds. If the learner resumes while help
    // is still held, false || true keeps the game paused.
    connect(m_route->pauseScope(), &GamePauseScope::pausedChanged, gameScope,
            [gameScope, help](bool paused) { gameScope->setPaused(paused || (help && help->held())); });
    connect(boundary, &StudyHelpBoundary::heldChanged, gameScope,
            [gameScope, route](bool held) { gameScope->setPaused(held || (route && route->paused())); });
    // The signals report later changes, so the starting state is set by hand from both halves.
    gameScope->setPaused(m_route->paused() || boundary->held());
    m_route->setChild(column);
}

} // namespace zyv

#include "moc_game_play_screen.cpp"
