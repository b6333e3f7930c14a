#pragma once

namespace zyv {

class GameScreens;

// Fills the "diveve" row of the game table with DIVEVE's own screen.
void registerDiveveGame(GameScreens& screens);

} // namespace zyv
