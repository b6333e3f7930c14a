#pragma once

namespace zyv {

class GameScreens;

// Fills the "translit" row of the game table with TRANSLIT's own screen.
void registerTranslitGame(GameScreens& screens);

} // namespace zyv
