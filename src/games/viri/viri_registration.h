#pragma once

namespace zyv {

class GameScreens;

// Fills the "viri" row of the game table with VIRI's own screen.
void registerViriGame(GameScreens& screens);

} // namespace zyv
