#pragma once

namespace zyv {

// Gives the reading views' painted words to assistive technology: the viewport of a reading view
// becomes a list with one child per word block, named by the block's label.
void installReadingViewAccessibility();

} // namespace zyv
