#pragma once

namespace zyv {

class GameScreens;

// Fills the "ruzod" row of the game table with RUZOD's own screen.
void registerRuzodGame(GameScreens& screens);

} // namespace zyv
