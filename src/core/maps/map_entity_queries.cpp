// One entity's record and its place on the timeline, both after the entity's redirects.
#include "core/maps/sqlite_historical_map_query_repository.h"

#include "platform/errors/user_facing_error.h"

#include <QHash>

#include <algorithm>

namespace zyv {

// The variant's index picks the name, so this table must keep the order of the alternatives in
// HistoricalMapEntityRecord. A HistoricalPerson is the third alternative, index 2, which gives
// "person". A new kind needs its name at the same position here.
QString entityTypeOf(const HistoricalMapEntityRecord& record)
{
    static const char* const kTypes[] = {"place", "region", "person", "event", "period", "route"};
    return QString::fromLatin1(kTypes[record.index()]);
}

// The base repository knows no entities and answers with nothing, as do its two neighbours below;
// the lookups themselves are in the SQLite repository.
QCoro::Task<std::optional<HistoricalMapEntityRecord>> HistoricalMapQueryRepository::entityById(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<HistoricalTimelineItem>> HistoricalMapQueryRepository::timelineItemForEntity(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::vector<HistoricalPlace>> HistoricalMapQueryRepository::placeNames()
{
    co_return std::vector<HistoricalPlace>{};
}

namespace {

// One column of the rows, in the order the statement gives, nulls left out.
QStringList columnTexts(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params)
{
    QStringList out;
    for (const auto& row : db.query(sql, params)) {
        // The null test wants a column name and the callers select different columns, so the name
        // is taken from the row itself. Skipped nulls make the list shorter than the row count.
        if (!row.isNull(row.columns().front()))
            out << row.at(0).toString();
    }
    return out;
}

// SQL cannot bind column or table names, so these are joined into the text while the values are
// bound. Both id and type must match, and sorting by the selected column keeps the result in a
// stable order.
QStringList recordIds(sql::Database& db, const char* column, const char* table, const QString& id, const QString& type)
{
    // Both names come from the two fixed pairs below, never from outside.
    const QString c = QString::fromLatin1(column);
    return columnTexts(db,
                       QStringLiteral("SELECT ") + c + QStringLiteral(" FROM ") + QString::fromLatin1(table)
                           + QStringLiteral(" WHERE record_id = ? AND record_type = ? ORDER BY ") + c,
                       {id, type});
}

// The key breaks ties between equal sort_order values, so repeated reads agree. Shared by
// entityFromRow and strongsFor, which therefore give the same order.
QStringList strongsIn(sql::Database& db, const QString& id)
{
    return columnTexts(db,
                       QStringLiteral("SELECT strongs_key FROM map_entity_strongs WHERE entity_id = ? "
                                      "ORDER BY sort_order, strongs_key"),
                       {id});
}

std::optional<int> optionalYear(const sql::Row& row, const QString& column)
{
    const auto v = row.optInteger(column);
    if (!v)
        return std::nullopt;
    // Clamping comes before the cast because a plain narrowing would wrap: 3000000000 becomes
    // 2147483647 here instead of a negative year.
    return static_cast<int>(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
}

std::optional<double> optionalReal(const sql::Row& row, const QString& column)
{
    // Testing for null first keeps a missing coordinate apart from a stored 0, which is a valid
    // position.
    if (row.isNull(column))
        return std::nullopt;
    return row.real(column);
}

// Builds the variant alternative that entity_type names. The row supplies the plain columns and
// further queries on the same database supply the lists, so this has to run inside the
// connection's callback, while db is usable.
HistoricalMapEntityRecord entityFromRow(sql::Database& db, const sql::Row& row)
{
    const QString id = row.text(QStringLiteral("entity_id"));
    const QString type = row.text(QStringLiteral("entity_type"));
    // Read once and kept for the whole build; each call of related below only searches this
    // result.
    const auto relationships = SqliteHistoricalMapQueryRepository::relationshipsIn(db, id);
    // Gives the ids of the first group whose kind matches, or an empty list when the entity has no
    // such relationship.
    const auto related = [&](const char* kind) {
        for (const auto& [t, ids] : relationships) {
            if (t == QLatin1String(kind))
                return ids;
        }
        return QStringList{};
    };
    // Takes the common base by reference, so one lambda fills the shared fields of all six kinds.
    // Each branch below calls it before setting its own fields.
    const auto fill = [&](HistoricalMapEntity& e) {
        e.id = id;
        e.label = row.text(QStringLiteral("label"));
        e.summary = row.optText(QStringLiteral("summary"));
        e.dateLabel = row.optText(QStringLiteral("date_label"));
        e.startYear = optionalYear(row, QStringLiteral("start_year"));
        e.endYear = optionalYear(row, QStringLiteral("end_year"));
        e.representativeYear = optionalYear(row, QStringLiteral("representative_year"));
        e.periodIds = related("period");
        // Sources and provenance are keyed by record id and type together, whereas the links below
        // are found by entity id alone.
        e.sourceIds = recordIds(db, "source_id", "map_record_sources", id, type);
        e.provenanceIds = recordIds(db, "provenance_id", "map_record_provenance", id, type);
        e.relatedLinks = columnTexts(db,
                                     QStringLiteral("SELECT target_app_link FROM map_entity_links WHERE "
                                                    "source_entity_id = ? ORDER BY sort_order, link_id"),
                                     {id});
    };
    // The entity's own column wins. Only when it is null does the first "primary_place"
    // relationship stand in, and with neither the place stays unset.
    const auto primaryPlace = [&]() -> std::optional<QString> {
        if (auto p = row.optText(QStringLiteral("primary_place_id")))
            return p;
        const QStringList ids = related("primary_place");
        return ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.front());
    };
    if (type == QLatin1String("place")) {
        HistoricalPlace p;
        fill(p);
        p.alternateLabels = columnTexts(db,
                                        QStringLiteral("SELECT alias FROM map_entity_aliases WHERE entity_id = ? "
                                                       "ORDER BY sort_order, alias"),
                                        {id});
        p.strongsKeys = strongsIn(db, id);
        p.kind = row.optText(QStringLiteral("kind"));
        const auto lat = optionalReal(row, QStringLiteral("latitude"));
        const auto lng = optionalReal(row, QStringLiteral("longitude"));
        // A position needs both halves: a latitude without a longitude leaves latLng unset. The
        // map point below follows the same rule, and a place may have both, either or none.
        if (lat && lng)
            p.latLng = HistoricalLatLng{*lat, *lng};
        const auto x = optionalReal(row, QStringLiteral("map_x"));
        const auto y = optionalReal(row, QStringLiteral("map_y"));
        if (x && y)
            p.coordinates = HistoricalMapPoint{*x, *y};
        p.regionIds = related("region");
        return p;
    }
    if (type == QLatin1String("region")) {
        HistoricalRegion r;
        fill(r);
        // A region without a stored kind gets "region", while a place without one keeps its kind
        // unset.
        r.kind = row.optText(QStringLiteral("kind")).value_or(QStringLiteral("region"));
        r.svgElementId = row.optText(QStringLiteral("svg_element_id"));
        r.geometryRef = row.optText(QStringLiteral("geometry_id"));
        return r;
    }
    if (type == QLatin1String("person")) {
        HistoricalPerson p;
        fill(p);
        p.primaryPlaceId = primaryPlace();
        p.placeIds = related("place");
        return p;
    }
    if (type == QLatin1String("event")) {
        HistoricalEvent e;
        fill(e);
        e.primaryPlaceId = primaryPlace();
        e.placeIds = related("place");
        e.regionIds = related("region");
        return e;
    }
    if (type == QLatin1String("period")) {
        HistoricalPeriod p;
        fill(p);
        p.defaultLayerIds = related("default_layer");
        return p;
    }
    if (type == QLatin1String("route")) {
        HistoricalRoute r;
        fill(r);
        r.placeIds = related("place");
        r.regionIds = related("region");
        return r;
    }
    // Reached by a type outside the six names above. The comparisons are case-sensitive, so
    // "Place" ends here too.
    throw UserFacingError(QStringLiteral("Unsupported map entity type: ") + type);
}

// A person's years come from the life dates first; every kind falls back to its own row.
QString byType(const char* person, const char* other)
{
    // Both arguments go into the statement as raw SQL, so pass only fixed expressions. They may
    // use the aliases e, t and d, which timelineItemSql defines in its joins.
    return QStringLiteral("CASE WHEN e.entity_type = 'person' THEN ") + QString::fromLatin1(person)
           + QStringLiteral(" ELSE ") + QString::fromLatin1(other) + QStringLiteral(" END");
}

// One row for one entity, with each year taken from the first non-null source in its list. An
// event with only start_year -50 gets -50 as start, end and representative year. A person born
// between 30 and 35 who died between 70 and 75 spans 30 to 75, the widest range. The left joins
// keep entities that have no timeline or person details row.
const QString& timelineItemSql()
{
    // Built on the first call and shared afterwards; the id is bound separately for each query, so
    // the text never changes.
    static const QString sql =
        QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, ")
        + byType("COALESCE(d.birth_year_start, d.birth_year_end, t.range_start_year, e.start_year, "
                 "e.representative_year, e.end_year)",
                 "COALESCE(t.range_start_year, e.start_year, e.representative_year, e.end_year)")
        + QStringLiteral(" AS range_start_year, ")
        + byType("COALESCE(d.death_year_end, d.death_year_start, t.range_end_year, e.end_year, "
                 "e.representative_year, e.start_year)",
                 "COALESCE(t.range_end_year, e.end_year, e.representative_year, e.start_year)")
        + QStringLiteral(" AS range_end_year, ")
        + byType("COALESCE(d.birth_year_start, d.birth_year_end, t.representative_year, e.representative_year, "
                 "d.death_year_start, e.start_year, e.end_year)",
                 "COALESCE(t.representative_year, e.representative_year, e.start_year, e.end_year)")
        + QStringLiteral(" AS representative_year, ")
        + byType("COALESCE(t.date_label, e.date_label, d.birth_date_label, d.death_date_label)",
                 "COALESCE(t.date_label, e.date_label)")
        + QStringLiteral(" AS date_label, COALESCE(t.date_state, CASE WHEN e.approximate_date = 1 THEN 'circa' "
                         "ELSE 'dated' END) AS date_state, ")
        + byType("CASE WHEN e.approximate_date = 1 OR d.birth_approximate = 1 OR d.death_approximate = 1 THEN 1 "
                 "ELSE 0 END",
                 "CASE WHEN e.approximate_date = 1 THEN 1 ELSE 0 END")
        + QStringLiteral(" AS approximate_date, 100000 AS timeline_renown_score, 1 AS is_forced "
                         "FROM map_entities e LEFT JOIN map_entity_timeline t ON t.entity_id = e.entity_id "
                         "LEFT JOIN map_person_details d ON d.entity_id = e.entity_id "
                         "WHERE e.entity_id = ? LIMIT 1");
    return sql;
}

} // namespace

// Looks the id up exactly as given, without the redirect step that entityById and
// timelineItemForEntity take first.
QCoro::Task<QStringList> SqliteHistoricalMapQueryRepository::strongsFor(QString entityId)
{
    co_return co_await m_connection->run([entityId](sql::Database& db) { return strongsIn(db, entityId); });
}

QCoro::Task<std::optional<HistoricalMapEntityRecord>> SqliteHistoricalMapQueryRepository::entityById(QString entityId)
{
    // The query object may go while this waits (new content): keep the connection only.
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    // Past the await above only the local connection and id may be used, not members. The id is
    // captured by value so that the callback has its own copy.
    co_return co_await connection->run([id](sql::Database& db) -> std::optional<HistoricalMapEntityRecord> {
        const auto row = db.queryOne(QStringLiteral("SELECT * FROM map_entities WHERE entity_id = ? LIMIT 1"), {id});
        // An id without a row gives no record, which differs from a row of an unsupported type:
        // that one throws in entityFromRow.
        if (!row)
            return std::nullopt;
        return entityFromRow(db, *row);
    });
}

// Gives light records of all places, best known first, with a null renown counted as 0. Only the
// id, label, alternate labels, Strong's keys and links are filled; callers that need coordinates,
// dates or sources must use entityById.
QCoro::Task<std::vector<HistoricalPlace>> SqliteHistoricalMapQueryRepository::placeNames()
{
    co_return co_await m_connection->run([](sql::Database& db) {
        std::vector<HistoricalPlace> places;
        // Holds positions rather than pointers, because the vector may move its elements as it
        // grows.
        QHash<QString, size_t> indexOf;
        for (const auto& row : db.query(QStringLiteral("SELECT entity_id, label FROM map_entities WHERE entity_type = "
                                                       "'place' ORDER BY COALESCE(renown_score, 0) DESC, label, "
                                                       "entity_id"),
                                        {})) {
            HistoricalPlace place;
            place.id = row.text(QStringLiteral("entity_id"));
            place.label = row.text(QStringLiteral("label"));
            // Must come before the push_back: the current size is the index the new place is about
            // to get, 0 for the first one.
            indexOf.insert(place.id, places.size());
            places.push_back(std::move(place));
        }
        // Three reads for all places, each row added to its place in the stored order.
        const auto collect = [&](const QString& sql, QStringList HistoricalPlace::*field) {
            for (const auto& row : db.query(sql, {})) {
                // These tables are read whole and may name entities that are not places; such ids
                // are missing from the index and their rows are skipped.
                const auto found = indexOf.constFind(row.at(0).toString());
                if (found != indexOf.cend() && !row.isNull(row.columns().at(1)))
                    (places[*found].*field) << row.at(1).toString();
            }
        };
        // Rows are appended as they arrive, so the sort inside each entity_id decides the order of
        // the list. It matches the order entityFromRow uses for a single place.
        collect(QStringLiteral("SELECT entity_id, alias FROM map_entity_aliases ORDER BY entity_id, sort_order, alias"),
                &HistoricalPlace::alternateLabels);
        collect(QStringLiteral("SELECT entity_id, strongs_key FROM map_entity_strongs "
                               "ORDER BY entity_id, sort_order, strongs_key"),
                &HistoricalPlace::strongsKeys);
        collect(QStringLiteral("SELECT source_entity_id, target_app_link FROM map_entity_links "
                               "ORDER BY source_entity_id, sort_order, link_id"),
                &HistoricalPlace::relatedLinks);
        return places;
    });
}

// Follows redirects first, then reads the one row of timelineItemSql. No row and a row without
// years both give nothing, so a caller cannot tell the two apart.
QCoro::Task<std::optional<HistoricalTimelineItem>>
SqliteHistoricalMapQueryRepository::timelineItemForEntity(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await connection->run([id](sql::Database& db) -> std::optional<HistoricalTimelineItem> {
        const auto row = db.queryOne(timelineItemSql(), {id});
        if (!row)
            return std::nullopt;
        auto item = timelineItemFromRow(*row);
        // All three years are tested because the fallback lists differ. A person for whom only
        // death_year_end 70 is known gets a range end of 70 but no start or representative year,
        // and still has a place on the timeline.
        if (!item.rangeStartYear && !item.rangeEndYear && !item.representativeYear)
            return std::nullopt;
        return item;
    });
}

} // namespace zyv
