#pragma once

namespace zyv {

// Gives the board's painted bubbles to assistive technology: the board becomes a list with one
// button per bubble on it, named by the bubble's text.
void installBuaBuaBoardAccessibility();

} // namespace zyv
