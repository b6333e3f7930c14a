#pragma once

namespace zyv {

class GameScreens;

// Fills the "zidiz" row of the game table with Zidiz's own screen.
void registerZidizGame(GameScreens& screens);

} // namespace zyv
