#pragma once

namespace zyv {

class GameScreens;

// Fills the "dadadud" row of the game table with DADADUD's own screen.
void registerDadadudGame(GameScreens& screens);

} // namespace zyv
