// The detail card's reads: claims, Strong's keys, a person's profile, references grouped by the
// events they come through, family rows, event participation and related entities.
#include "core/maps/sqlite_historical_map_query_repository.h"

#include "platform/json/json.h"
#include "platform/records/row_fields.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zyv {

// Base answer for a repository that does not override this read: an empty list instead of an
// error, so a caller can await it without first asking what kind of repository it holds. The id
// parameter is unnamed because nothing here reads it.
QCoro::Task<std::vector<HistoricalEntityClaim>> HistoricalMapQueryRepository::claimsForEntity(QString)
{
    co_return {};
}

QCoro::Task<QStringList> HistoricalMapQueryRepository::strongsForEntity(QString)
{
    co_return {};
}

// No profile is also what the SQLite repository answers for an id that belongs to no person, so
// callers have one "nothing to show" case to handle.
QCoro::Task<std::optional<HistoricalPersonProfile>> HistoricalMapQueryRepository::personProfileById(QString)
{
    co_return std::nullopt;
}

// The default-built result has no event groups and no references of its own, so a caller can walk
// both lists without a null test.
QCoro::Task<HistoricalGroupedEntityReferences> HistoricalMapQueryRepository::referencesForEntityGroupedByLinkedEvent(QString)
{
    co_return {};
}

QCoro::Task<std::vector<HistoricalPersonRelationship>> HistoricalMapQueryRepository::relationshipsForPerson(QString)
{
    co_return {};
}

QCoro::Task<std::vector<HistoricalEventParticipant>> HistoricalMapQueryRepository::eventsForPerson(QString)
{
    co_return {};
}

QCoro::Task<std::vector<HistoricalEventParticipant>> HistoricalMapQueryRepository::participantsForEvent(QString)
{
    co_return {};
}

QCoro::Task<std::vector<HistoricalRelatedEntity>> HistoricalMapQueryRepository::relatedEntitiesFor(QString, QStringList,
                                                                                                 int)
{
    co_return {};
}

namespace {

// Runs one query and turns its rows into records, keeping the order of the SQL. T needs a static
// fromMap taking a row. Nothing is caught here: when fromMap throws on a row, the whole list is
// lost, not just that row.
template <typename T>
std::vector<T> detailRowsAs(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params)
{
    std::vector<T> out;
    for (const auto& row : db.query(sql, params))
        out.push_back(T::fromMap(row));
    return out;
}

// Shared by claimsForEntity and personProfileById. The LEFT JOIN keeps claims that have no
// viewpoint; their viewpoint_label is simply null. Default claims come first, and claim_id settles
// ties. The order matters beyond display, since personPlaceFactsIn lists places in the order it
// meets the claims.
std::vector<HistoricalEntityClaim> detailClaimsIn(sql::Database& db, const QString& id)
{
    return detailRowsAs<HistoricalEntityClaim>(db,
                                         QStringLiteral("SELECT c.*, v.label AS viewpoint_label\n"
                                                        "FROM map_entity_claims c\n"
                                                        "LEFT JOIN map_viewpoints v ON v.viewpoint_id = c.viewpoint_id\n"
                                                        "WHERE c.entity_id = ?\n"
                                                        "ORDER BY c.is_default DESC, c.claim_type, c.sort_order, c.claim_id"),
                                         {id});
}

// Common start of the two participant queries; each caller appends its own WHERE and ORDER BY, so
// the final newline must stay to keep the last join apart from "WHERE". The aliases are the column
// names HistoricalEventParticipant::fromMap reads. Both joins are inner: a row whose event or
// person is not in map_entities is left out.
const QString kDetailParticipantHead = QStringLiteral(
    "SELECT ep.*, e.label AS event_label, e.date_label AS event_date_label,\n"
    "e.start_year AS event_start_year, e.end_year AS event_end_year,\n"
    "p.label AS person_label\n"
    "FROM map_event_participants ep\n"
    "JOIN map_entities e ON e.entity_id = ep.event_id\n"
    "JOIN map_entities p ON p.entity_id = ep.person_entity_id\n");

// Events of one person in time order. SQLite sorts nulls first, so events without a representative
// year lead the list.
std::vector<HistoricalEventParticipant> detailEventsIn(sql::Database& db, const QString& id)
{
    return detailRowsAs<HistoricalEventParticipant>(
        db, kDetailParticipantHead + QStringLiteral("WHERE ep.person_entity_id = ?\n"
                                              "ORDER BY e.representative_year, e.start_year, ep.sort_order, e.label"),
        {id});
}

// Finds the rows that name the person at either end. The id is bound three times because the text
// holds three placeholders: two in the WHERE and one in the CASE that puts rows with the person as
// subject first. For id "a", the row (a, x, b) sorts under 0 and (c, x, a) under 1.
std::vector<HistoricalPersonRelationship> personRelationshipsIn(sql::Database& db, const QString& id)
{
    return detailRowsAs<HistoricalPersonRelationship>(
        db,
        QStringLiteral("SELECT pr.*, s.label AS subject_label, o.label AS object_label\n"
                       "FROM map_person_relationships pr\n"
                       "JOIN map_entities s ON s.entity_id = pr.subject_person_id\n"
                       "JOIN map_entities o ON o.entity_id = pr.object_person_id\n"
                       "WHERE pr.subject_person_id = ? OR pr.object_person_id = ?\n"
                       "ORDER BY\n"
                       "CASE WHEN pr.subject_person_id = ? THEN 0 ELSE 1 END,\n"
                       "pr.sort_order,\n"
                       "pr.relationship_type,\n"
                       "o.label,\n"
                       "s.label"),
        {id, id, id});
}

// Works in two passes: first the references that come through the person's events, one group for
// each event, then the entity's own references minus the links already seen in a group. The second
// pass depends on the links gathered by the first, so the order cannot be swapped.
HistoricalGroupedEntityReferences detailGroupedReferencesIn(sql::Database& db, const QString& id)
{
    struct MutableGroup {
        QString eventId;
        QString eventLabel;
        std::optional<QString> role;
        std::optional<QString> dateLabel;
        std::vector<HistoricalEntityReference> references;
    };
    // The vector keeps the groups in the order the query first meets them, which a QHash would
    // not. The hash holds positions, not pointers, because push_back may move the groups in
    // memory.
    std::vector<MutableGroup> groups;
    QHash<QString, size_t> groupIndex;
    QSet<QString> groupedLinks;
    constexpr const char* kRecord = "map event reference";
    // The inner join to the references means an event without any gives no row and so no group.
    // Here r.* supplies entity_id, so the references built from these rows carry the event's id,
    // not the person's. Sorting by event first and r.sort_order after it gives both the group
    // order and the order inside a group.
    for (const auto& row : db.query(QStringLiteral("SELECT ep.event_id, ep.role, e.label AS event_label, e.date_label,\n"
                                                   "r.*\n"
                                                   "FROM map_event_participants ep\n"
                                                   "JOIN map_entities e ON e.entity_id = ep.event_id\n"
                                                   "JOIN map_entity_references r ON r.entity_id = ep.event_id\n"
                                                   "WHERE ep.person_entity_id = ?\n"
                                                   "ORDER BY e.representative_year, e.start_year, ep.sort_order,\n"
                                                   "r.sort_order, r.reference_id"),
                                    {id})) {
        const QString eventId = rowfields::requireText(row, "event_id", kRecord);
        auto it = groupIndex.constFind(eventId);
        // The first row of an event opens its group and supplies the label, role and date; later
        // rows only add references. The push must come before the insert, since size() - 1 is the
        // new group's position. Resetting the iterator lets the code below use it in both cases.
        if (it == groupIndex.constEnd()) {
            MutableGroup g;
            g.eventId = eventId;
            g.eventLabel = rowfields::requireText(row, "event_label", kRecord);
            g.role = rowfields::optionalText(row, "role", kRecord);
            g.dateLabel = rowfields::optionalText(row, "date_label", kRecord);
            groups.push_back(std::move(g));
            it = groupIndex.insert(eventId, groups.size() - 1);
        }
        auto reference = HistoricalEntityReference::fromMap(row);
        // Record the link before the move on the next line, which may leave appLink empty.
        groupedLinks.insert(reference.appLink);
        groups[*it].references.push_back(std::move(reference));
    }
    HistoricalGroupedEntityReferences out;
    for (auto& reference :
         detailRowsAs<HistoricalEntityReference>(db,
                                           QStringLiteral("SELECT * FROM map_entity_references WHERE entity_id = ? "
                                                          "ORDER BY sort_order, reference_id"),
                                           {id})) {
        // If the groups hold link X and the entity itself lists X and Y, only Y stays here. The
        // set is not extended in this loop, so two own references with the same ungrouped link are
        // both kept.
        if (!groupedLinks.contains(reference.appLink))
            out.references.push_back(std::move(reference));
    }
    // The values are matched to HistoricalEventReferenceGroup by position, so a change in that
    // struct's member order must be repeated here.
    for (auto& g : groups)
        out.eventGroups.push_back({g.eventId, g.eventLabel, g.role, g.dateLabel, std::move(g.references)});
    return out;
}

} // namespace

// Takes claims already read, so the profile needs no second claim query. Gives one fact for each
// distinct pair of place and claim type whose place has a usable label; other claims are passed
// over silently.
std::vector<HistoricalPersonPlaceFact>
SqliteHistoricalMapQueryRepository::personPlaceFactsIn(sql::Database& db, const std::vector<HistoricalEntityClaim>& claims)
{
    // (place id, claim type) pairs in the order first met.
    std::vector<std::pair<QString, QString>> pairs;
    // Distinct ids for the lookup. A person born and dead in p1 gives two pairs but one id here,
    // and so one placeholder in the query.
    QStringList placeIds;
    for (const auto& claim : claims) {
        if (claim.claimType != QLatin1String("birth_place") && claim.claimType != QLatin1String("death_place"))
            continue;
        // A missing structured value is read as an empty object, which then drops out below for
        // want of a placeEntityId.
        const auto doc = jsonutil::tryParse(claim.structuredValue.value_or(QStringLiteral("{}")).toUtf8());
        if (!doc || !doc->is_object())
            continue;
        const auto place = jsonutil::optString(*doc, "placeEntityId");
        if (!place || place->trimmed().isEmpty())
            continue;
        // The id is trimmed before comparing, so " p1 " and "p1" with the same claim type count as
        // one pair.
        const std::pair<QString, QString> pair{place->trimmed(), claim.claimType};
        if (std::find(pairs.begin(), pairs.end(), pair) != pairs.end())
            continue;
        pairs.push_back(pair);
        if (!placeIds.contains(pair.first))
            placeIds << pair.first;
    }
    if (pairs.empty())
        return {};
    QHash<QString, QString> labels;
    // One placeholder is written for each id, so three ids give "?,?,?", and the ids themselves
    // are bound as values. The type filter means an id that names something other than a place
    // gets no label.
    for (const auto& row : db.query(QStringLiteral("SELECT entity_id, label FROM map_entities WHERE entity_type = 'place' "
                                                   "AND entity_id IN (")
                                        + QStringList(QList<QString>(placeIds.size(), QStringLiteral("?"))).join(QLatin1Char(','))
                                        + QLatin1Char(')'),
                                    std::vector<sql::Value>(placeIds.begin(), placeIds.end()))) {
        labels.insert(rowfields::requireText(row, "entity_id", "map place"), rowfields::requireText(row, "label", "map place"));
    }
    std::vector<HistoricalPersonPlaceFact> out;
    // Walk the pairs, not the hash, to keep the claim order. A place that was not found or has a
    // blank label yields no fact.
    for (const auto& [placeId, kind] : pairs) {
        const auto it = labels.constFind(placeId);
        if (it == labels.constEnd() || it->trimmed().isEmpty())
            continue;
        out.push_back({kind, placeId, *it});
    }
    return out;
}

QCoro::Task<std::vector<HistoricalEntityClaim>> SqliteHistoricalMapQueryRepository::claimsForEntity(QString entityId)
{
    // The query object may go while this waits (new content): keep the connection only.
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    // The lambda copies the id, so the read does not lean on this coroutine's locals. The other
    // reads below follow the same shape.
    co_return co_await connection->run([id](sql::Database& db) { return detailClaimsIn(db, id); });
}

QCoro::Task<QStringList> SqliteHistoricalMapQueryRepository::strongsForEntity(QString entityId)
{
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await strongsFor(id);
}

QCoro::Task<std::optional<HistoricalPersonProfile>> SqliteHistoricalMapQueryRepository::personProfileById(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    // Both an unknown id and an entity of another kind end here, before any detail query runs.
    const auto entity = co_await entityById(id);
    if (!entity || !std::holds_alternative<HistoricalPerson>(*entity))
        co_return std::nullopt;
    HistoricalPerson person = std::get<HistoricalPerson>(*entity);
    // All parts of the profile are read inside one run call, with one database handle passed from
    // helper to helper. The lambda does not capture this, so only static members, such as
    // personPlaceFactsIn, can be called in it.
    co_return co_await connection->run([id, person](sql::Database& db) -> std::optional<HistoricalPersonProfile> {
        HistoricalPersonProfile profile;
        profile.person = person;
        // A person without a details row still gets a profile; lifeFacts then stays unset.
        if (const auto row = db.queryOne(QStringLiteral("SELECT * FROM map_person_details WHERE entity_id = ? LIMIT 1"), {id}))
            profile.lifeFacts = HistoricalPersonLifeFacts::fromMap(*row);
        // The claims serve only to derive placeFacts; the profile does not carry them.
        const auto claims = detailClaimsIn(db, id);
        profile.events = detailEventsIn(db, id);
        profile.relationships = personRelationshipsIn(db, id);
        profile.references = detailGroupedReferencesIn(db, id);
        profile.placeFacts = personPlaceFactsIn(db, claims);
        return profile;
    });
}

QCoro::Task<HistoricalGroupedEntityReferences>
SqliteHistoricalMapQueryRepository::referencesForEntityGroupedByLinkedEvent(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    // The grouping matches on the person column of the participants table. For an entity that
    // takes part in no event the groups are empty and its own references all come back.
    co_return co_await connection->run([id](sql::Database& db) { return detailGroupedReferencesIn(db, id); });
}

QCoro::Task<std::vector<HistoricalPersonRelationship>>
SqliteHistoricalMapQueryRepository::relationshipsForPerson(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await connection->run([id](sql::Database& db) { return personRelationshipsIn(db, id); });
}

QCoro::Task<std::vector<HistoricalEventParticipant>> SqliteHistoricalMapQueryRepository::eventsForPerson(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await connection->run([id](sql::Database& db) { return detailEventsIn(db, id); });
}

QCoro::Task<std::vector<HistoricalEventParticipant>>
SqliteHistoricalMapQueryRepository::participantsForEvent(QString entityId)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await connection->run([id](sql::Database& db) {
        // The mirror of detailEventsIn: same columns, but filtered by event and ordered for a list
        // of people.
        return detailRowsAs<HistoricalEventParticipant>(
            db, kDetailParticipantHead + QStringLiteral("WHERE ep.event_id = ?\nORDER BY ep.sort_order, p.label"), {id});
    });
}

// Lists the entities at the other end of each relationship row that touches this one, whichever
// side it stands on. Two entities linked by a row in each direction therefore give two results,
// one outbound and one not.
QCoro::Task<std::vector<HistoricalRelatedEntity>>
SqliteHistoricalMapQueryRepository::relatedEntitiesFor(QString entityId, QStringList types, int limit)
{
    const MapsConnection connection = m_connection;
    const QString id = co_await resolveEntityId(entityId);
    co_return co_await connection->run([id, types, limit](sql::Database& db) {
        // The two halves must keep the same columns in the same order for UNION ALL. Wrapping them
        // in "related" lets one WHERE, ORDER BY and LIMIT cover both directions.
        static const QString head = QStringLiteral(
            "WITH related AS (\n"
            "SELECT r.related_entity_id AS entity_id,\ne.entity_type AS related_entity_type,\ne.label,\ne.summary,\n"
            "e.date_label,\ne.start_year,\ne.end_year,\ne.representative_year,\nr.relationship_type,\n1 AS outbound,\n"
            "r.sort_order\nFROM map_entity_relationships r\nJOIN map_entities e ON e.entity_id = r.related_entity_id\n"
            "WHERE r.entity_id = ?\nUNION ALL\n"
            "SELECT r.entity_id AS entity_id,\ne.entity_type AS related_entity_type,\ne.label,\ne.summary,\n"
            "e.date_label,\ne.start_year,\ne.end_year,\ne.representative_year,\nr.relationship_type,\n0 AS outbound,\n"
            "r.sort_order\nFROM map_entity_relationships r\nJOIN map_entities e ON e.entity_id = r.entity_id\n"
            "WHERE r.related_entity_id = ?\n)\nSELECT *\nFROM related");
        // An empty type list means every type, so no filter is written.
        QString filter;
        if (!types.isEmpty())
            filter = QStringLiteral("\nWHERE related_entity_type IN (")
                     + QStringList(QList<QString>(types.size(), QStringLiteral("?"))).join(QStringLiteral(", "))
                     + QLatin1Char(')');
        // Values must follow the order of the placeholders in the text: id for each half, then the
        // types, then the limit. Two types and a limit of 5 make five values: id, id, type, type,
        // 5.
        std::vector<sql::Value> params{id, id};
        params.insert(params.end(), types.begin(), types.end());
        params.emplace_back(limit);
        // The limit cuts after sorting by type, so a small one can be used up by the types that
        // sort first. In SQLite a negative limit means no limit.
        return detailRowsAs<HistoricalRelatedEntity>(
            db, head + filter + QStringLiteral("\nORDER BY related_entity_type, relationship_type, sort_order, label\nLIMIT ?"),
            params);
    });
}

} // namespace zyv
