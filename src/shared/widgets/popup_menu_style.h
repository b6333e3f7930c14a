#pragma once

class QMenu;
class QWidget;

namespace zyv {

// Gives a popup menu the theme of `context` (a popup is a window of its own and would not take it
// from its parent) and rows as tall as a touch target, 48 high, icon in front of the label.
void stylePopupMenu(QMenu* menu, const QWidget* context);

} // namespace zyv
