// Timeline items: the window, the person limit and ranking, forced and context ids, redirects, order.
#include "core/maps/maps_schema.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "support/task_runner.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Periods, events and people around the early kingdom, with gaps in their dating.
void writeTimelineFixture(const QString& path)
{
    auto db = sql::Database::open(path);
    maps_schema::create(*db, {false, false});
    const QVariant none;
    // One transaction holds all the rows, so the file ends up with the whole fixture or none of
    // it, and SQLite does not have to commit after each insert.
    db->transaction([&] {
        // The label is the id in capitals. Years left out are bound as invalid QVariants and
        // stored as NULL, which many of the cases below rely on.
        const auto entity = [&](const char* id, const char* type, QVariant start = {}, QVariant end = {}) {
            db->exec(QStringLiteral("INSERT INTO map_entities(entity_id, entity_type, label, start_year, end_year) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {QString::fromLatin1(id), QString::fromLatin1(type), QString::fromLatin1(id).toUpper(), start, end});
        };
        const auto timeline = [&](const char* id, QVariant start, QVariant end, const char* state, QVariant rep = {}) {
            db->exec(QStringLiteral("INSERT INTO map_entity_timeline(entity_id, range_start_year, range_end_year, "
                                    "representative_year, date_state) VALUES (?, ?, ?, ?, ?)"),
                     {QString::fromLatin1(id), start, end, rep, QString::fromLatin1(state)});
        };
        const auto details = [&](const char* id, QVariant birth, QVariant death) {
            db->exec(QStringLiteral("INSERT INTO map_person_details(entity_id, birth_year_start, death_year_end) "
                                    "VALUES (?, ?, ?)"),
                     {QString::fromLatin1(id), birth, death});
        };
        // The comma operator runs the calls from left to right, so the entity's row is there
        // before the rows that refer to it.
        entity("p_kingdom", "period"), timeline("p_kingdom", -1050, -930, "dated");
        entity("p_exile", "period"), timeline("p_exile", -586, -539, "dated");
        // This period and the next two each have a different gap: years marked as undated, years
        // in the entity's row but no timeline row, and a dated range without an end.
        entity("p_undated", "period"), timeline("p_undated", -1000, -950, "undated");
        entity("p_norow", "period", -1000, -950);
        entity("p_noend", "period"), timeline("p_noend", -1000, none, "dated");
        entity("e_anoint", "event"), timeline("e_anoint", -1025, -1025, "dated", -1025);
        entity("e_return", "event"), timeline("e_return", -538, -538, "dated");
        entity("david", "person"), details("david", -1040, -970);
        entity("saul", "person"), details("saul", -1080, -1010);
        entity("jonathan", "person"), details("jonathan", -1050, -1010);
        // Has years in the entity's row and no person details, while david, saul and jonathan have
        // them in the details. People from either source have to be found.
        entity("samuel", "person", -1100, -1010);
        // The birth year has nothing to end the span. In the next line the entity's own end year
        // fills that gap and gives -1000 to -950, which makes that person eligible.
        entity("bornonly", "person"), details("bornonly", -1000, none);
        entity("birthplusentity", "person", none, -950), details("birthplusentity", -1000, none);
        // Takes its years from a timeline row, a third source for a person, and lies outside the
        // window used in most rows.
        entity("ezra", "person"), timeline("ezra", -480, -440, "dated");
        entity("nobody", "person");
        // Three references, and below them two occurrences, one key and one event, give david a
        // score that can be worked out by hand. Changing these rows changes the sum in
        // renownWeightsOnAKnownRow.
        for (int i = 0; i < 3; ++i)
            db->exec(QStringLiteral("INSERT INTO map_entity_references(reference_id, entity_id, book_code, chapter, "
                                    "verse, app_link) VALUES (?, 'david', '1SA', 16, ?, 'x')"),
                     {QStringLiteral("r%1").arg(i), i + 1});
        db->exec(QStringLiteral("INSERT INTO map_entity_references(reference_id, entity_id, book_code, chapter, "
                                "verse, app_link) VALUES ('r9', 'saul', '1SA', 9, 2, 'x')"));
        db->exec(QStringLiteral("INSERT INTO map_entity_occurrences(entity_id) VALUES ('david'), ('david')"));
        db->exec(QStringLiteral("INSERT INTO map_entity_strongs(entity_id, strongs_key) VALUES ('david', 'H1732')"));
        db->exec(QStringLiteral("INSERT INTO map_event_participants(event_id, person_entity_id) VALUES "
                                "('e_anoint', 'david'), ('e_anoint', 'samuel')"));
        db->exec(QStringLiteral("INSERT INTO map_person_relationships(subject_person_id, object_person_id, "
                                "relationship_type) VALUES ('saul', 'jonathan', 'father')"));
        // The insertion order and sort_order differ on purpose: israel has the lowest number but
        // another type, and ramah is inserted before bethlehem with a higher number. The related
        // places have no entity rows, and only their ids are read back.
        db->exec(QStringLiteral("INSERT INTO map_entity_relationships(entity_id, related_entity_id, relationship_type, "
                                "sort_order) VALUES ('e_anoint', 'ramah', 'place', 2), ('e_anoint', 'bethlehem', 'place', 1), "
                                "('e_anoint', 'israel', 'region', 0)"));
        // One chain of two steps, king_saul to saul_old to saul, and one cycle of two ids that
        // point to each other.
        db->exec(QStringLiteral("INSERT INTO map_entity_redirects(old_entity_id, entity_id) VALUES "
                                "('king_saul', 'saul_old'), ('saul_old', 'saul'), ('loop_a', 'loop_b'), ('loop_b', 'loop_a')"));
    });
}

// "id" per item, "*" after a forced one.
QStringList timelineIds(const std::vector<HistoricalTimelineItem>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << i.entityId + (i.isForced ? QStringLiteral("*") : QString());
    return out;
}

HistoricalTimelineItem item(const char* id, const char* type, std::optional<int> start, std::optional<int> end,
                            std::optional<int> rep = {}, int score = 0, bool forced = false)
{
    // The values are matched to the members by position, so their order here must follow the
    // declaration of HistoricalTimelineItem.
    return {QString::fromLatin1(id), QString::fromLatin1(type), QString::fromLatin1(id), start, end, rep, score, forced};
}

} // namespace

// All the database tests read one fixture file and differ in window, limit and forced ids. Two
// tests at the end need no file: they check the ordering function and the row reader directly.
class TestTimelineItems : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    // Returns a new object on each call, so redirects loaded in one test are not there in the
    // next. Tests about shared loading or lifetime keep one object in a variable.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> queries() const
    {
        return std::make_shared<SqliteHistoricalMapQueryRepository>(
            std::make_shared<DbWorker>(sql::Database::open(m_path, {sql::OpenMode::ReadOnly, false})));
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("maps.sqlite"));
        writeTimelineFixture(m_path);
    }

    // A star in the expected list marks a forced item. A limit of 0 leaves out the people who are
    // neither forced nor linked to the context, which shows what the forced ids alone bring in.
    void window_data()
    {
        QTest::addColumn<std::optional<QString>>("context");
        QTest::addColumn<QStringList>("forced");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        const std::optional<QString> noContext;
        QTest::newRow("no forced ids: the window, people by renown")
            << noContext << QStringList{} << -1100 << -900 << 10
            << QStringList{"p_kingdom", "e_anoint", "david", "saul", "samuel", "jonathan", "birthplusentity"};
        // The limit counts people alone: the period and the event remain beside the two people it
        // allows.
        QTest::newRow("the person limit keeps the most renowned")
            << noContext << QStringList{} << -1100 << -900 << 2 << QStringList{"p_kingdom", "e_anoint", "david", "saul"};
        QTest::newRow("a forced period outside the window")
            << noContext << QStringList{"p_exile"} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "p_exile*", "e_anoint"};
        QTest::newRow("a forced event outside the window")
            << noContext << QStringList{"e_return"} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "e_anoint", "e_return*"};
        // The forced person does not use up a place: with a limit of 2 the list still has david
        // and saul after jonathan.
        QTest::newRow("a forced person inside beyond the limit comes first")
            << noContext << QStringList{"jonathan"} << -1100 << -900 << 2
            << QStringList{"p_kingdom", "e_anoint", "jonathan*", "david", "saul"};
        // Unlike a forced period or event, a person has to meet the window even when forced: -480
        // to -440 lies wholly after -900.
        QTest::newRow("a forced person outside the window is absent")
            << noContext << QStringList{"ezra"} << -1100 << -900 << 0 << QStringList{"p_kingdom", "e_anoint"};
        // When a period is forced its start year is enough, so p_noend appears. p_undated is held
        // back by its state, and p_norow because years in the entity's row do not count for a
        // period.
        QTest::newRow("undated, no timeline row, no range end: only the last when forced")
            << noContext << QStringList{"p_undated", "p_norow", "p_noend"} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "p_noend*", "e_anoint"};
        // The window is the single year -1000, the very year p_noend starts, and still it is not
        // included. p_kingdom is, since -1050 to -930 covers that year.
        QTest::newRow("a range without an end meets no window")
            << noContext << QStringList{} << -1000 << -1000 << 0 << QStringList{"p_kingdom"};
        QTest::newRow("a birth-only person is never eligible")
            << noContext << QStringList{"bornonly"} << -1100 << -900 << 0 << QStringList{"p_kingdom", "e_anoint"};
        // The blanks around the context id are trimmed. Jonathan comes in through the relationship
        // row alone, as the two share no event in the fixture.
        QTest::newRow("context person: itself and its relatives")
            << std::optional<QString>(QStringLiteral(" saul ")) << QStringList{} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "e_anoint", "saul*", "jonathan*"};
        // The link runs from samuel to e_anoint and on to david. The event has no star: it is
        // there because it lies in the window.
        QTest::newRow("context person: the participants of its events")
            << std::optional<QString>(QStringLiteral("samuel")) << QStringList{} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "e_anoint", "david*", "samuel*"};
        // The context event brings in its participants as forced people but is not marked as
        // forced itself.
        QTest::newRow("context event: its participants")
            << std::optional<QString>(QStringLiteral("e_anoint")) << QStringList{} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "e_anoint", "david*", "samuel*"};
        // Ids of periods are trimmed before matching, but " jonathan" with its blank matches no
        // person, and the empty id matches nothing.
        QTest::newRow("blanks around forced ids: trimmed for periods, no person matches")
            << noContext << QStringList{" p_exile ", " jonathan", ""} << -1100 << -900 << 0
            << QStringList{"p_kingdom", "p_exile*", "e_anoint"};
        // The redirect is followed before the lookup, so the item carries the final id, saul, and
        // not the one asked for.
        QTest::newRow("a redirected forced id") << noContext << QStringList{"king_saul"} << -1100 << -900 << 0
                                                << QStringList{"p_kingdom", "e_anoint", "saul*"};
        QTest::newRow("people outside the window") << noContext << QStringList{} << -500 << -400 << 10
                                                   << QStringList{"ezra"};
    }
    void window()
    {
        QFETCH(std::optional<QString>, context);
        QFETCH(QStringList, forced);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        // The person limit stands between the first and the last year in this call, unlike in the
        // table. All three are plain integers, so the compiler would not notice a swap. The set
        // also drops the order of the forced ids, so the result cannot depend on it.
        const auto items = runTask(queries()->timelineItems(context, QSet<QString>(forced.begin(), forced.end()), first,
                                                            limit, last));
        QCOMPARE(timelineIds(items), expected);
    }

    void renownWeightsOnAKnownRow()
    {
        const auto items = runTask(queries()->timelineItems({}, {QStringLiteral("david")}, -1100, 0, -900));
        // references 3×4, occurrences 2×3, one event 12, one key 6, birth and death 8, forced.
        const auto david = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.entityId == "david"; });
        QVERIFY(david != items.end());
        // Comes to 100044. The 100000 for being forced is far above the 44 earned from the data,
        // which puts a forced person ahead of the others in this fixture.
        QCOMPARE(david->timelineRenownScore, 100000 + 12 + 6 + 12 + 6 + 8);
        QCOMPARE(david->rangeStartYear, std::optional<int>(-1040));
        QCOMPARE(david->rangeEndYear, std::optional<int>(-970));
        // An event: two participants 24, three relationships 12, a representative year 10; a period 0.
        QCOMPARE(items.front().entityId, QStringLiteral("p_kingdom"));
        QCOMPARE(items.front().timelineRenownScore, 0);
        // Position 1 is e_anoint, as events follow periods. Two participants at 12 each, three
        // relationships at 4 each and 10 for the year give 46.
        QCOMPARE(items.at(1).timelineRenownScore, 24 + 12 + 10);
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a chain to its end") << "king_saul" << "saul";
        // From loop_a to loop_b and back to loop_a, which was already visited, so the walk ends
        // there. Without such a stop it would go on for ever.
        QTest::newRow("a cycle stops at the first id met twice") << "loop_a" << "loop_a";
        QTest::newRow("no redirect") << "david" << "david";
    }
    void redirects()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(runTask(queries()->resolveEntityId(id)), expected);
    }

    void concurrentFirstResolutionsShareOneLoad()
    {
        auto q = queries();
        // QCoro tasks start when they are created, so the second call is made before the first has
        // been waited for. Both must get the full answer, and the second enters the chain in the
        // middle.
        auto a = q->resolveEntityId(QStringLiteral("king_saul"));
        auto b = q->resolveEntityId(QStringLiteral("saul_old"));
        // A QCoro task can be moved but not copied, so it is handed over with std::move.
        QCOMPARE(runTask(std::move(a)), QStringLiteral("saul"));
        QCOMPARE(runTask(std::move(b)), QStringLiteral("saul"));
    }

    // New map content drops the old query object while its request still runs.
    void aRequestOutlivesItsQueryObject()
    {
        auto q = queries();
        auto pending = q->timelineItems({}, {QStringLiteral("king_saul")}, -1100, 0, -900);
        // Drops the test's only reference while the task is pending, so the request has to keep
        // alive whatever it still needs. The redirected id makes it use the redirects as well as
        // the timeline query.
        q.reset();
        QCOMPARE(timelineIds(runTask(std::move(pending))), (QStringList{"p_kingdom", "e_anoint", "saul*"}));
    }

    void relationshipsInTypeOrder()
    {
        // The groups are ordered by type, so place comes before region although israel has the
        // lowest sort_order. Within a group sort_order decides: bethlehem with 1, then ramah with
        // 2.
        const auto rels = runTask(queries()->relationshipsFor(QStringLiteral("e_anoint")));
        QCOMPARE(rels.size(), size_t(2));
        QCOMPARE(rels[0].first, QStringLiteral("place"));
        QCOMPARE(rels[0].second, (QStringList{"bethlehem", "ramah"}));
        QCOMPARE(rels[1].first, QStringLiteral("region"));
    }

    void manyForcedIdsInSeveralStatements()
    {
        // Makes 900 ids in all, of which two exist. SQLite limits the bound parameters of a
        // statement, so a long list has to be split. The two people may land in different parts,
        // and the ranking must hold for the joined result.
        QSet<QString> forced;
        for (int i = 0; i < 898; ++i)
            forced.insert(QStringLiteral("missing_%1").arg(i));
        forced << QStringLiteral("jonathan") << QStringLiteral("samuel");
        const auto items = runTask(queries()->timelineItems({}, forced, -1100, 0, -900));
        QCOMPARE(timelineIds(items), (QStringList{"p_kingdom", "e_anoint", "samuel*", "jonathan*"}));
    }

    void order()
    {
        // The type decides first: period, event, person, then the rest, so z_place comes last
        // despite its early start. Among people the forced one leads with a score of 1, and the
        // two with 50 are ordered by their start year.
        std::vector<HistoricalTimelineItem> items{
            item("z_place", "place", -2000, -1000),
            item("p_late", "person", -900, -800, {}, 50),
            item("p_forced", "person", -800, -700, {}, 1, true),
            item("p_early", "person", -1000, -800, {}, 50),
            item("ev_undated", "event", {}, {}),
            item("ev_rep", "event", {}, {}, -500),   // -500 to -500: before -500 to -400
            item("ev_b", "event", -500, -400),
            item("ev_a", "event", -500, -400),
            item("per", "period", -3000, 0),
        };
        // The function returns a negative, zero or positive number, hence the comparison with 0.
        // The stable sort keeps equal items in input order, where ev_b precedes ev_a, so the
        // expected order shows that the function itself settles this tie.
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
            return SqliteHistoricalMapQueryRepository::compareTimelineItems(a, b) < 0;
        });
        QCOMPARE(timelineIds(items), (QStringList{"per", "ev_rep", "ev_a", "ev_b", "ev_undated", "p_forced*", "p_early",
                                                  "p_late", "z_place"}));
    }

    void rowReader()
    {
        auto db = sql::Database::open(QStringLiteral(":memory:"));
        // Mixes the kinds of value SQLite may return for a year, since its columns do not enforce
        // a type. The column for the forced mark is left out on purpose.
        const auto row = db->queryOne(QStringLiteral(
            "SELECT 'a' AS entity_id, 'period' AS entity_type, 'A' AS label, '12' AS range_start_year, "
            "-3.7 AS range_end_year, 'x1' AS representative_year, NULL AS timeline_renown_score"));
        const auto i = SqliteHistoricalMapQueryRepository::timelineItemFromRow(*row);
        QCOMPARE(i.rangeStartYear, std::optional<int>(12));
        // The fraction is cut off towards zero, so -3.7 becomes -3 and not -4.
        QCOMPARE(i.rangeEndYear, std::optional<int>(-3));
        // Text that is not a number gives no year, while the text 12 above is read as one. A NULL
        // score counts as 0.
        QCOMPARE(i.representativeYear, std::optional<int>());
        QCOMPARE(i.timelineRenownScore, 0);
        QCOMPARE(i.isForced, false);
        // The id is an integer here and the year columns are left out. The reader must refuse such
        // a row with an exception instead of returning a half-filled item.
        const auto bad = db->queryOne(QStringLiteral("SELECT 1 AS entity_id, 'period' AS entity_type, 'A' AS label"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SqliteHistoricalMapQueryRepository::timelineItemFromRow(*bad));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestTimelineItems)
#include "tst_timeline_items.moc"
