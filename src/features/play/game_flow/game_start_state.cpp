/*
 * Works out how far a game page has come by looking at its widgets, without asking the game
 * itself. The checks run in a fixed order: a visible start error wins, then a round frame's
 * controller decides, and a visible loading message is consulted only for games without such a
 * frame. A page with no screen or no game yet counts as loading.
 */
#include "features/play/game_flow/game_start_state.h"

#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/round_game_frame.h"
#include "shared/widgets/loading_message.h"

#include <QWidget>

namespace zyv {

QString GameStartState::text() const
{
    switch (kind) {
    case Kind::started:
        return QStringLiteral("ok");
    case Kind::error:
        return QStringLiteral("error:") + message;
    case Kind::loading:
        break;
    }
    return QStringLiteral("loading");
}

GameStartState gameStartState(const QWidget* page)
{
    // The page may be the screen itself or a widget that holds it; a null page falls through to
    // the loading result.
    auto* screen = qobject_cast<const GamePlayScreen*>(page);
    if (!screen && page)
        screen = page->findChild<const GamePlayScreen*>();
    QWidget* game = screen ? screen->game() : nullptr;
    if (!game)
        return {};
    // Visibility is measured relative to the screen, so an error inside a page that is not itself
    // on display still counts, while one hidden within the game does not.
    const auto shown = [screen](const QWidget* w) { return w->isVisibleTo(screen); };
    for (const GameStartError* error : game->findChildren<const GameStartError*>()) {
        if (shown(error))
            return {GameStartState::Kind::error, error->shownMessage()};
    }
    // A round game has started once its first round is there.
    if (auto* frame = qobject_cast<RoundGameFrame*>(game) ? qobject_cast<RoundGameFrame*>(game)
                                                           : game->findChild<RoundGameFrame*>()) {
        const RoundGameController& controller = frame->controller();
        return controller.round() && !controller.loading() ? GameStartState{GameStartState::Kind::started, {}}
                                                           : GameStartState{};
    }
    for (const LoadingMessage* loading : game->findChildren<const LoadingMessage*>()) {
        if (shown(loading))
            return {};
    }
    return {GameStartState::Kind::started, {}};
}

} // namespace zyv
