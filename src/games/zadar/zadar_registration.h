#pragma once

namespace zyv {

class GameScreens;

// Fills the "zadar" row of the game table with ZADAR's own screen.
void registerZadarGame(GameScreens& screens);

} // namespace zyv
