#pragma once

namespace zyv {

class GameScreens;

// Fills the "vedorar" row of the game table with VEDORAR's own screen.
void registerVedorarGame(GameScreens& screens);

} // namespace zyv
