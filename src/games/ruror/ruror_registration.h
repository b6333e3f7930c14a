#pragma once

namespace zyv {

class GameScreens;

// Fills the "ruror" row of the game table with ZOZ'OR's own screen.
void registerRurorGame(GameScreens& screens);

} // namespace zyv
