#pragma once

namespace zyv {

class GameScreens;

// Fills the "rerozari" row of the game table with REROZARI's own screen.
void registerRerozariGame(GameScreens& screens);

} // namespace zyv
