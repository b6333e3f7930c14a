#pragma once

namespace zyv {

class GameScreens;

// Fills the "vov-aded" row of the game table with VOV-ADED's own screen.
void registerVovAdedGame(GameScreens& screens);

} // namespace zyv
