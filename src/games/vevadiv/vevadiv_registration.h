#pragma once

namespace zyv {

class GameScreens;

// Fills the "vevadiv" row of the game table with VEVADIV's own screen.
void registerVevadivGame(GameScreens& screens);

} // namespace zyv
