// Stand-in until the outro lands: a page that says "Complete".
#include "features/play/game_flow/game_outro_screen.h"

#include "ui/navigator.h"

#include <QLabel>

namespace zyv {

std::unique_ptr<Route> makeGameOutroRoute(ServiceContainer&, GameOutroArgs)
{
    return std::make_unique<Route>(RouteSettings{QStringLiteral("gameOutro"), {}}, RouteKind::page,
                                   new QLabel(QStringLiteral("Complete")));
}

} // namespace zyv
