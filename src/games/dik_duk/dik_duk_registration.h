#pragma once

namespace zyv {

class GameScreens;

// Fills the "dik-duk" row of the game table with DIK-DUK's own screen.
void registerDikDukGame(GameScreens& screens);

} // namespace zyv
