#pragma once

namespace zyv {

class GameScreens;

// Fills the "zozizo" row of the game table with ZOZIZO's own screen.
void registerZozizoGame(GameScreens& screens);

} // namespace zyv
