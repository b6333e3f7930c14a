#pragma once

namespace zyv {

class GameScreens;

// Fills the "versus" row of the game table with VERSUS's own screen.
void registerVersusGame(GameScreens& screens);

} // namespace zyv
