// Stand-in until the game page lands: a titled page.
#include "features/play/game_flow/game_play_screen.h"

#include "ui/navigator.h"

#include <QLabel>

namespace zyv {

QString gamePlayModeName(GamePlayMode mode)
{
    return mode == GamePlayMode::study ? QStringLiteral("study") : QStringLiteral("play");
}

std::unique_ptr<Route> makeGamePlayRoute(ServiceContainer&, GameMetadata metadata, GamePlayMode,
                                         std::optional<ZidizVerseSelection>)
{
    return std::make_unique<Route>(RouteSettings{QStringLiteral("gamePlay"), {}}, RouteKind::page,
                                   new QLabel(metadata.title));
}

} // namespace zyv
