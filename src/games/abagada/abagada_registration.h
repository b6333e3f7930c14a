#pragma once

namespace zyv {

class GameScreens;

// Fills the "abagada" row of the game table with ABAGADA's own screen.
void registerAbagadaGame(GameScreens& screens);

} // namespace zyv
