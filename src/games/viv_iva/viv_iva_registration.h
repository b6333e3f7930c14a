#pragma once

namespace zyv {

class GameScreens;

// Fills the "viv-iva" row of the game table with VIV-IVA's own screen.
void registerVivIvaGame(GameScreens& screens);

} // namespace zyv
