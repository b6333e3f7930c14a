// The timeline's items for a window of years, redirect resolution and an entity's relationships.
#include "core/maps/sqlite_historical_map_query_repository.h"

#include "core/maps/map_row_values.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zyv {

namespace {

// A type error for a column that must hold text.
QString timelineRequiredText(const sql::Row& row, const QString& column)
{
    const auto& v = row.value(column);
    // SQLite does not enforce declared column types, so a blob can sit in a TEXT column. Checking
    // the variant's type makes such a row fail with the column named, where toString would quietly
    // convert it into a label or an id.
    if (v.typeId() != QMetaType::QString)
        throw std::runtime_error(("timeline row: " + column + " is not text").toStdString());
    return v.toString();
}

std::optional<QString> timelineOptionalText(const sql::Row& row, const QString& column)
{
    const auto& v = row.value(column);
    // The null test has to come before the type test: an absent date label is a normal result
    // here, while a value that is present but not text is still an error.
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        throw std::runtime_error(("timeline row: " + column + " is not text").toStdString());
    return v.toString();
}

// Ids trimmed, blanks and repeats dropped, first occurrences in order.
QStringList timelineTrimmedIds(const QStringList& ids)
{
    QStringList out;
    QSet<QString> seen;
    for (const auto& id : ids) {
        // Trimming comes before the lookup, so " a" and "a" count as one id. The ids are later
        // compared in SQL by exact match, where a stray space would find nothing.
        const QString t = id.trimmed();
        if (t.isEmpty() || seen.contains(t))
            continue;
        seen.insert(t);
        out << t;
    }
    return out;
}

// Builds the SQL test that marks forced entities. It relies on the surrounding query calling
// map_entities "e", and each place the text is pasted into needs its own run of `count` bound ids,
// in the same order as the other placeholders.
QString timelineForcedCondition(qsizetype count)
{
    // With no ids the test is the constant false, which has no placeholder, so binding an empty
    // list keeps the parameters aligned.
    if (count == 0)
        return QStringLiteral("0");
    return QStringLiteral("e.entity_id IN (") + sql::placeholders(count) + QLatin1Char(')');
}

// Appends `more` to `ids`, skipping those already there.
void appendNewTimelineIds(QStringList& ids, QSet<QString>& seen, const QStringList& more)
{
    for (const auto& id : more) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    }
}

// Score expression for a query that names map_entities "e" and map_entity_timeline "t". Periods
// score 0; other types add weighted row counts and a bonus for how well they are dated. An event
// with 3 references, 2 participants and a representative year, and no other rows, gets 3*8 + 2*12
// + 10 = 58. The final END closes the outer CASE, so the whole sum belongs to its ELSE branch.
const QString kEventRenownScore = QStringLiteral(
    "CASE WHEN e.entity_type = 'period' THEN 0 ELSE "
    "(SELECT COUNT(*) FROM map_entity_references r WHERE r.entity_id = e.entity_id) * 8 + "
    "(SELECT COUNT(*) FROM map_entity_occurrences o WHERE o.entity_id = e.entity_id) * 5 + "
    "(SELECT COUNT(*) FROM map_event_participants ep WHERE ep.event_id = e.entity_id) * 12 + "
    "(SELECT COUNT(*) FROM map_entity_relationships er WHERE er.entity_id = e.entity_id "
    "OR er.related_entity_id = e.entity_id) * 4 + "
    "(SELECT COUNT(*) FROM map_entity_strongs s WHERE s.entity_id = e.entity_id) * 5 + "
    "(SELECT COUNT(*) FROM map_concordance c WHERE c.entity_id = e.entity_id) * 2 + "
    "CASE WHEN t.representative_year IS NOT NULL THEN 10 "
    "WHEN t.range_start_year IS NOT NULL AND t.range_end_year IS NOT NULL THEN 6 ELSE 0 END END");

// Selects events, and periods if asked, whose range overlaps the window, plus the forced ones
// outside it. With a window of 100 to 200, a range of 50 to 120 passes because 50 <= 200 and 120
// >= 100. Forcing lifts only the window test: the entity must still have a timeline row, a state
// other than 'undated' and one of the requested types. The window test reads the timeline's own
// columns, so a row with a null range there gets in only when forced, even if COALESCE finds a
// year to return.
std::vector<HistoricalTimelineItem> eventAndPeriodTimelineItems(sql::Database& db, const QStringList& forcedIds,
                                                                int firstYear, bool includePeriods, int lastYear)
{
    QStringList kinds;
    if (includePeriods)
        kinds << QStringLiteral("period");
    kinds << QStringLiteral("event");
    const QStringList forced = timelineTrimmedIds(forcedIds);
    const QString condition = timelineForcedCondition(forced.size());
    const QString sql =
        QStringLiteral("SELECT e.entity_id, e.entity_type, e.label, "
                       "COALESCE(t.range_start_year, e.start_year, e.representative_year, e.end_year) AS range_start_year, "
                       "COALESCE(t.range_end_year, e.end_year, e.representative_year, e.start_year) AS range_end_year, "
                       "COALESCE(t.representative_year, e.representative_year, e.start_year, e.end_year) AS representative_year, "
                       "COALESCE(t.date_label, e.date_label) AS date_label, "
                       "COALESCE(t.date_state, CASE WHEN e.approximate_date = 1 THEN 'circa' ELSE 'dated' END) AS date_state, "
                       "e.approximate_date, ")
        + kEventRenownScore + QStringLiteral(" AS timeline_renown_score, CASE WHEN ") + condition
        + QStringLiteral(" THEN 1 ELSE 0 END AS is_forced "
                         "FROM map_entity_timeline t JOIN map_entities e ON e.entity_id = t.entity_id "
                         "WHERE e.entity_type IN (")
        + sql::placeholders(kinds.size())
        + QStringLiteral(") AND t.date_state != 'undated' AND ("
                         "(e.entity_type = 'period' AND t.range_start_year <= ? AND t.range_end_year >= ?) "
                         "OR (e.entity_type != 'period' AND t.range_start_year <= ? AND t.range_end_year >= ?) OR ")
        + condition
        + QStringLiteral(") ORDER BY is_forced DESC, CASE e.entity_type WHEN 'period' THEN 0 ELSE 1 END, "
                         "t.range_start_year, t.range_end_year, e.label");
    // Values follow the placeholders from left to right: the forced ids for is_forced, the kinds
    // for the type list, last and first year for periods, the same pair for the rest, then the
    // forced ids again for the WHERE clause. Moving a clause in the SQL means moving its values
    // here.
    std::vector<sql::Value> params(forced.begin(), forced.end());
    params.insert(params.end(), kinds.begin(), kinds.end());
    params.insert(params.end(), {lastYear, firstYear, lastYear, firstYear});
    params.insert(params.end(), forced.begin(), forced.end());
    std::vector<HistoricalTimelineItem> out;
    for (const auto& row : db.query(sql, params))
        out.push_back(SqliteHistoricalMapQueryRepository::timelineItemFromRow(row));
    return out;
}

// The context entity and the people around it: the participants of it (an event) or of its events
// (a person), and the people related to it.
QStringList timelineContextEntityIds(sql::Database& db, const std::optional<QString>& contextId)
{
    if (!contextId || contextId->trimmed().isEmpty())
        return {};
    const QString id = contextId->trimmed();
    // The context id goes in first and is marked as seen, so the queries below cannot add it
    // twice. It may name an event or another non-person; existingPersonIds drops it later in that
    // case.
    QStringList out{id};
    QSet<QString> seen{id};
    const auto add = [&](const std::vector<sql::Row>& rows) {
        QStringList found;
        for (const auto& row : rows) {
            if (const auto e = row.optText(QStringLiteral("entity_id")))
                found << *e;
        }
        appendNewTimelineIds(out, seen, found);
    };
    // One statement serves both kinds of context. For an event the first half finds its
    // participants; for a person the second half finds everyone who shares an event with them,
    // including the person, whom `seen` then filters out.
    add(db.query(QStringLiteral("SELECT person_entity_id AS entity_id FROM map_event_participants WHERE event_id = ? "
                                "UNION SELECT person_entity_id AS entity_id FROM map_event_participants "
                                "WHERE event_id IN (SELECT event_id FROM map_event_participants WHERE person_entity_id = ?)"),
                 {id, id}));
    // A relationship is stored once with a subject and an object, so both directions are read to
    // find the relatives whichever side the context person is on.
    add(db.query(QStringLiteral("SELECT subject_person_id AS entity_id FROM map_person_relationships WHERE object_person_id = ? "
                                "UNION SELECT object_person_id AS entity_id FROM map_person_relationships "
                                "WHERE subject_person_id = ?"),
                 {id, id}));
    return out;
}

// The ids that name people, checked in chunks so that no statement binds too many values.
QStringList existingPersonIds(sql::Database& db, const QStringList& ids)
{
    QStringList out;
    QSet<QString> seen;
    // An empty list runs no query. The last chunk may be shorter, so the placeholders are counted
    // from the chunk itself and not from the constant. Within a chunk the ids come back in the
    // database's order, not in the order given.
    for (qsizetype from = 0; from < ids.size(); from += SqliteHistoricalMapQueryRepository::kPersonIdChunk) {
        const QStringList chunk = ids.mid(from, SqliteHistoricalMapQueryRepository::kPersonIdChunk);
        const auto rows = db.query(QStringLiteral("SELECT entity_id FROM map_entities WHERE entity_type = 'person' "
                                                  "AND entity_id IN (")
                                       + sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                   std::vector<sql::Value>(chunk.begin(), chunk.end()));
        QStringList found;
        for (const auto& row : rows) {
            if (const auto e = row.optText(QStringLiteral("entity_id")))
                found << *e;
        }
        appendNewTimelineIds(out, seen, found);
    }
    return out;
}

// Returns persons whose years overlap the window: the best scored up to personLimit, plus the
// forced ones on top of that limit. With a limit of 50 and 3 eligible forced persons, up to 53
// come back. Unlike forced events, forced persons must still overlap the window, and a person for
// whom no start or no end year can be found is left out. The outer select has no ORDER BY, so
// callers must sort the result.
std::vector<HistoricalTimelineItem> personTimelineItems(sql::Database& db, const QStringList& ids, int firstYear,
                                                        int personLimit, int lastYear)
{
    const QStringList persons = existingPersonIds(db, ids);
    const QString condition = timelineForcedCondition(persons.size());
    const QString sql =
        QStringLiteral(
            "WITH people AS (SELECT e.entity_id, e.entity_type, e.label, "
            "COALESCE(d.birth_year_start, d.birth_year_end, t.range_start_year, e.start_year, e.representative_year, e.end_year) AS range_start_year, "
            "COALESCE(d.death_year_end, d.death_year_start, t.range_end_year, e.end_year, e.representative_year, e.start_year) AS range_end_year, "
            "COALESCE(d.birth_year_start, d.birth_year_end, t.representative_year, e.representative_year, d.death_year_start, e.start_year, e.end_year) AS representative_year, "
            "COALESCE(t.date_label, e.date_label, d.birth_date_label, d.death_date_label) AS date_label, "
            "COALESCE(t.date_state, CASE WHEN e.approximate_date = 1 OR d.birth_approximate = 1 OR d.death_approximate = 1 THEN 'circa' ELSE 'dated' END) AS date_state, "
            "CASE WHEN e.approximate_date = 1 OR d.birth_approximate = 1 OR d.death_approximate = 1 THEN 1 ELSE 0 END AS approximate_date, "
            "CASE WHEN ")
        + condition
        + QStringLiteral(
            " THEN 1 ELSE 0 END AS is_forced, "
            "(SELECT COUNT(*) FROM map_entity_references r WHERE r.entity_id = e.entity_id) * 4 + "
            "(SELECT COUNT(*) FROM map_entity_occurrences o WHERE o.entity_id = e.entity_id) * 3 + "
            "(SELECT COUNT(*) FROM map_event_participants ep WHERE ep.person_entity_id = e.entity_id) * 12 + "
            "(SELECT COUNT(*) FROM map_person_relationships pr WHERE pr.subject_person_id = e.entity_id "
            "OR pr.object_person_id = e.entity_id) * 4 + "
            "(SELECT COUNT(*) FROM map_entity_strongs s WHERE s.entity_id = e.entity_id) * 6 + "
            "CASE WHEN d.birth_year_start IS NOT NULL OR d.death_year_end IS NOT NULL THEN 8 "
            "WHEN t.range_start_year IS NOT NULL OR t.range_end_year IS NOT NULL THEN 4 ELSE 0 END + CASE WHEN ")
        + condition
        + QStringLiteral(
            " THEN 100000 ELSE 0 END AS timeline_renown_score "
            "FROM map_entities e LEFT JOIN map_entity_timeline t ON t.entity_id = e.entity_id "
            "LEFT JOIN map_person_details d ON d.entity_id = e.entity_id WHERE e.entity_type = 'person'), "
            "eligible AS (SELECT * FROM people WHERE range_start_year IS NOT NULL AND range_end_year IS NOT NULL "
            "AND range_start_year <= ? AND range_end_year >= ?), "
            "ranked AS (SELECT * FROM eligible WHERE is_forced = 0 "
            "ORDER BY timeline_renown_score DESC, range_start_year, label LIMIT ?) "
            "SELECT * FROM ranked UNION ALL SELECT * FROM eligible WHERE is_forced = 1 "
            "AND entity_id NOT IN (SELECT entity_id FROM ranked)");
    // The forced test is pasted in twice, once for is_forced and once for the score bonus, so the
    // ids are bound twice before the window years and the limit.
    std::vector<sql::Value> params(persons.begin(), persons.end());
    params.insert(params.end(), persons.begin(), persons.end());
    params.insert(params.end(), {lastYear, firstYear, personLimit});
    std::vector<HistoricalTimelineItem> out;
    for (const auto& row : db.query(sql, params))
        out.push_back(SqliteHistoricalMapQueryRepository::timelineItemFromRow(row));
    return out;
}

// Sets the order of the kinds on the timeline: periods, events, persons, with any other type after
// them.
int timelineKindRank(const QString& type)
{
    if (type == QLatin1String("period"))
        return 0;
    if (type == QLatin1String("event"))
        return 1;
    if (type == QLatin1String("person"))
        return 2;
    return 9;
}

} // namespace

// Both timeline queries pass their rows through here, so each must select the same column names; a
// column renamed in one of them breaks only that query. Id, type and label are required and throw
// if they are not text, while the years may be absent.
HistoricalTimelineItem SqliteHistoricalMapQueryRepository::timelineItemFromRow(const sql::Row& row)
{
    HistoricalTimelineItem item;
    item.entityId = timelineRequiredText(row, QStringLiteral("entity_id"));
    item.entityType = timelineRequiredText(row, QStringLiteral("entity_type"));
    item.label = timelineRequiredText(row, QStringLiteral("label"));
    item.rangeStartYear = map_rows::int32FromRow(row, QStringLiteral("range_start_year"));
    item.rangeEndYear = map_rows::int32FromRow(row, QStringLiteral("range_end_year"));
    item.representativeYear = map_rows::int32FromRow(row, QStringLiteral("representative_year"));
    // Read for their types only: the record keeps no date label, state or approximate flag.
    (void)timelineOptionalText(row, QStringLiteral("date_label"));
    (void)timelineOptionalText(row, QStringLiteral("date_state"));
    (void)map_rows::boolFromRow(row, QStringLiteral("approximate_date"));
    item.timelineRenownScore = map_rows::int32FromRow(row, QStringLiteral("timeline_renown_score")).value_or(0);
    item.isForced = map_rows::boolFromRow(row, QStringLiteral("is_forced"));
    return item;
}

// Orders items by kind, then persons by forced state and score, then by start year, end year and
// label. A negative result puts `a` first. The sort in timelineItems needs this to be a consistent
// ordering, so a new criterion must treat both arguments alike.
int SqliteHistoricalMapQueryRepository::compareTimelineItems(const HistoricalTimelineItem& a,
                                                             const HistoricalTimelineItem& b)
{
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (int c = cmp(timelineKindRank(a.entityType), timelineKindRank(b.entityType)))
        return c;
    if (a.entityType == QLatin1String("person") && b.entityType == QLatin1String("person")) {
        // The arguments are swapped here and for the score below, which makes the order
        // descending: forced persons first, then higher scores.
        if (int c = cmp(b.isForced, a.isForced))
            return c;
        if (int c = cmp(b.timelineRenownScore, a.timelineRenownScore))
            return c;
    }
    // Stands in for a missing year so that undated items go last. An item without a start year but
    // with representative year 30 sorts as 30; with neither it sorts as 999999.
    constexpr int kNoYear = 999999;
    if (int c = cmp(a.rangeStartYear.value_or(a.representativeYear.value_or(kNoYear)),
                    b.rangeStartYear.value_or(b.representativeYear.value_or(kNoYear))))
        return c;
    if (int c = cmp(a.rangeEndYear.value_or(a.representativeYear.value_or(kNoYear)),
                    b.rangeEndYear.value_or(b.representativeYear.value_or(kNoYear))))
        return c;
    // Compares by code unit and not by locale, so "Z" comes before "a" and the order is the same
    // on each machine. The result can be any integer, hence the reduction to -1, 0 or 1.
    const int c = QString::compare(a.label, b.label, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Follows redirects until an id has no further entry: with a to b and b to c, a gives c. An id
// without a redirect comes back unchanged.
QCoro::Task<QString> SqliteHistoricalMapQueryRepository::resolveEntityId(QString entityId)
{
    // The table is loaded on first use and kept as a shared task, so calls that arrive while it is
    // still loading wait for the same load and do not query again.
    if (!m_redirects.isValid()) {
        m_redirects = SharedTask<QHash<QString, QString>>(m_connection->run([](sql::Database& db) {
            QHash<QString, QString> map;
            // Without the redirect table the map stays empty and each id resolves to itself.
            if (!db.queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                            "AND name = 'map_entity_redirects'")))
                return map;
            for (const auto& row : db.query(QStringLiteral("SELECT old_entity_id, entity_id FROM map_entity_redirects")))
                map.insert(row.text(QStringLiteral("old_entity_id")), row.text(QStringLiteral("entity_id")));
            return map;
        }));
    }
    // A local copy is awaited, so nothing after the wait reads a member of this object.
    const auto redirects = m_redirects;
    const QHash<QString, QString> map = co_await redirects.get();
    QString current = entityId;
    QSet<QString> visited;
    while (map.contains(current)) {
        // Stops on a loop in the data, which would otherwise spin forever. With a to b and b to a,
        // starting from a visits a and b, returns to a and yields a.
        if (visited.contains(current))
            break;
        visited.insert(current);
        current = map.value(current);
    }
    co_return current;
}

// Groups the related ids by type, as pairs in a list so that the types keep the query's order.
// Rows (parent, x), (parent, y), (spouse, z) give parent with x and y, then spouse with z.
// Repeated rows are kept as they are.
SqliteHistoricalMapQueryRepository::Relationships SqliteHistoricalMapQueryRepository::relationshipsIn(sql::Database& db,
                                                                                                 const QString& entityId)
{
    Relationships out;
    for (const auto& row : db.query(QStringLiteral("SELECT relationship_type, related_entity_id FROM "
                                                   "map_entity_relationships WHERE entity_id = ? ORDER BY "
                                                   "relationship_type, sort_order, related_entity_id"),
                                    {entityId})) {
        const QString type = row.text(QStringLiteral("relationship_type"));
        const QString related = row.text(QStringLiteral("related_entity_id"));
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == type; });
        if (it == out.end())
            out.emplace_back(type, QStringList{related});
        else
            it->second << related;
    }
    return out;
}

QCoro::Task<SqliteHistoricalMapQueryRepository::Relationships>
SqliteHistoricalMapQueryRepository::relationshipsFor(QString entityId)
{
    // The id is captured by value because the job runs on the connection's worker; the static
    // helper lets it run without the repository object.
    co_return co_await m_connection->run([entityId](sql::Database& db) { return relationshipsIn(db, entityId); });
}

QCoro::Task<std::vector<HistoricalTimelineItem>>
SqliteHistoricalMapQueryRepository::timelineItems(std::optional<QString> contextEntityId, QSet<QString> forcedEntityIds,
                                                  int firstYear, int personLimit, int lastYear)
{
    // The query object may go (new map content) while this waits: keep the connection only.
    const MapsConnection connection = m_connection;
    // Every resolution starts here (tasks run eagerly) and all share the one redirect load.
    std::vector<QCoro::Task<QString>> resolutions;
    for (const auto& id : forcedEntityIds)
        resolutions.push_back(resolveEntityId(id));
    // Ids are compared after resolution, since two old ids may redirect to the same entity.
    QStringList forced;
    QSet<QString> seen;
    for (auto& r : resolutions)
        appendNewTimelineIds(forced, seen, {co_await std::move(r)});
    std::optional<QString> context;
    if (contextEntityId)
        context = co_await resolveEntityId(*contextEntityId);
    co_return co_await connection->run([forced, seen, context, firstYear, personLimit, lastYear](sql::Database& db) {
        auto items = eventAndPeriodTimelineItems(db, forced, firstYear, true, lastYear);
        // People around the context join the forced ids here, so they are marked as forced too and
        // are not cut by personLimit. The event query above receives the forced ids alone. The
        // lists are copied because the captured ones are const inside the lambda.
        QStringList personIds = forced;
        QSet<QString> personSeen = seen;
        appendNewTimelineIds(personIds, personSeen, timelineContextEntityIds(db, context));
        auto people = personTimelineItems(db, personIds, firstYear, personLimit, lastYear);
        items.insert(items.end(), std::make_move_iterator(people.begin()), std::make_move_iterator(people.end()));
        // Merges the two results into one order. Being stable, the sort leaves items that compare
        // equal in the order their query gave, where forced events come first.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return compareTimelineItems(a, b) < 0; });
        return items;
    });
}

} // namespace zyv
