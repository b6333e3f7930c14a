// The detail card's reads over a small maps database: redirects, a person's profile and its place
// facts, references grouped by event, family and participation rows, related entities both ways,
// location claims and rows that break the value forms.
#include "core/maps/maps_schema.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "platform/records/record_error.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Fills an empty database with the rows that most tests of this class read. Several rows name ids
// that have no row in map_entities (nobody, vanished_event, lost_place, nowhere). They are there
// on purpose: the expected counts below hold only if the reads drop them, so adding such an entity
// changes several results.
void writeDetailFixture(sql::Database& db)
{
    // The tables have to exist before the first insert, so the schema is created ahead of the
    // transaction that writes the rows.
    maps_schema::create(db, {false, false});
    db.transaction([&] {
        const auto exec = [&](const char* sql) { db.exec(QString::fromUtf8(sql)); };
        // Only the two events carry years, and the order of event rows is checked through them.
        // The label of blank_place is two spaces, so it is present in the column but has nothing
        // to show.
        exec("INSERT INTO map_entities(entity_id, entity_type, label, start_year, end_year, representative_year, "
             "date_label) VALUES "
             "('david', 'person', 'David', NULL, NULL, NULL, NULL), ('jesse', 'person', 'Jesse', NULL, NULL, NULL, NULL), "
             "('solomon', 'person', 'Solomon', NULL, NULL, NULL, NULL), "
             "('bathsheba', 'person', 'Bathsheba', NULL, NULL, NULL, NULL), "
             "('loner', 'person', 'Loner', NULL, NULL, NULL, NULL), "
             "('goliath_fight', 'event', 'David and Goliath', -1025, -1025, -1025, 'c. 1025 BC'), "
             "('takes_jerusalem', 'event', 'David takes Jerusalem', -1003, -1003, -1003, 'c. 1003 BC'), "
             "('bethlehem', 'place', 'Bethlehem', NULL, NULL, NULL, NULL), "
             "('jerusalem', 'place', 'Jerusalem', NULL, NULL, NULL, NULL), "
             "('blank_place', 'place', '  ', NULL, NULL, NULL, NULL), "
             "('judah', 'region', 'Judah', NULL, NULL, NULL, NULL), "
             "('kings_highway', 'route', 'King''s Highway', NULL, NULL, NULL, NULL), "
             "('hub', 'place', 'Hub', NULL, NULL, NULL, NULL)");
        // One old id for each kind of entity that redirectedIds compares: a person, an event and a
        // place.
        exec("INSERT INTO map_entity_redirects(old_entity_id, entity_id) VALUES ('david_old', 'david'), "
             "('goliath_old', 'goliath_fight'), ('zion', 'jerusalem')");
        // The years are written as an integer, a text and a real on purpose, because each must
        // come back as an int. -970.7 tells truncation from rounding down: truncation gives -970,
        // rounding down would give -971.
        exec("INSERT INTO map_person_details(entity_id, gender, birth_year_start, birth_year_end, birth_date_label, "
             "birth_approximate, death_year_start, death_year_end, profile_summary) VALUES "
             "('david', 'male', -1040, '-1039', 'c. 1040 BC', 1, -970.7, NULL, 'The king after God''s heart.')");
        exec("INSERT INTO map_viewpoints(viewpoint_id, label) VALUES ('ussher', 'Ussher''s chronology')");
        // David's seven place claims exercise the place facts. c_birth2 has blanks around its id
        // and matches c_birth1 only once trimmed. c_bad is not JSON, c_blank has an id of blanks,
        // c_nowhere names no entity and c_unlabelled names a place without a visible label. The
        // two location claims of Jerusalem hold an array and an object with values of mixed types.
        exec("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, viewpoint_id, text_value, structured_value, "
             "display_label, is_default, sort_order) VALUES "
             "('c_desc', 'david', 'description', NULL, 'Beloved', NULL, 'H1732', 1, 1), "
             "('c_alt_date', 'david', 'birth_date', 'ussher', '1085 BC', NULL, NULL, 0, 0), "
             "('c_birth1', 'david', 'birth_place', NULL, NULL, '{\"placeEntityId\":\"bethlehem\"}', NULL, 1, 2), "
             "('c_birth2', 'david', 'birth_place', NULL, NULL, '{\"placeEntityId\":\" bethlehem \"}', NULL, 1, 3), "
             "('c_death', 'david', 'death_place', NULL, NULL, '{\"placeEntityId\":\"bethlehem\"}', NULL, 1, 4), "
             "('c_bad', 'david', 'birth_place', NULL, NULL, 'not json', NULL, 1, 5), "
             "('c_blank', 'david', 'birth_place', NULL, NULL, '{\"placeEntityId\":\"  \"}', NULL, 1, 6), "
             "('c_nowhere', 'david', 'birth_place', NULL, NULL, '{\"placeEntityId\":\"nowhere\"}', NULL, 1, 7), "
             "('c_unlabelled', 'david', 'death_place', NULL, NULL, '{\"placeEntityId\":\"blank_place\"}', NULL, 1, 8), "
             "('c_loc_array', 'jerusalem', 'location', NULL, 'Near the gate', '[1, 2]', 'Gate', 1, 0), "
             "('c_loc_object', 'jerusalem', 'location', NULL, 'Old City', "
             "'{\"placeEntityId\":\"jerusalem\",\"latitude\":\"31.7\",\"longitude\":35.2,\"radiusMeters\":\"wide\",\"precision\":3}', "
             "NULL, 0, 1)");
        // David's rows for the two real events share sort_order 0, and the later event is written
        // first. Neither the sort order nor the order of writing can therefore give the time order
        // the profile test expects.
        exec("INSERT INTO map_event_participants(event_id, person_entity_id, role, sort_order) VALUES "
             "('takes_jerusalem', 'david', 'king', 0), ('goliath_fight', 'david', 'shepherd', 0), "
             "('goliath_fight', 'jesse', 'participant', 1), ('goliath_fight', 'nobody', 'ghost', 2), "
             "('vanished_event', 'david', 'king', 3)");
        // The type says what the object is to the subject: the first row makes David the father of
        // Solomon. Solomon's row has sort_order 0 and Bathsheba's 1, so sorting by that column
        // alone would not give the order familyRowsSubjectFirst expects.
        exec("INSERT INTO map_person_relationships(subject_person_id, object_person_id, relationship_type, sort_order) "
             "VALUES ('solomon', 'david', 'father', 0), ('david', 'jesse', 'father', 0), "
             "('david', 'bathsheba', 'partner', 1), ('david', 'nobody', 'sibling', 2)");
        // d2 and g1 have different ids but cite the same verse, which is what lets the grouping
        // test see a reference of David's give way to the event's. l1 has no display reference, to
        // show that a null there is accepted.
        exec("INSERT INTO map_entity_references(reference_id, entity_id, book_code, chapter, verse, display_reference, "
             "app_link, reference_kind, sort_order) VALUES "
             "('d1', 'david', '1SA', 16, 13, '1 Sam 16:13', 'zyv://verse/1SA/16/13', 'evidence', 0), "
             "('d2', 'david', '1SA', 17, 49, '1 Sam 17:49', 'zyv://verse/1SA/17/49', 'occurrence', 1), "
             "('g1', 'goliath_fight', '1SA', 17, 49, '1 Sam 17:49', 'zyv://verse/1SA/17/49', NULL, 0), "
             "('g2', 'goliath_fight', '1SA', 17, 50, '1 Sam 17:50', 'zyv://verse/1SA/17/50', NULL, 1), "
             "('t1', 'takes_jerusalem', '2SA', 5, 7, '2 Sam 5:7', 'zyv://verse/2SA/5/7', NULL, 0), "
             "('l1', 'loner', 'GEN', 1, 1, NULL, 'zyv://verse/GEN/1/1', NULL, 0)");
        // Bethlehem has sort_order 2 and Judah 0, yet the place is expected ahead of the region,
        // so the entity type must count before the sort order. The row of kings_highway is the
        // only one here that has Jerusalem on the related side.
        exec("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, sort_order) VALUES "
             "('jerusalem', 'judah', 'region', 0), ('kings_highway', 'jerusalem', 'place', 1), "
             "('jerusalem', 'bethlehem', 'near', 2), ('jerusalem', 'takes_jerusalem', 'event', 0), "
             "('jerusalem', 'lost_place', 'near', 3)");
        // Eighteen rows to the same place exceed the limit of 16 used in the test. They differ
        // only in sort_order, and the expected 16 results mean that repeated links to one entity
        // are not merged.
        for (int i = 0; i < 18; ++i)
            db.exec(QStringLiteral("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, "
                                   "sort_order) VALUES ('hub', ?, 'near', ?)"),
                    {QStringLiteral("bethlehem"), i});
        // The nineteenth row of the hub, and its only region. With places ranked first, the limit
        // is used up before this row is reached.
        db.exec(QStringLiteral("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type) "
                               "VALUES ('hub', 'judah', 'region')"));
    });
}

// Packs type, id and direction into one string per row, so that a single list comparison checks
// all three and the order as well. An inbound row ends in "<": the road that points at Jerusalem
// becomes "route:kings_highway<".
QStringList relatedIds(const std::vector<HistoricalRelatedEntity>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.relatedEntityType + QLatin1Char(':') + r.entityId + (r.outbound ? QString() : QStringLiteral("<"));
    return out;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
QStringList referenceIds(const std::vector<HistoricalEntityReference>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.referenceId;
    return out;
}

} // namespace

// Qt Test runs initTestCase before the other slots, and each slot with a _data partner once per
// row of it. The tests share one read-only repository and so do not depend on each other's order;
// brokenRowsFail writes database files of its own.
class TestMapDetailQueries : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first: the repository is let go before the
    // temporary directory is removed.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> m_queries;

    // Opens a database of the temporary directory for reading only. The file must already have
    // been written with its schema.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> open(const QString& name)
    {
        return std::make_shared<SqliteHistoricalMapQueryRepository>(std::make_shared<DbWorker>(
            sql::Database::open(m_dir.filePath(name), {sql::OpenMode::ReadOnly, false})));
    }

private slots:
    void initTestCase()
    {
        // The writing connection is a temporary that ends with this statement, so it is let go
        // before the next line opens the same file for reading.
        writeDetailFixture(*sql::Database::open(m_dir.filePath(QStringLiteral("maps.sqlite"))));
        m_queries = open(QStringLiteral("maps.sqlite"));
    }

    // An old id answers with the data of the entity it points to, in every query.
    void redirectedIds_data()
    {
        QTest::addColumn<QString>("oldId");
        QTest::addColumn<QString>("currentId");
        QTest::newRow("person") << "david_old" << "david";
        QTest::newRow("event") << "goliath_old" << "goliath_fight";
        QTest::newRow("place") << "zion" << "jerusalem";
    }
    void redirectedIds()
    {
        QFETCH(QString, oldId);
        QFETCH(QString, currentId);
        auto& q = *m_queries;
        // Reduces claims to their ids in the order returned; the comparison then covers both which
        // claims came back and how they are sorted.
        const auto claimIds = [](const std::vector<HistoricalEntityClaim>& cs) {
            QStringList out;
            for (const auto& c : cs)
                out << c.claimId;
            return out;
        };
        QCOMPARE(claimIds(runTask(q.claimsForEntity(oldId))), claimIds(runTask(q.claimsForEntity(currentId))));
        QCOMPARE(runTask(q.strongsForEntity(oldId)), runTask(q.strongsForEntity(currentId)));
        QCOMPARE(runTask(q.personProfileById(oldId)).has_value(), runTask(q.personProfileById(currentId)).has_value());
        const auto grouped = runTask(q.referencesForEntityGroupedByLinkedEvent(oldId));
        QCOMPARE(referenceIds(grouped.references),
                 referenceIds(runTask(q.referencesForEntityGroupedByLinkedEvent(currentId)).references));
        // These three reads are compared by row count. The counts are not trivially zero: David
        // has three family rows, and the fight has two participants.
        QCOMPARE(runTask(q.relationshipsForPerson(oldId)).size(), runTask(q.relationshipsForPerson(currentId)).size());
        QCOMPARE(runTask(q.eventsForPerson(oldId)).size(), runTask(q.eventsForPerson(currentId)).size());
        QCOMPARE(runTask(q.participantsForEvent(oldId)).size(), runTask(q.participantsForEvent(currentId)).size());
        QCOMPARE(relatedIds(runTask(q.relatedEntitiesFor(oldId, {}, 16))),
                 relatedIds(runTask(q.relatedEntitiesFor(currentId, {}, 16))));
        // The fixture gives every kind something to read, so that equal answers are not both empty.
        const bool person = currentId == QLatin1String("david");
        // The fight has no claims in the fixture, so it is the one entity excused from having
        // some.
        QVERIFY(!runTask(q.claimsForEntity(oldId)).empty() || currentId == QLatin1String("goliath_fight"));
        QCOMPARE(runTask(q.personProfileById(oldId)).has_value(), person);
        // Jerusalem has neither references nor participation rows, so both lists may be empty for
        // it. David has event groups and a reference of his own, and the fight has references.
        QVERIFY(!grouped.references.empty() || !grouped.eventGroups.empty() || currentId == QLatin1String("jerusalem"));
    }

    // The profile draws on several tables at once: the entity row, the detail row, the claims that
    // name places, participation and family rows. David is the one person in the fixture with rows
    // in all of them.
    void profileOfAPerson()
    {
        const auto profile = runTask(m_queries->personProfileById(QStringLiteral("david")));
        QVERIFY(profile);
        QCOMPARE(profile->person.label, QStringLiteral("David"));
        // Life facts are optional and must be checked before they are read; they are present here
        // because David has a row in map_person_details.
        QVERIFY(profile->lifeFacts);
        const auto& facts = *profile->lifeFacts;
        QCOMPARE(facts.gender, std::optional<QString>(QStringLiteral("male")));
        QCOMPARE(facts.birthYearStart, std::optional<int>(-1040));
        QCOMPARE(facts.birthYearEnd, std::optional<int>(-1039));   // a text parsed
        QCOMPARE(facts.deathYearStart, std::optional<int>(-970));  // a real truncated toward zero
        QCOMPARE(facts.deathYearEnd, std::nullopt);
        QVERIFY(facts.birthApproximate);
        // The fixture does not set this flag for David, and an unset flag is expected to read as
        // false.
        QVERIFY(!facts.deathApproximate);
        // Two birth place claims on one place give one fact, a death place on it another; malformed,
        // blank, unknown and unlabelled places give none.
        QCOMPARE(profile->placeFacts.size(), size_t(2));
        // Both birth claims name Bethlehem, one of them with blanks around the id, and the fact
        // carries the trimmed id. Kind and place together tell facts apart, so the death claim on
        // the same place stays.
        QCOMPARE(profile->placeFacts[0].kind, QStringLiteral("birth_place"));
        QCOMPARE(profile->placeFacts[0].placeEntityId, QStringLiteral("bethlehem"));
        QCOMPARE(profile->placeFacts[0].placeLabel, QStringLiteral("Bethlehem"));
        QCOMPARE(profile->placeFacts[1].kind, QStringLiteral("death_place"));
        // Participation in time order; the row of a missing event is not returned.
        QCOMPARE(profile->events.size(), size_t(2));
        // Both rows have sort_order 0, so the years decide: -1025 comes before -1003.
        QCOMPARE(profile->events[0].eventId, QStringLiteral("goliath_fight"));
        QCOMPARE(profile->events[0].eventDateLabel, std::optional<QString>(QStringLiteral("c. 1025 BC")));
        QCOMPARE(profile->events[1].eventId, QStringLiteral("takes_jerusalem"));
        // Four family rows mention David; the one to nobody is dropped. The remaining three
        // include Solomon's, where David is the object.
        QCOMPARE(profile->relationships.size(), size_t(3));
    }

    // Separates two cases. A person without a detail row still has a profile, only with no life
    // facts, while an id of another kind or an unknown id gives no profile at all.
    void profileWithoutDetailsOrOfAnotherKind()
    {
        const auto jesse = runTask(m_queries->personProfileById(QStringLiteral("jesse")));
        QVERIFY(jesse);
        QVERIFY(!jesse->lifeFacts);
        QVERIFY(jesse->placeFacts.empty());
        QVERIFY(!runTask(m_queries->personProfileById(QStringLiteral("goliath_fight"))));
        QVERIFY(!runTask(m_queries->personProfileById(QStringLiteral("no_such_id"))));
    }

    // Participation rows lead from the person to the events. Each event becomes a group with its
    // own references, in time order, and the person's own references follow without those an event
    // already shows.
    void referencesGroupedByEvent()
    {
        const auto grouped = runTask(m_queries->referencesForEntityGroupedByLinkedEvent(QStringLiteral("david")));
        QCOMPARE(grouped.eventGroups.size(), size_t(2));
        const auto& fight = grouped.eventGroups[0];
        QCOMPARE(fight.eventId, QStringLiteral("goliath_fight"));
        QCOMPARE(fight.eventLabel, QStringLiteral("David and Goliath"));
        // The role belongs to David's participation row, while the label and date come from the
        // event, so one group joins data of two tables.
        QCOMPARE(fight.role, std::optional<QString>(QStringLiteral("shepherd")));
        QCOMPARE(fight.dateLabel, std::optional<QString>(QStringLiteral("c. 1025 BC")));
        QCOMPARE(referenceIds(fight.references), (QStringList{"g1", "g2"}));
        // The second group is the later event, with the single reference stored for it.
        QCOMPARE(referenceIds(grouped.eventGroups[1].references), QStringList{"t1"});
        // 1 Sam 17:49 is the fight's: it is not listed again among David's own.
        QCOMPARE(referenceIds(grouped.references), QStringList{"d1"});
        QCOMPARE(grouped.references[0].chapter, 16);
        QCOMPARE(grouped.references[0].referenceKind, std::optional<QString>(QStringLiteral("evidence")));

        // Without events nothing is taken out of the person's own list. The missing display
        // reference comes back as no value, not as a text made up from book, chapter and verse.
        const auto loner = runTask(m_queries->referencesForEntityGroupedByLinkedEvent(QStringLiteral("loner")));
        QVERIFY(loner.eventGroups.empty());
        QCOMPARE(referenceIds(loner.references), QStringList{"l1"});
        QCOMPARE(loner.references[0].displayReference, std::nullopt);
    }

    // Reads the rows in which the person stands on either side, those with the person as subject
    // first. Within David's own rows the sort order decides: Jesse has 0, Bathsheba 1.
    void familyRowsSubjectFirst()
    {
        const auto rows = runTask(m_queries->relationshipsForPerson(QStringLiteral("david")));
        QStringList seen;
        for (const auto& r : rows)
            seen << r.subjectPersonId + QLatin1Char(' ') + r.relationshipType + QLatin1Char(' ') + r.objectPersonId;
        // The row to a person missing from the entities is not returned.
        QCOMPARE(seen, (QStringList{"david father jesse", "david partner bathsheba", "solomon father david"}));
        // Labels are filled in for both ends of a row from the entities, since the relationship
        // table is written with ids only.
        QCOMPARE(rows[0].objectLabel, std::optional<QString>(QStringLiteral("Jesse")));
        QCOMPARE(rows[2].subjectLabel, std::optional<QString>(QStringLiteral("Solomon")));
    }

    // The rows follow the stored sort order, David with 0 and Jesse with 1. Each row also carries
    // the event's year, so a reader needs no second query for it.
    void participantsOfAnEvent()
    {
        const auto rows = runTask(m_queries->participantsForEvent(QStringLiteral("goliath_fight")));
        QCOMPARE(rows.size(), size_t(2));   // the missing person's row is not returned
        QCOMPARE(rows[0].personEntityId, QStringLiteral("david"));
        QCOMPARE(rows[0].personLabel, std::optional<QString>(QStringLiteral("David")));
        QCOMPARE(rows[1].role, std::optional<QString>(QStringLiteral("participant")));
        QCOMPARE(rows[1].eventStartYear, std::optional<int>(-1025));
    }

    void relatedEntitiesBothWays()
    {
        // Five rows touch Jerusalem. The filter removes the event and lost_place has no entity,
        // which leaves three.
        const auto rows = runTask(m_queries->relatedEntitiesFor(
            QStringLiteral("jerusalem"), {QStringLiteral("place"), QStringLiteral("region"), QStringLiteral("route")}, 16));
        // Places first; the route reaches Jerusalem from its side; the event is filtered out and
        // the missing place does not appear.
        QCOMPARE(relatedIds(rows), (QStringList{"place:bethlehem", "region:judah", "route:kings_highway<"}));
        // The stored type is returned unchanged for an inbound row. It is seen from the route's
        // side, so it says "place" although the related entity is a route.
        QCOMPARE(rows[2].relationshipType, QStringLiteral("place"));
        QCOMPARE(relatedIds(runTask(m_queries->relatedEntitiesFor(QStringLiteral("jerusalem"), {QStringLiteral("event")}, 16))),
                 QStringList{"event:takes_jerusalem"});
        // An empty type list does not filter everything out: the hub still fills the limit.
        const auto hub = runTask(m_queries->relatedEntitiesFor(QStringLiteral("hub"), {}, 16));
        QCOMPARE(hub.size(), size_t(16));
        // all_of also holds for an empty list, so this check depends on the size check before it.
        QVERIFY(std::all_of(hub.begin(), hub.end(), [](const auto& r) { return r.relatedEntityType == "place"; }));
    }

    // A location claim is usable even if its structured value is not. Each field is read on its
    // own, and one of the wrong form is left out without losing the others or the claim.
    void locationClaims()
    {
        const auto claims = runTask(m_queries->claimsForEntity(QStringLiteral("jerusalem")));
        QCOMPARE(claims.size(), size_t(2));
        QCOMPARE(claims[0].claimId, QStringLiteral("c_loc_array"));   // default claims first
        // The structured value is valid JSON but an array, so there are no named fields to read.
        // The claim's text is still there and is preferred to its display label, "Gate".
        const auto array = claims[0].locationClaim();
        QVERIFY(array);
        QCOMPARE(array->displayLabel, std::optional<QString>(QStringLiteral("Near the gate")));
        QVERIFY(!array->placeEntityId && !array->latitude && !array->precision);
        // The latitude is stored as the text "31.7" and the longitude as a number; both are
        // accepted as coordinates.
        const auto object = claims[1].locationClaim();
        QVERIFY(object);
        QCOMPARE(object->placeEntityId, std::optional<QString>(QStringLiteral("jerusalem")));
        QCOMPARE(object->latitude, std::optional<double>(31.7));
        QCOMPARE(object->longitude, std::optional<double>(35.2));
        QCOMPARE(object->radiusMeters, std::nullopt);   // a text that is no number
        QCOMPARE(object->precision, std::nullopt);      // a number where a text belongs
        QCOMPARE(object->displayLabel, std::optional<QString>(QStringLiteral("Old City")));
        const auto david = runTask(m_queries->claimsForEntity(QStringLiteral("david")));
        // None of David's claims has the location type, so whichever comes first must give no
        // location, even though some of them name a place in their structured value.
        QVERIFY(!david.front().locationClaim());
        // The claim stores only the id ussher; the label comes from map_viewpoints. The doubled
        // quote in the fixture's SQL is one apostrophe in the stored text.
        const auto alt = std::find_if(david.begin(), david.end(), [](const auto& c) { return c.claimId == "c_alt_date"; });
        QCOMPARE(alt->viewpointLabel, std::optional<QString>(QStringLiteral("Ussher's chronology")));
    }

    // A required text that is null or not text fails the whole read, naming the column.
    void brokenRowsFail_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("column");
        QTest::newRow("null claim type") << "INSERT INTO map_entity_claims(claim_id, entity_id, claim_type) "
                                            "VALUES ('c1', 'x', NULL)"
                                         << "claim_type";
        // The claim type is valid in this row, so the id is the only value that can cause the
        // error.
        QTest::newRow("a number as claim id") << "INSERT INTO map_entity_claims(claim_id, entity_id, claim_type) "
                                                 "VALUES (7, 'x', 'description')"
                                              << "claim_id";
    }
    void brokenRowsFail()
    {
        QFETCH(QString, insert);
        QFETCH(QString, column);
        // Each data row gets its own file, named after its tag: "null claim type" becomes
        // broken_null_claim_type.sqlite. The rows therefore cannot see each other's tables.
        const QString name = QStringLiteral("broken_%1.sqlite").arg(QTest::currentDataTag()).replace(' ', '_');
        {
            auto db = sql::Database::open(m_dir.filePath(name));
            maps_schema::create(*db, {false, false});
            // The schema forbids a null type; an older or hand-made database may not.
            db->exec(QStringLiteral("DROP TABLE map_entity_claims"));
            // claim_id has no declared type here. SQLite would turn the number 7 into the text '7'
            // in a TEXT column, and the row would no longer be broken.
            db->exec(QStringLiteral("CREATE TABLE map_entity_claims (claim_id, entity_id TEXT, claim_type TEXT, "
                                    "viewpoint_id TEXT, text_value TEXT, structured_value TEXT, display_label TEXT, "
                                    "confidence TEXT, is_default INTEGER, sort_order INTEGER, source_id TEXT, "
                                    "provenance_id TEXT, note TEXT)"));
            db->exec(insert);
        }
        // The block above has ended, so the writing connection is let go before the file is opened
        // again for reading.
        auto queries = open(name);
        try {
            runTask(queries->claimsForEntity(QStringLiteral("x")));
            QFAIL("the read should fail");
        } catch (const RecordError& e) {
            // The column tells the expected failure from a RecordError raised by some other value
            // of the row.
            QCOMPARE(e.column(), column);
        }
    }
};

ZYV_QTEST_GUILESS_MAIN(TestMapDetailQueries)
#include "tst_map_detail_queries.moc"
