#pragma once

namespace zyv {

class GameScreens;

// Fills the "zizevo" row of the game table with ZIZEVO's own screen.
void registerZizevoGame(GameScreens& screens);

} // namespace zyv
