#pragma once

namespace zyv {

class GameScreens;

// Fills the "zuzedude" row of the game table with ZUZEDUDE's own screen.
void registerZuzedudeGame(GameScreens& screens);

} // namespace zyv
