#pragma once

namespace zyv {

class GameScreens;

// Fills the "dizo-viz" row of the game table with DI'ZO VIZ's own screen.
void registerDizoVizGame(GameScreens& screens);

} // namespace zyv
