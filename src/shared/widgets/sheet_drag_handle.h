#pragma once

class QVBoxLayout;

namespace zyv {

// Adds the small bar at the top of a bottom sheet that shows it can be dragged, centred.
void addSheetDragHandle(QVBoxLayout* layout);

} // namespace zyv
