#pragma once

namespace zyv {

class GameScreens;

// Fills the "veraved" row of the game table with VERAVED's own screen.
void registerVeravedGame(GameScreens& screens);

} // namespace zyv
