/*
 * Builds a throwaway maps database and its matching metadata JSON for tests. Entity rows go in
 * first from one table, then updates, relationships, geometry, keys, aliases and references are
 * laid over them by entity id. The full-text rows come last, because they are selected from what
 * the other tables hold by then. The metadata function shares no state with the database writer,
 * so a test can give the two the same revisions or make them differ.
 */
#include "support/fixture_maps.h"

#include "core/maps/maps_schema.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv::test {

namespace {

// One row of the entity table below. An invalid QVariant marks a value the entity does not have,
// so position and years can be missing independently of each other.
struct FixtureEntity {
    const char* id;
    const char* type;
    const char* label;
    QVariant lat, lng, x, y;
    QVariant start, end;
    // Separate from the years: "undated" still writes a timeline row, with both years unset, while
    // nullptr writes none.
    const char* dateState;   // nullptr: no timeline row
};

} // namespace

void writeFixtureMapsDatabase(const QString& path, const FixtureMapsOptions& options)
{
    // An existing file would bring its old tables and rows into the new fixture. The result is
    // ignored, since a missing file is the usual case.
    QFile::remove(path);
    // SQLite creates a missing database file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = sql::Database::open(path);
    // The same two flags guard the descriptor and full-text inserts further down, so the schema
    // and the rows have to be driven by one options value.
    maps_schema::create(*db, {options.descriptors, options.fullText});
    db->transaction([&] {
        db->exec(QStringLiteral("INSERT INTO map_metadata(key, value) VALUES ('schema_version', ?), ('content_revision', ?)"),
                 {options.schemaVersion, options.contentRevision});
        const QVariant none;
        // The year spans are picked to meet and miss. Year 31 falls in jerusalem,
        // jerusalem_temple, crucifixion and david; year 60 falls in sea_route but not in feast,
        // which starts at 61. The two Jerusalem places lie one map unit apart, at x 2590 and 2591.
        const std::vector<FixtureEntity> entities = {
            {"jerusalem", "place", "Jerusalem", 31.778, 35.235, 2590.0, 1250.0, -1000, 200, "dated"},
            {"jerusalem_temple", "place", "Jerusalem Temple", 31.778, 35.2354, 2591.0, 1250.0, -960, 70, "dated"},
            {"bethlehem", "place", "Bethlehem", 31.705, 35.2, 2587.0, 1257.0, none, none, "undated"},
            {"oreb", "place", "Oreb", 32.1, 35.4, 2600.0, 1220.0, none, none, "undated"},
            {"nazareth", "place", "Nazareth", 32.70, 35.30, none, none, none, none, "undated"},
            {"hidden_place", "place", "Hidden Place", 32.0, 35.0, 2560.0, 1230.0, none, none, nullptr},
            {"station_a", "place", "Ra", none, none, 100.0, 200.0, none, none, "undated"},
            {"station_b", "place", "Rb", none, none, 300.0, 400.0, none, none, "undated"},
            {"exodus_route", "route", "Exodus Route", none, none, none, none, -1446, -1406, "dated"},
            {"sea_route", "route", "Sea Route", none, none, none, none, 59, 60, "dated"},
            {"judah", "region", "Judah", none, none, none, none, -930, -586, "dated"},
            {"pending_region", "region", "Pending Region", none, none, none, none, none, none, "undated"},
            {"crucifixion", "event", "Crucifixion", none, none, none, none, 30, 33, "dated"},
            {"feast", "event", "Feast", none, none, none, none, 61, 70, "dated"},
            {"david", "person", "David", none, none, none, none, 1, 33, "dated"},
        };
        for (const auto& e : entities) {
            db->exec(QStringLiteral("INSERT INTO map_entities(entity_id, entity_type, label, summary, start_year, end_year, "
                                    "latitude, longitude, map_x, map_y) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QString::fromLatin1(e.id), QString::fromLatin1(e.type), QString::fromUtf8(e.label),
                      QStringLiteral("About ") + QString::fromUtf8(e.label), e.start, e.end, e.lat, e.lng, e.x, e.y});
            // Leaves hidden_place without a timeline row although it has a map position.
            if (e.dateState)
                db->exec(QStringLiteral("INSERT INTO map_entity_timeline(entity_id, range_start_year, range_end_year, "
                                        "date_state) VALUES (?, ?, ?, ?)"),
                         {QString::fromLatin1(e.id), e.start, e.end, QString::fromLatin1(e.dateState)});
        }
        // Replaces the "About Oreb" written by the loop, so a search for "hill" can match this
        // entity through its summary alone.
        db->exec(QStringLiteral("UPDATE map_entities SET summary = 'Rock and hill where Oreb was slain' WHERE entity_id = 'oreb'"));
        // The crucifixion gets its place from this column and has no relationship row, whereas
        // feast gets its places from relationship rows only.
        db->exec(QStringLiteral("UPDATE map_entities SET primary_place_id = 'jerusalem' WHERE entity_id = 'crucifixion'"));
        // Row order and sort_order disagree on purpose for exodus_route: station_b is inserted
        // first with order 2, station_a second with order 1. A reader that skips the sort draws
        // the route backwards. For feast, the lowest order gives Bethlehem, and only the
        // relationship type leads to Jerusalem.
        db->exec(QStringLiteral("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, sort_order) VALUES "
                                "('feast', 'bethlehem', 'place', 1), ('feast', 'jerusalem', 'primary_place', 2), "
                                "('exodus_route', 'station_b', 'place', 2), ('exodus_route', 'station_a', 'place', 1), "
                                "('sea_route', 'station_a', 'place', 1), ('sea_route', 'station_b', 'place', 2)"));
        // Coordinates are longitude first, as in GeoJSON: [35.0,31.5] is longitude 35.0, latitude
        // 31.5, the reverse of the lat, lng order in the entity table. g_pending has a reference
        // but no points.
        db->exec(QStringLiteral("INSERT INTO map_geometry(geometry_id, geometry_type, geometry_ref, encoded_points) VALUES "
                                "('g_judah', 'polygon', NULL, ?), ('g_sea', 'route', NULL, ?), ('g_pending', 'polygon', 'pending:judah', NULL)"),
                 {QStringLiteral(R"({"type":"Polygon","coordinates":[[[35.0,31.5],[35.5,31.5],[35.5,31.9],[35.0,31.9]]]})"),
                  QStringLiteral(R"({"type":"LineString","coordinates":[[12.5,41.9],[14.3,40.8],[15.6,38.1]]})")});
        db->exec(QStringLiteral("UPDATE map_entities SET geometry_id = 'g_judah' WHERE entity_id = 'judah'"));
        db->exec(QStringLiteral("UPDATE map_entities SET geometry_id = 'g_sea' WHERE entity_id = 'sea_route'"));
        db->exec(QStringLiteral("UPDATE map_entities SET geometry_id = 'g_pending' WHERE entity_id = 'pending_region'"));
        // Some keys are shared. H0430 belongs to jerusalem_temple with order 1 and to jerusalem
        // with order 0, inserted in that sequence, so sorting puts jerusalem first. H3063 likewise
        // gives judah before david.
        db->exec(QStringLiteral("INSERT INTO map_entity_strongs(entity_id, strongs_key, sort_order) VALUES "
                                "('jerusalem', 'H3389', 0), ('david', 'H1732', 0), ('bethlehem', 'H1035', 0), "
                                "('judah', 'H3063', 0), ('david', 'H3063', 1), ('jerusalem_temple', 'H0430', 1), "
                                "('jerusalem', 'H0430', 0)"));
        // The alias '50%_off' holds both LIKE wildcards, so a search has to escape them to match
        // it literally.
        db->exec(QStringLiteral("INSERT INTO map_entity_aliases(entity_id, alias, sort_order) VALUES "
                                "('jerusalem', 'Yerushalayim', 0), ('bethlehem', 'Ephrath', 0), ('oreb', '50%_off', 0)"));
        db->exec(QStringLiteral("INSERT INTO map_entity_references(reference_id, entity_id, book_code, chapter, verse, "
                                "display_reference, app_link, sort_order) VALUES "
                                "('r1', 'jerusalem', 'JOS', 10, 1, 'Josh 10:1', 'zyv://verse/JOS/10/1', 0), "
                                "('r2', 'bethlehem', 'GEN', 35, 19, 'Gen 35:19', 'zyv://verse/GEN/35/19', 0)"));
        if (options.descriptors)
            db->exec(QStringLiteral("INSERT INTO map_entity_descriptors(entity_id, descriptor) VALUES ('jerusalem', 'City of David')"));
        // Must stay after every insert and update above, since it copies their current values.
        // Text is lowered here, so jerusalem is stored with alias "yerushalayim" and reference
        // "josh 10:1". group_concat gives NULL for an entity without rows, which COALESCE turns
        // into an empty string. Descriptors are not copied, so "City of David" is found only in
        // its own table.
        if (options.fullText)
            db->exec(QStringLiteral(
                "INSERT INTO map_search_fts(entity_id, label, aliases, summary, strongs, refs) "
                "SELECT e.entity_id, lower(e.label), "
                "COALESCE((SELECT group_concat(lower(a.alias), ' ') FROM map_entity_aliases a WHERE a.entity_id = e.entity_id), ''), "
                "lower(COALESCE(e.summary, '')), "
                "COALESCE((SELECT group_concat(lower(s.strongs_key), ' ') FROM map_entity_strongs s WHERE s.entity_id = e.entity_id), ''), "
                "COALESCE((SELECT group_concat(lower(r.display_reference), ' ') FROM map_entity_references r WHERE r.entity_id = e.entity_id), '') "
                "FROM map_entities e"));
    });
}

QByteArray fixtureMapsMetadata(const QString& schemaVersion, const QString& contentRevision,
                               const QString& sourceRevision)
{
    json doc = json::object();
    // Both versions are written as JSON strings, not numbers, like the text values bound into
    // map_metadata.
    doc["schema_version"] = schemaVersion.toStdString();
    doc["content_revision"] = contentRevision.toStdString();
    if (!sourceRevision.isEmpty())
        doc["sourceRevision"] = sourceRevision.toStdString();
    return jsonutil::pretty(doc);
}

} // namespace zyv::test
