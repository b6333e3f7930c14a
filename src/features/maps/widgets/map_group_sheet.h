#pragma once

#include "features/maps/widgets/map_markers.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace zyv {

// The icon of a selectable kind: a pin, a globe, a scroll or a route.
QString selectableKindIcon(HistoricalMapSelectableKind kind);

// A sheet listing a cluster's entities; the one tapped, or none when the sheet is dismissed.
QCoro::Task<std::optional<HistoricalMapSelectableEntity>> showMapGroupSheet(QWidget* context,
                                                                            std::vector<HistoricalMapSelectableEntity> entities);

} // namespace zyv
