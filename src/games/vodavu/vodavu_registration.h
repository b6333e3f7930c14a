#pragma once

namespace zyv {

class GameScreens;

// Fills the "vodavu" row of the game table with VODAVU's own screen.
void registerVodavuGame(GameScreens& screens);

} // namespace zyv
