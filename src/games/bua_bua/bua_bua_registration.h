#pragma once

namespace zyv {

class GameScreens;

// Fills the "bua-bua" row of the game table with BUA-BUA's own screen.
void registerBuaBuaGame(GameScreens& screens);

} // namespace zyv
