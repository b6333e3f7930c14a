#pragma once

namespace zyv {

class GameScreens;

// Fills the "vivevi" row of the game table with VIVEVI's own screen.
void registerViveviGame(GameScreens& screens);

} // namespace zyv
