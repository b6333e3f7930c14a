/*
 * Shows the short closing page of a finished game and passes the game's data on to the next page.
 * The constructor takes over or starts the save, builds the labels and arms two timers: one for
 * the end sound, one for the step onward. step() then replaces the outro with the review or the
 * result page, handing over the same save so that the result is not saved twice. The page does not
 * wait for the save to finish.
 */
#include "features/play/game_flow/game_outro_screen.h"

#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_result_screen.h"
#include "features/play/game_flow/game_review_screen.h"
#include "features/play/services/play_feedback_service.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

namespace {

const QString kOutroRouteName = QStringLiteral("gameOutro");

// Keeps the service alive for the whole save: the container may derive a new one meanwhile.
QCoro::Task<PlayResultSaveResult> saveWith(std::shared_ptr<PlayResultService> service,
                                           std::shared_ptr<const GameResult> result)
{
    co_return co_await service->saveResult(std::move(result));
}

// Nobody may be watching when a save fails (the learner left the outro): the failure is logged
// here once, and the save keeps it for a result screen that asks later.
QCoro::Task<> logFailure(PlayResultSave save, QString gameId)
{
    try {
        co_await save.get();
    } catch (const std::exception& error) {
        qWarning().noquote() << "result of" << gameId << "not saved:" << errorText(error);
    } catch (...) {
        qWarning().noquote() << "result of" << gameId << "not saved";
    }
}

} // namespace

// Returns nothing for a null result, an unregistered service or a container that throws during the
// lookup, so a caller must expect to go on without a save.
std::optional<PlayResultSave> startPlayResultSave(ServiceContainer& services, std::shared_ptr<const GameResult> result)
{
    if (!result)
        return std::nullopt;
    std::shared_ptr<PlayResultService> service;
    try {
        if (!services.isRegistered<PlayResultService>())
            return std::nullopt;
        service = services.getShared<PlayResultService>();
    } catch (...) {
        return std::nullopt;
    }
    // Copied first, because the result is moved into the save on the next line.
    const QString gameId = result->gameId;
    PlayResultSave save(saveWith(std::move(service), std::move(result)));
    // The logger gets its own handle on the shared save, so its waiting does not use up the one
    // returned to the caller.
    spawn(logFailure(save, gameId), "result save");
    return save;
}

GameOutroScreen::GameOutroScreen(ServiceContainer& services, GameOutroArgs args, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args))
{
    setObjectName(QStringLiteral("gameOutro"));
    // A save handed in by the game comes first, even when savesResult is false; starting another
    // here would store the same result again.
    if (m_args.saveFuture)
        m_save = m_args.saveFuture;
    else if (m_args.savesResult)
        m_save = startPlayResultSave(services, m_args.result);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* trophy = new RoleIconLabel(QStringLiteral("emoji_events"), QPalette::Link, 96, this);
    trophy->setObjectName(QStringLiteral("gameOutroTrophy"));
    layout->addWidget(trophy, 0, Qt::AlignHCenter);
    auto* complete = new QLabel(QStringLiteral("Complete"), this);
    complete->setObjectName(QStringLiteral("gameOutroTitle"));
    complete->setAlignment(Qt::AlignCenter);
    QFont f = complete->font();
    f.setPixelSize(24);
    complete->setFont(f);
    layout->addWidget(complete);
    if (!m_args.endReason.isEmpty()) {
        auto* reason = new QLabel(m_args.endReason, this);
        reason->setObjectName(QStringLiteral("gameOutroReason"));
        // Plain text keeps a reason that contains markup characters from being rendered as rich
        // text.
        reason->setTextFormat(Qt::PlainText);
        reason->setAlignment(Qt::AlignCenter);
        reason->setWordWrap(true);
        layout->addWidget(reason);
    }
    layout->addStretch(1);

    // After the first frame; the page may be gone by then.
    QTimer::singleShot(0, this, &GameOutroScreen::playEndSound);
    // With this page as the timer's context object, the call is dropped if the page is destroyed
    // within the second.
    QTimer::singleShot(kStepMs, this, [this] {
        m_stepDue = true;
        step();
    });
}

void GameOutroScreen::playEndSound()
{
    // Having no navigator means the page has already left the stack, so a closed outro stays
    // silent.
    if (!m_args.playEndSound || !Navigator::of(this))
        return;
    try {
        if (!m_services.isRegistered<PlayFeedbackService>())
            return;
        if (auto* sounds = m_services.find<PlayFeedbackService>())
            spawn(sounds->playGameEnd(m_args.metadata.id == QLatin1String("divav")), "game end sound");
    } catch (...) {
        // The sound is a courtesy: nothing changes without it.
    }
}

// Runs when the delay is over and again on route changes while the outro is covered. It navigates
// at most once: m_stepped blocks repeats, and m_stepDue blocks any call before the delay has
// passed.
void GameOutroScreen::step()
{
    if (m_stepped || !m_stepDue)
        return;
    Navigator* navigator = Navigator::of(this);
    const Route* own = navigator ? navigator->routeOf(this) : nullptr;
    if (!own)
        return;   // taken off the stack before its second: no navigation
    // Each route change that still leaves another page on top comes back through here. The unique
    // connection keeps these repeats from adding further calls per signal.
    if (navigator->top() != own) {
        // Something was opened above the outro: it gives way once it is on top again.
        connect(navigator, &Navigator::routesChanged, this, &GameOutroScreen::step, Qt::UniqueConnection);
        return;
    }
    // Set before the replacement is started, so a routesChanged signal raised by that replacement
    // finds the step already taken.
    m_stepped = true;
    GameResultArgs next{m_args.metadata, m_args.result, m_save, m_args.replayBuilder, m_args.savesResult,
                        m_args.endReason};
    // With no review entries the review page is skipped and the result page follows directly.
    auto route = m_args.reviewEntries.empty()
                     ? makeGameResultRoute(m_services, std::move(next))
                     : makeGameReviewRoute(m_services, std::move(next), m_args.reviewEntries);
    spawn(navigator->pushReplacement(std::move(route)), "outro step");
}

// The screen is built here, so the save starts and the one-second delay begins when the route is
// made, not when it is pushed. Push it promptly: a step that falls due without a navigator does
// nothing and is not tried again.
std::unique_ptr<Route> makeGameOutroRoute(ServiceContainer& services, GameOutroArgs args)
{
    return std::make_unique<Route>(RouteSettings{kOutroRouteName, {}}, RouteKind::page,
                                   new GameOutroScreen(services, std::move(args)));
}

} // namespace zyv

#include "moc_game_outro_screen.cpp"
