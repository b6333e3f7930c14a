#pragma once

class QVBoxLayout;
class QWidget;

namespace zyv {

// Adds the small bar at the top of a bottom sheet that shows it can be dragged, centred.
void addSheetDragHandle(QVBoxLayout* layout);

// Paints a bottom sheet's background: the window colour with rounded top corners over the dimmed
// page. Call from the sheet's paintEvent.
void paintSheetBackground(QWidget* sheet);

} // namespace zyv
