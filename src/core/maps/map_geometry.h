#pragma once

#include "core/maps/map_query_records.h"
#include "platform/json/json.h"

#include <optional>
#include <vector>

namespace zyv::map_geometry {

// The paths of a JSON geometry: a coordinate list (one line), a GeoJSON geometry, feature or
// feature collection (its simplified features when it marks some). A coordinate that is present
// but not a number throws MapFormatError: the whole geometry is unreadable.
std::vector<HistoricalMapShapePath> pathsFromJson(const json& geometry);
// From stored text; undecodable or unreadable text gives no path.
std::vector<HistoricalMapShapePath> pathsFromEncodedPoints(const std::optional<QString>& encoded);
// The asset a geometry reference names: "assets/..." as it stands, "<name>.geojson" or
// "<name>.json" under assets/maps/; none for "pending:..." and any other text.
std::optional<QString> assetPathForRef(const std::optional<QString>& ref);
// Read through the asset bundle, which refuses absolute paths and ".."; any failure gives no path.
std::vector<HistoricalMapShapePath> pathsFromGeometryRef(const std::optional<QString>& ref);

} // namespace zyv::map_geometry
