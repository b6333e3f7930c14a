/*
 * Finds the round probe of a game by testing the widget itself, then its descendants at every
 * depth; null when none offers one.
 */
#include "features/play/game_flow/game_round_probe.h"

namespace zyv {

GameRoundProbe* GameRoundProbe::of(QWidget* game)
{
    if (!game)
        return nullptr;
    if (auto* probe = dynamic_cast<GameRoundProbe*>(game))
        return probe;
    for (QWidget* child : game->findChildren<QWidget*>())
        if (auto* probe = dynamic_cast<GameRoundProbe*>(child))
            return probe;
    return nullptr;
}

} // namespace zyv
