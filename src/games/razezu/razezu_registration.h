#pragma once

namespace zyv {

class GameScreens;

// Fills the "razezu" row of the game table with RAZEZU's own screen.
void registerRazezuGame(GameScreens& screens);

} // namespace zyv
