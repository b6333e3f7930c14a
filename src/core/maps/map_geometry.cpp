/*
 * Turns map geometry from JSON values, stored text or bundled assets into lists of paths. Text and
 * asset references are both parsed and handed to pathsFromJson, which walks the geometry
 * recursively and gathers its paths in one vector. Too short or unknown parts are skipped, but a
 * coordinate of the wrong type throws out of the whole walk. The two text-based entries turn that
 * into an empty list, while pathsFromJson lets it reach the caller.
 */
#include "core/maps/map_geometry.h"

#include "platform/assets/asset_bundle.h"

namespace zyv::map_geometry {

namespace {

// A present coordinate value must be a number; absence is merely unreadable.
std::optional<double> coordinateNumber(const json& obj, const char* key, bool& present)
{
    const auto it = obj.find(key);
    // An explicit null counts as absent, so {"lat": null, "x": 1, "y": 2} is still read as a map
    // point.
    if (it == obj.end() || it->is_null()) {
        present = false;
        return std::nullopt;
    }
    present = true;
    if (!it->is_number())
        throw MapFormatError(QStringLiteral("Map geometry coordinate is not a number."));
    return it->get<double>();
}

// An object is tried as lat and lng first, then as x and y, so exactly one of the two positions is
// set in a returned point. With only half of a pair it gives nothing, and the caller drops the
// point.
std::optional<HistoricalMapShapePoint> pointFromCoordinate(const json& c)
{
    if (c.is_object()) {
        bool hasLat = false, hasLng = false, hasX = false, hasY = false;
        const auto lat = coordinateNumber(c, "lat", hasLat);
        const auto lng = coordinateNumber(c, "lng", hasLng);
        if (lat && lng)
            return HistoricalMapShapePoint{std::nullopt, HistoricalLatLng{*lat, *lng}};
        const auto x = coordinateNumber(c, "x", hasX);
        const auto y = coordinateNumber(c, "y", hasY);
        if (x && y)
            return HistoricalMapShapePoint{HistoricalMapPoint{*x, *y}, std::nullopt};
        return std::nullopt;
    }
    // Further elements such as an altitude are ignored: [35.2, 31.8, 700] gives latitude 31.8 and
    // longitude 35.2.
    if (c.is_array() && c.size() >= 2) {
        if (!c[0].is_number() || !c[1].is_number())
            throw MapFormatError(QStringLiteral("Map geometry coordinate is not a number."));
        // GeoJSON order: longitude first.
        return HistoricalMapShapePoint{std::nullopt, HistoricalLatLng{c[1].get<double>(), c[0].get<double>()}};
    }
    return std::nullopt;
}

void addCoordinateList(std::vector<HistoricalMapShapePath>& out, const json& list, bool closed)
{
    if (!list.is_array())
        return;
    HistoricalMapShapePath path;
    path.closed = closed;
    for (const auto& c : list) {
        if (auto p = pointFromCoordinate(c))
            path.points.push_back(*p);
    }
    // Counts only the points that could be read, so a ring of four coordinates with two unreadable
    // ones is dropped. A repeated closing point is kept and counts as well.
    if (path.points.size() >= (closed ? 3u : 2u))
        out.push_back(std::move(path));
}

bool isSimplifiedFeature(const json& feature)
{
    const auto it = feature.find("properties");
    if (it == feature.end() || !it->is_object())
        return false;
    for (const auto& [key, value] : it->items()) {
        (void)key;
        // The property's name does not matter, only a text value containing the word in any case,
        // such as "Simplified outline".
        if (value.is_string() && QString::fromStdString(value.get<std::string>()).toLower().contains(QLatin1String("simplified")))
            return true;
    }
    return false;
}

// Appends to out and calls itself for features and their geometries. Type names match in any case,
// and an unhandled type such as "Point" adds nothing.
void addPaths(std::vector<HistoricalMapShapePath>& out, const json& g)
{
    if (g.is_array()) {
        addCoordinateList(out, g, false);
        return;
    }
    if (!g.is_object())
        return;
    const auto typeIt = g.find("type");
    if (typeIt == g.end() || !typeIt->is_string())
        return;
    const QString type = QString::fromStdString(typeIt->get<std::string>()).toLower();
    // Stands in for missing coordinates so that coords can stay a reference without copying; a
    // null is no array, so the branches below add nothing for it.
    static const json none;
    const auto coordsIt = g.find("coordinates");
    const json& coords = coordsIt == g.end() ? none : *coordsIt;
    if (type == QLatin1String("featurecollection")) {
        const auto features = g.find("features");
        if (features == g.end() || !features->is_array())
            return;
        std::vector<const json*> candidates;
        for (const auto& f : *features) {
            if (f.is_object() && isSimplifiedFeature(f))
                candidates.push_back(&f);
        }
        // The full set is used only when no feature is marked. Of five features with two marked,
        // just those two are drawn.
        if (candidates.empty()) {
            for (const auto& f : *features) {
                if (f.is_object())
                    candidates.push_back(&f);
            }
        }
        for (const json* f : candidates)
            addPaths(out, *f);
    } else if (type == QLatin1String("feature")) {
        // A null geometry is allowed and adds nothing, since addPaths accepts only arrays and
        // objects.
        if (const auto geometry = g.find("geometry"); geometry != g.end())
            addPaths(out, *geometry);
    } else if (type == QLatin1String("linestring")) {
        addCoordinateList(out, coords, false);
    } else if (type == QLatin1String("polygon")) {
        if (coords.is_array()) {
            // Each ring becomes a closed path of its own, inner rings included, and nothing in the
            // path tells them apart.
            for (const auto& ring : coords)
                addCoordinateList(out, ring, true);
        }
    } else if (type == QLatin1String("multilinestring")) {
        if (coords.is_array()) {
            for (const auto& line : coords)
                addCoordinateList(out, line, false);
        }
    } else if (type == QLatin1String("multipolygon")) {
        if (coords.is_array()) {
            for (const auto& polygon : coords) {
                if (!polygon.is_array())
                    continue;
                for (const auto& ring : polygon)
                    addCoordinateList(out, ring, true);
            }
        }
    }
}

} // namespace

std::vector<HistoricalMapShapePath> pathsFromJson(const json& geometry)
{
    std::vector<HistoricalMapShapePath> out;
    addPaths(out, geometry);
    return out;
}

std::vector<HistoricalMapShapePath> pathsFromEncodedPoints(const std::optional<QString>& encoded)
{
    if (!encoded || encoded->trimmed().isEmpty())
        return {};
    try {
        return pathsFromJson(jsonutil::parse(*encoded));
    } catch (const std::exception&) {
        // Paths gathered before the failure are lost too: the result is complete or empty.
        return {};
    }
}

std::optional<QString> assetPathForRef(const std::optional<QString>& ref)
{
    if (!ref)
        return std::nullopt;
    const QString t = ref->trimmed();
    // The order of the tests matters: "pending:a.json" must stop here before its ending is looked
    // at, and "assets/a.json" must return before the folder is added. " rivers.geojson " becomes
    // "assets/maps/rivers.geojson". Case counts, so "rivers.JSON" gives none.
    if (t.isEmpty() || t.startsWith(QLatin1String("pending:")))
        return std::nullopt;
    if (t.startsWith(QLatin1String("assets/")))
        return t;
    if (t.endsWith(QLatin1String(".geojson")) || t.endsWith(QLatin1String(".json")))
        return QStringLiteral("assets/maps/") + t;
    return std::nullopt;
}

std::vector<HistoricalMapShapePath> pathsFromGeometryRef(const std::optional<QString>& ref)
{
    const auto path = assetPathForRef(ref);
    if (!path)
        return {};
    try {
        return pathsFromJson(jsonutil::parse(AssetBundle::load(*path)));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace zyv::map_geometry
