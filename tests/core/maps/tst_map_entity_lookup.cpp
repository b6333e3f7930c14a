// One entity's record and timeline item: redirects, primary places, regions, people's life years,
// entities without timeline rows or years, and an unsupported type.
#include "core/maps/maps_schema.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "platform/errors/user_facing_error.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Writes the rows for all the lookups in one transaction. Relationships name several ids without
// an entity row, such as hebron, sinai and goshen, and the tests expect those ids back: the lists
// of a record are plain ids and do not require the entity to exist.
void writeLookupFixture(const QString& path)
{
    auto db = sql::Database::open(path);
    maps_schema::create(*db, {false, false});
    db->transaction([&] {
        const auto exec = [&](const char* sql, std::vector<sql::Value> params = {}) {
            db->exec(QString::fromLatin1(sql), params);
        };
        // No representative year is given, so the timeline test can see the start year take its
        // place.
        exec("INSERT INTO map_entities(entity_id, entity_type, label, summary, kind, latitude, longitude, map_x, map_y, "
             "start_year, end_year) VALUES ('jerusalem', 'place', 'Jerusalem', 'City of David', 'city', 31.78, 35.23, "
             "2500, 1200, -3000, 200)");
        // Zion is written first but has the higher sort order; the expected list starts with
        // Salem.
        exec("INSERT INTO map_entity_aliases(entity_id, alias, sort_order) VALUES ('jerusalem', 'Zion', 2), "
             "('jerusalem', 'Salem', 1)");
        exec("INSERT INTO map_entity_strongs(entity_id, strongs_key, sort_order) VALUES ('jerusalem', 'H3389', 0)");
        exec("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, sort_order) VALUES "
             "('jerusalem', 'judah', 'region', 0), ('jerusalem', 'monarchy', 'period', 0)");
        // The same record id appears under two record types. Only the sources filed under "place"
        // belong to Jerusalem's record, so src_other must not show up in it.
        exec("INSERT INTO map_record_sources(record_id, record_type, source_id) VALUES ('jerusalem', 'place', 'src_b'), "
             "('jerusalem', 'place', 'src_a'), ('jerusalem', 'region', 'src_other')");
        exec("INSERT INTO map_record_provenance(record_id, record_type, provenance_id) VALUES "
             "('jerusalem', 'place', 'prov_1')");
        exec("INSERT INTO map_entity_links(link_id, source_entity_id, target_app_link, sort_order) VALUES "
             "('l2', 'jerusalem', 'zyv://maps/person/david', 1), ('l1', 'jerusalem', 'zyv://verse/2SA/5/7', 0)");
        exec("INSERT INTO map_entities(entity_id, entity_type, label, geometry_id) VALUES "
             "('judah', 'region', 'Judah', 'geo_judah')");
        exec("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('david', 'person', 'David')");
        // Birth and death are each a span of years. The spans are wider than one year so that the
        // timeline test can tell which end of each is used.
        exec("INSERT INTO map_person_details(entity_id, birth_year_start, birth_year_end, death_year_start, "
             "death_year_end) VALUES ('david', -1040, -1035, -971, -970)");
        // The primary place has the higher sort order, so it can only be found by its relationship
        // type and not by being first.
        exec("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, sort_order) VALUES "
             "('david', 'hebron', 'primary_place', 1), ('david', 'bethlehem', 'place', 0)");
        // Solomon has a primary place in the column and, in the next statement, another as a
        // relationship, to show which one is preferred.
        exec("INSERT INTO map_entities(entity_id, entity_type, label, primary_place_id) VALUES "
             "('solomon', 'person', 'Solomon', 'jerusalem')");
        exec("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type) VALUES "
             "('solomon', 'gibeon', 'primary_place')");
        exec("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('nobody', 'person', 'Nobody')");
        exec("INSERT INTO map_entities(entity_id, entity_type, label, start_year, end_year, representative_year) "
             "VALUES ('dedication', 'event', 'Temple dedication', -960, -959, -960)");
        exec("INSERT INTO map_entities(entity_id, entity_type, label, start_year, end_year) VALUES "
             "('exodus_route', 'route', 'Exodus', -1446, -1406)");
        exec("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, sort_order) VALUES "
             "('exodus_route', 'sinai', 'place', 1), ('exodus_route', 'goshen', 'place', 0), "
             "('monarchy', 'judah', 'default_layer', 0)");
        exec("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('monarchy', 'period', 'United monarchy')");
        // A type the repository does not know, stored without complaint; the error is expected
        // only when the entity is read.
        exec("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('odd', 'legend', 'Odd')");
        // zion_old needs two steps to reach jerusalem, so following a single redirect is not
        // enough. The last redirect ends at an id that has no entity.
        exec("INSERT INTO map_entity_redirects(old_entity_id, entity_id) VALUES ('zion_old', 'zion_mid'), "
             "('zion_mid', 'jerusalem'), ('gone', 'missing')");
    });
}

} // namespace

// The slots share one read-only repository on a single fixture, so none of them can change what
// another reads.
class TestMapEntityLookup : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::shared_ptr<SqliteHistoricalMapQueryRepository> m_queries;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("maps.sqlite"));
        writeLookupFixture(path);
        // The writing connection is local to writeLookupFixture and has gone out of scope by the
        // time the file is opened here for reading.
        m_queries = std::make_shared<SqliteHistoricalMapQueryRepository>(
            std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
    }

    void aPlaceAfterTwoRedirects()
    {
        const auto record = runTask(m_queries->entityById(QStringLiteral("zion_old")));
        QVERIFY(record);
        // The record is a variant with one alternative per kind of entity. std::get throws on the
        // wrong alternative, so the type is checked first.
        QVERIFY(std::holds_alternative<HistoricalPlace>(*record));
        const auto& place = std::get<HistoricalPlace>(*record);
        // The record carries the id at the end of the redirects, not the one that was asked for.
        QCOMPARE(place.id, QStringLiteral("jerusalem"));
        QCOMPARE(place.alternateLabels, (QStringList{"Salem", "Zion"}));
        QCOMPARE(place.strongsKeys, QStringList{"H3389"});
        QCOMPARE(place.kind, std::optional<QString>(QStringLiteral("city")));
        // Two separate positions: latitude and longitude on the earth, and x and y on the map. The
        // fixture fills both pairs.
        QVERIFY(place.latLng && place.coordinates);
        QCOMPARE(place.coordinates->x, 2500.0);
        // Both lists come from the same relationship table, split by relationship type.
        QCOMPARE(place.regionIds, QStringList{"judah"});
        QCOMPARE(place.periodIds, QStringList{"monarchy"});
        QCOMPARE(place.sourceIds, (QStringList{"src_a", "src_b"}));   // the place's own, by id
        QCOMPARE(place.provenanceIds, QStringList{"prov_1"});
        QCOMPARE(place.relatedLinks, (QStringList{"zyv://verse/2SA/5/7", "zyv://maps/person/david"}));
        QCOMPARE(entityTypeOf(*record), QStringLiteral("place"));
    }

    void primaryPlaces_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("places");
        // Hebron is the primary place and is not repeated among the places, which keep Bethlehem
        // alone.
        QTest::newRow("from the relationship") << "david" << "hebron" << QStringList{"bethlehem"};
        // Gibeon loses to the column and is not moved to the ordinary places either, so that list
        // stays empty.
        QTest::newRow("the column wins") << "solomon" << "jerusalem" << QStringList{};
        QTest::newRow("neither") << "nobody" << "" << QStringList{};
    }
    void primaryPlaces()
    {
        QFETCH(QString, id);
        QFETCH(QString, primary);
        QFETCH(QStringList, places);
        const auto record = runTask(m_queries->entityById(id));
        QVERIFY(record && std::holds_alternative<HistoricalPerson>(*record));
        const auto& person = std::get<HistoricalPerson>(*record);
        // value_or turns a missing primary place into a default string, which lets one plain
        // string column describe every data row.
        QCOMPARE(person.primaryPlaceId.value_or(QString()), primary);
        QCOMPARE(person.placeIds, places);
    }

    void aRegionKindAndGeometry()
    {
        const auto record = runTask(m_queries->entityById(QStringLiteral("judah")));
        QVERIFY(record && std::holds_alternative<HistoricalRegion>(*record));
        const auto& region = std::get<HistoricalRegion>(*record);
        // A region always has a kind: when the column is null the type name stands in. For a place
        // the kind is optional.
        QCOMPARE(region.kind, QStringLiteral("region"));   // null kind
        QCOMPARE(region.geometryRef, std::optional<QString>(QStringLiteral("geo_judah")));
    }

    void routesAndPeriods()
    {
        const auto route = runTask(m_queries->entityById(QStringLiteral("exodus_route")));
        QVERIFY(route && std::holds_alternative<HistoricalRoute>(*route));
        // Sinai is written first with sort order 1 and Goshen second with 0, so the expected order
        // comes from the sort order.
        QCOMPARE(std::get<HistoricalRoute>(*route).placeIds, (QStringList{"goshen", "sinai"}));
        const auto period = runTask(m_queries->entityById(QStringLiteral("monarchy")));
        QVERIFY(period && std::holds_alternative<HistoricalPeriod>(*period));
        QCOMPARE(std::get<HistoricalPeriod>(*period).defaultLayerIds, QStringList{"judah"});
    }

    // An id that leads to no entity is an empty result, not an error. This holds with and without
    // a redirect on the way.
    void missingIds()
    {
        QVERIFY(!runTask(m_queries->entityById(QStringLiteral("nowhere"))));
        QVERIFY(!runTask(m_queries->entityById(QStringLiteral("gone"))));   // redirected to no row
        QVERIFY(!runTask(m_queries->timelineItemForEntity(QStringLiteral("nowhere"))));
    }

    // Unlike a missing id, an entity of unknown type is an error, and its message names the stored
    // type.
    void anUnsupportedType()
    {
        try {
            runTask(m_queries->entityById(QStringLiteral("odd")));
            QFAIL("no error");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported map entity type: legend"));
        }
    }

    void timelineItems_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("representative");
        // The range runs from the earliest birth year to the latest death year: births -1040 to
        // -1035 and deaths -971 to -970 give -1040 to -970. The representative year is the start.
        QTest::newRow("a person's life years") << "david" << true << -1040 << -970 << -1040;
        QTest::newRow("an event without a timeline row") << "dedication" << true << -960 << -959 << -960;
        QTest::newRow("a place through a redirect") << "zion_old" << true << -3000 << 200 << -3000;
        // The zeros only fill the columns; the test returns before it reads them when no item is
        // expected.
        QTest::newRow("no year anywhere") << "nobody" << false << 0 << 0 << 0;
    }
    // An entity gets an item from its own years even though the fixture writes no timeline rows.
    // Without any year there is no item at all.
    void timelineItems()
    {
        QFETCH(QString, id);
        QFETCH(bool, found);
        const auto item = runTask(m_queries->timelineItemForEntity(id));
        QCOMPARE(item.has_value(), found);
        if (!found)
            return;
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, representative);
        QCOMPARE(item->rangeStartYear, std::optional<int>(start));
        QCOMPARE(item->rangeEndYear, std::optional<int>(end));
        QCOMPARE(item->representativeYear, std::optional<int>(representative));
        // An item asked for by id is marked as forced and has the same high score whatever its
        // kind; the fixture stores no score it could come from.
        QVERIFY(item->isForced);
        QCOMPARE(item->timelineRenownScore, 100000);
    }

    void strongsInOrder()
    {
        QCOMPARE(runTask(m_queries->strongsFor(QStringLiteral("jerusalem"))), QStringList{"H3389"});
        // A person without keys gives an empty list, not an error.
        QCOMPARE(runTask(m_queries->strongsFor(QStringLiteral("david"))), QStringList{});
    }
};

ZYV_QTEST_MAIN(TestMapEntityLookup)
#include "tst_map_entity_lookup.moc"
