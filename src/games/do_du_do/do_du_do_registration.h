#pragma once

namespace zyv {

class GameScreens;

// Fills the "do-du-do" row of the game table with DO-DU-DO's own screen.
void registerDoDuDoGame(GameScreens& screens);

} // namespace zyv
