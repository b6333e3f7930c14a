#pragma once

namespace zyv {

class GameScreens;

// Fills the "zozidivadi" row of the game table with ZOZIDIVADI's own screen.
void registerZozidivadiGame(GameScreens& screens);

} // namespace zyv
