#pragma once

namespace zyv {

class GameScreens;

// Fills the "divav" row of the game table with DIVAV's own screen.
void registerDivavGame(GameScreens& screens);

} // namespace zyv
