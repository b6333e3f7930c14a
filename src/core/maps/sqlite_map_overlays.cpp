// Markers and outlines of the enabled layers within the visible years.
#include "core/maps/sqlite_historical_map_query_repository.h"

#include "core/maps/map_geometry.h"

#include <QSet>

namespace zyv {

namespace {

// A piece of WHERE text and the values for its question marks, in the same order. The text starts
// with AND and names the alias t, so it must follow an existing condition in a query that joins
// the timeline, and its values must be bound after those of earlier placeholders.
struct MapYearFilter {
    QString sql;
    std::vector<sql::Value> params;
};

// Overlap with the visible years, or undated, or the focused entity; nothing without a range.
MapYearFilter overlayWhereClause(const HistoricalMapLayerQuery& q)
{
    // Both years are needed: with one missing the filter stays empty, and the undated and focus
    // options then have no effect either.
    if (!q.startYear || !q.endYear)
        return {};
    MapYearFilter f;
    // Two spans overlap when each starts before the other ends. With 100 to 200 visible, a row of
    // 150 to 300 passes (150 <= 200 and 300 >= 100), while 201 to 300 fails on its start. Rows
    // that only touch an end year count as visible.
    f.sql = QStringLiteral(" AND ((t.range_start_year <= ? AND t.range_end_year >= ?)");
    if (q.includeUndated)
        f.sql += QStringLiteral(" OR t.date_state = 'undated'");
    // The end year comes first because the first placeholder is compared with the row's start.
    f.params = {*q.endYear, *q.startYear};
    if (q.focusEntityId) {
        // This placeholder is the last in the text, so its value is appended after the two years.
        f.sql += QStringLiteral(" OR t.entity_id = ?");
        f.params.emplace_back(*q.focusEntityId);
    }
    // The outer bracket keeps the OR branches together; without it an undated or focused row would
    // get past the entity type condition that stands before the filter.
    f.sql += QLatin1Char(')');
    return f;
}

// An inner join, so an entity with no timeline row is left out of every overlay and shape query
// here, even when the year filter is empty.
const QString kOverlayJoin = QStringLiteral(" JOIN map_entity_timeline t ON t.entity_id = e.entity_id");

std::optional<HistoricalMapOverlay> overlayFromRow(const sql::Row& row)
{
    // A marker can't be drawn without both map coordinates, so such a row gives no overlay and the
    // caller skips it.
    if (row.isNull(QStringLiteral("map_x")) || row.isNull(QStringLiteral("map_y")))
        return std::nullopt;
    HistoricalMapOverlay o;
    o.entityId = row.text(QStringLiteral("entity_id"));
    o.entityType = row.text(QStringLiteral("entity_type"));
    o.label = row.text(QStringLiteral("label"));
    o.point = {row.real(QStringLiteral("map_x")), row.real(QStringLiteral("map_y"))};
    // Latitude and longitude are taken only as a pair; with one of them null the overlay keeps its
    // map point and goes without a geographic position.
    if (!row.isNull(QStringLiteral("latitude")) && !row.isNull(QStringLiteral("longitude")))
        o.latLng = HistoricalLatLng{row.real(QStringLiteral("latitude")), row.real(QStringLiteral("longitude"))};
    o.kind = row.optText(QStringLiteral("kind"));
    o.dateLabel = row.optText(QStringLiteral("date_label"));
    o.summary = row.optText(QStringLiteral("summary"));
    if (!row.isNull(QStringLiteral("renown_score")))
        o.renown = row.real(QStringLiteral("renown_score"));
    return o;
}

void appendOverlays(std::vector<HistoricalMapOverlay>& out, sql::Database& db, const QString& sql,
                    const MapYearFilter& filter)
{
    for (const auto& row : db.query(sql, filter.params)) {
        if (auto o = overlayFromRow(row))
            out.push_back(std::move(*o));
    }
}

void placeOverlays(std::vector<HistoricalMapOverlay>& out, sql::Database& db, const MapYearFilter& f)
{
    appendOverlays(out, db,
                   QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, e.summary, e.date_label, e.kind, "
                                  "e.latitude, e.longitude, e.map_x, e.map_y, e.renown_score FROM map_entities e")
                       + kOverlayJoin
                       + QStringLiteral(" WHERE e.entity_type = 'place' AND e.map_x IS NOT NULL AND e.map_y IS NOT NULL")
                       + f.sql + QStringLiteral(" ORDER BY e.label"),
                   f);
}

// An event is drawn at a place's coordinates, not its own. The place is primary_place_id when set;
// otherwise the first related one, with 'primary_place' ahead of 'place', then by sort_order and
// id. The conditions on p drop events whose chosen place is missing or has no map point, so the
// LEFT JOIN keeps none of them.
void eventOverlays(std::vector<HistoricalMapOverlay>& out, sql::Database& db, const MapYearFilter& f)
{
    appendOverlays(
        out, db,
        QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, e.summary, e.date_label, e.kind, "
                       "p.latitude, p.longitude, p.map_x, p.map_y, e.renown_score FROM map_entities e")
            + kOverlayJoin
            + QStringLiteral(" LEFT JOIN map_entities p ON p.entity_id = COALESCE(e.primary_place_id, "
                             "(SELECT r.related_entity_id FROM map_entity_relationships r WHERE r.entity_id = e.entity_id "
                             "AND r.relationship_type IN ('primary_place', 'place') ORDER BY CASE r.relationship_type "
                             "WHEN 'primary_place' THEN 0 ELSE 1 END, r.sort_order, r.related_entity_id LIMIT 1))"
                             " WHERE e.entity_type = 'event' AND p.map_x IS NOT NULL AND p.map_y IS NOT NULL")
            + f.sql + QStringLiteral(" ORDER BY e.label"),
        f);
}

// A route's marker sits at the mean of its places: points (10, 20) and (30, 40) put it at (20,
// 30). AVG skips nulls, so the latitude and longitude means cover just those places that have
// them. The averages carry the plain column names because overlayFromRow reads by name, and the
// grouping yields one row per route.
void routeOverlays(std::vector<HistoricalMapOverlay>& out, sql::Database& db, const MapYearFilter& f)
{
    appendOverlays(out, db,
                   QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, e.summary, e.date_label, e.kind, "
                                  "AVG(p.latitude) AS latitude, AVG(p.longitude) AS longitude, AVG(p.map_x) AS map_x, "
                                  "AVG(p.map_y) AS map_y, e.renown_score FROM map_entities e")
                       + kOverlayJoin
                       + QStringLiteral(" JOIN map_entity_relationships r ON r.entity_id = e.entity_id AND "
                                        "r.relationship_type = 'place' JOIN map_entities p ON p.entity_id = "
                                        "r.related_entity_id AND p.map_x IS NOT NULL AND p.map_y IS NOT NULL"
                                        " WHERE e.entity_type = 'route'")
                       + f.sql + QStringLiteral(" GROUP BY e.entity_id ORDER BY e.label"),
                   f);
}

HistoricalMapShape shapeHeader(const sql::Row& row)
{
    HistoricalMapShape s;
    s.entityId = row.text(QStringLiteral("entity_id"));
    s.entityType = row.text(QStringLiteral("entity_type"));
    s.label = row.text(QStringLiteral("label"));
    s.dateLabel = row.optText(QStringLiteral("date_label"));
    s.summary = row.optText(QStringLiteral("summary"));
    return s;
}

// Reads shapes whose outline is stored in map_geometry; entities without a matching geometry row
// don't appear. Serves regions and routes alike through the type argument.
std::vector<HistoricalMapShape> geometryBackedShapes(sql::Database& db, const QString& type, const MapYearFilter& f)
{
    // The entity type's placeholder stands before the filter's, so it has to be the first value.
    std::vector<sql::Value> params{type};
    params.insert(params.end(), f.params.begin(), f.params.end());
    std::vector<HistoricalMapShape> out;
    const auto rows = db.query(
        QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, e.summary, e.date_label, g.geometry_type, "
                       "g.geometry_ref, g.encoded_points FROM map_entities e")
            + kOverlayJoin + QStringLiteral(" JOIN map_geometry g ON g.geometry_id = e.geometry_id WHERE e.entity_type = ?")
            + f.sql + QStringLiteral(" ORDER BY e.label"),
        params);
    for (const auto& row : rows) {
        HistoricalMapShape s = shapeHeader(row);
        // A geometry may hold encoded points, a reference or both; the paths of both sources are
        // joined, encoded ones first. A shape for which neither gives a path is dropped, which
        // lets routeShapes try another source for it.
        s.paths = map_geometry::pathsFromEncodedPoints(row.optText(QStringLiteral("encoded_points")));
        auto fromRef = map_geometry::pathsFromGeometryRef(row.optText(QStringLiteral("geometry_ref")));
        s.paths.insert(s.paths.end(), fromRef.begin(), fromRef.end());
        if (!s.paths.empty())
            out.push_back(std::move(s));
    }
    return out;
}

// Builds a route's line by joining its related places in sort_order, the id settling ties, so the
// stored order decides how the line runs. A place is used if it has at least one full coordinate
// pair, on the map or geographic.
std::optional<HistoricalMapShape> routeRelationshipShape(sql::Database& db, const sql::Row& route)
{
    HistoricalMapShapePath path;
    const auto rows = db.query(
        QStringLiteral("SELECT p.map_x, p.map_y, p.latitude, p.longitude FROM map_entity_relationships r "
                       "JOIN map_entities p ON p.entity_id = r.related_entity_id WHERE r.entity_id = ? AND "
                       "r.relationship_type = 'place' AND ((p.map_x IS NOT NULL AND p.map_y IS NOT NULL) OR "
                       "(p.latitude IS NOT NULL AND p.longitude IS NOT NULL)) ORDER BY r.sort_order, r.related_entity_id"),
        {route.text(QStringLiteral("entity_id"))});
    for (const auto& row : rows) {
        HistoricalMapShapePoint p;
        // Each pair is set only when complete, so a point may carry a map position, a geographic
        // one or both, and whoever draws the path has to cope with either being absent.
        if (!row.isNull(QStringLiteral("map_x")) && !row.isNull(QStringLiteral("map_y")))
            p.point = HistoricalMapPoint{row.real(QStringLiteral("map_x")), row.real(QStringLiteral("map_y"))};
        if (!row.isNull(QStringLiteral("latitude")) && !row.isNull(QStringLiteral("longitude")))
            p.latLng = HistoricalLatLng{row.real(QStringLiteral("latitude")), row.real(QStringLiteral("longitude"))};
        path.points.push_back(p);
    }
    // A line needs two points; a route with one usable place, or none, gives no shape.
    if (path.points.size() < 2)
        return std::nullopt;
    HistoricalMapShape s = shapeHeader(route);
    s.paths.push_back(std::move(path));
    return s;
}

// Stored geometry wins, and relationships fill in for the rest. The result is ordered by label
// within each of the two groups but not across them, as the second group is appended to the first.
std::vector<HistoricalMapShape> routeShapes(sql::Database& db, const MapYearFilter& f)
{
    std::vector<HistoricalMapShape> out = geometryBackedShapes(db, QStringLiteral("route"), f);
    // Holds the ids that did get a path above. A route whose geometry row yielded no path is
    // absent from it and so still gets its chance below.
    QSet<QString> drawn;
    for (const auto& s : out)
        drawn.insert(s.entityId);
    const auto routes = db.query(QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, e.summary, e.date_label "
                                                "FROM map_entities e")
                                     + kOverlayJoin + QStringLiteral(" WHERE e.entity_type = 'route'") + f.sql
                                     + QStringLiteral(" ORDER BY e.label"),
                                 f.params);
    for (const auto& route : routes) {
        if (drawn.contains(route.text(QStringLiteral("entity_id"))))
            continue;
        // Runs one more query per route not yet drawn, inside the same job.
        if (auto s = routeRelationshipShape(db, route))
            out.push_back(std::move(*s));
    }
    return out;
}

} // namespace

QCoro::Task<std::vector<HistoricalMapOverlay>> SqliteHistoricalMapQueryRepository::visibleOverlays(
    HistoricalMapLayerQuery query)
{
    // With no layer enabled the answer is known, so no job is queued on the worker.
    if (query.layers.isEmpty())
        co_return std::vector<HistoricalMapOverlay>{};
    co_return co_await m_connection->run([query](sql::Database& db) {
        // One filter serves all the layers, so they share the same years and focus.
        const MapYearFilter filter = overlayWhereClause(query);
        std::vector<HistoricalMapOverlay> out;
        // The order of these checks fixes the order of the result: places, events, routes, each
        // group sorted by label, whatever order the layers were given in.
        if (query.layers.contains(QStringLiteral("place")))
            placeOverlays(out, db, filter);
        if (query.layers.contains(QStringLiteral("event")))
            eventOverlays(out, db, filter);
        if (query.layers.contains(QStringLiteral("route")))
            routeOverlays(out, db, filter);
        return out;
    });
}

QCoro::Task<std::vector<HistoricalMapShape>> SqliteHistoricalMapQueryRepository::visibleShapes(
    HistoricalMapLayerQuery query)
{
    if (query.layers.isEmpty())
        co_return std::vector<HistoricalMapShape>{};
    co_return co_await m_connection->run([query](sql::Database& db) {
        const MapYearFilter filter = overlayWhereClause(query);
        std::vector<HistoricalMapShape> out;
        // Only regions and routes have outlines; other layer names add nothing to the shapes.
        // Regions come first in the result.
        if (query.layers.contains(QStringLiteral("region")))
            out = geometryBackedShapes(db, QStringLiteral("region"), filter);
        if (query.layers.contains(QStringLiteral("route"))) {
            auto routes = routeShapes(db, filter);
            out.insert(out.end(), std::make_move_iterator(routes.begin()), std::make_move_iterator(routes.end()));
        }
        return out;
    });
}

} // namespace zyv
