#pragma once

namespace zyv {

class GameScreens;

// Fills the "rizuz" row of the game table with RIZUZ's own screen.
void registerRizuzGame(GameScreens& screens);

} // namespace zyv
