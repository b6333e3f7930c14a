// The map search: hits made into results, pack matching, grouping into chips, the panel's chips and
// "No map matches", the query-mode requests (an older answer dropped, the previous chips kept while
// an answer is outstanding, a failed search), closing, reopening and the namesakes sheet.
#include "features/maps/maps_screen/map_search_panel.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "support/fixture_maps.h"
#include "support/frame_harness.h"
#include "support/gated_map_queries.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using K = HistoricalMapTargetKind;

namespace tst_map_search_panel {

namespace {

// Takes the content by value, so the coroutine frame owns a copy and stays valid after the lambda
// that started it has returned.
QCoro::Task<HistoricalMapContent> giveSearchContent(HistoricalMapContent content)
{
    co_return content;
}

// Fills the id, label and kind; descriptor and date line stay unset unless a test adds them.
MapSearchResult result(const char* id, const char* label, K kind)
{
    MapSearchResult r;
    r.entityId = QString::fromLatin1(id);
    r.label = QString::fromLatin1(label);
    r.kind = kind;
    return r;
}

// One label per group, in group order, so a single list comparison checks both the grouping and
// the order of the chips.
QStringList chipLabels(const std::vector<MapSearchResultGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out << map_search::searchChipLabel(g);
    return out;
}

QStringList ids(const std::vector<MapSearchResult>& results)
{
    QStringList out;
    for (const auto& r : results)
        out << r.entityId;
    return out;
}

template <typename T>
T record(const char* id, const char* label)
{
    T r;
    r.id = QString::fromLatin1(id);
    r.label = QString::fromLatin1(label);
    return r;
}

// Each search text in packMatching has one place to be found: the Strong's key sits only in a
// related link of bethel, "Ancient" only in another name of luz, "dreamt" only in the relations of
// the links.
HistoricalMapPack searchPack()
{
    HistoricalMapPack pack;
    auto bethel = record<HistoricalPlace>("bethel", "Bethel");
    bethel.relatedLinks << QStringLiteral("zyv://strongs/H1008");
    auto luz = record<HistoricalPlace>("luz", "Luz");
    luz.alternateLabels << QStringLiteral("Ancient Luz");
    pack.places = {bethel, luz, record<HistoricalPlace>("ai", "Ai")};
    pack.events = {record<HistoricalEvent>("dream", "Jacob's dream")};
    pack.people = {record<HistoricalPerson>("jacob", "Jacob")};
    HistoricalMapLink toBethel{QStringLiteral("l1"), QStringLiteral("zyv://maps/event/dream"),
                               QStringLiteral("zyv://maps/place/bethel"), QStringLiteral("dreamt_at"), {}};
    HistoricalMapLink toAi{QStringLiteral("l2"), QStringLiteral("zyv://maps/event/dream"),
                           QStringLiteral("zyv://maps/place/ai"), QStringLiteral("dreamt_near"), {}};
    // Same source, target and relation as l1 under an id of its own, so a search that reaches
    // bethel through links meets it twice.
    HistoricalMapLink again = toBethel;
    again.id = QStringLiteral("l3");
    pack.links = {toBethel, toAi, again};
    return pack;
}

} // namespace

class TestMapSearchPanel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Filled once in initTestCase and copied into each state. The gate behind m_gated is shared by
    // the query tests, so its counters run on from one test to the next and are to be compared
    // relative to an earlier reading.
    HistoricalMapContent m_query;
    std::shared_ptr<GatedQueries> m_gated;

    // Hands back a state whose content has been loaded. The load is asynchronous, so the event
    // loop has to turn before the query-mode tests can open the search.
    std::unique_ptr<MapsScreenState> queryState()
    {
        auto state = std::make_unique<MapsScreenState>(HistoricalMapRouteArgs::explorer(),
                                                       [c = m_query] { return giveSearchContent(c); });
        state->load();
        waitUntil([&] { return state->content().has_value(); });
        return state;
    }

private slots:
    void initTestCase() { m_query = fixtureMapContent(m_dir.filePath(QStringLiteral("maps.sqlite")), &m_gated); }

    void grouping_data()
    {
        QTest::addColumn<std::vector<MapSearchResult>>("results");
        QTest::addColumn<QStringList>("chips");
        // Case and outer blanks don't split a group. The chip takes the label of the first result,
        // and "+1" counts the others, not the total.
        QTest::newRow("namesakes in any case and blanks")
            << std::vector{result("b1", "Bethel", K::place), result("b2", "BETHEL ", K::place)}
            << QStringList{"Bethel +1"};
        // The kind is part of what makes a group, so one name gives two chips with the same text.
        QTest::newRow("a place and an event of one name")
            << std::vector{result("h1", "Hebron", K::place), result("h2", "Hebron", K::event)}
            << QStringList{"Hebron", "Hebron"};
        // a, c and d share one name, which gives three results and "Ai +2". Bethel comes second
        // because its first result is the second in the list, even though more Ai results follow
        // it.
        QTest::newRow("groups in the order of their first result")
            << std::vector{result("a", "Ai", K::place), result("b", "Bethel", K::place), result("c", "ai", K::place),
                           result("d", "Ai", K::place)}
            << QStringList{"Ai +2", "Bethel"};
    }
    void grouping()
    {
        QFETCH(std::vector<MapSearchResult>, results);
        QFETCH(QStringList, chips);
        const auto groups = map_search::groupSearchResults(results);
        QCOMPARE(chipLabels(groups), chips);
        // The primary is the group's first result and leads its list.
        QCOMPARE(groups.front().primary.entityId, results.front().entityId);
        QCOMPARE(groups.front().results.front().entityId, results.front().entityId);
    }

    // Covers the type mapping, the blanks folded in a summary and the year line: -1400 is written
    // as "1400 BC", and without a start year there is no date line at all.
    void hitsBecomeResults()
    {
        // No descriptor is set at first, so the summary stands in for it, trimmed and with its
        // line break folded into one blank.
        HistoricalMapSearchHit hit;
        hit.entityId = QStringLiteral("x");
        hit.entityType = QStringLiteral("people_group");
        hit.label = QStringLiteral("Amorites");
        hit.summary = QStringLiteral("  A people\n of Canaan ");
        hit.startYear = -1400;
        const MapSearchResult r = map_search::resultFromSearchHit(hit);
        QCOMPARE(r.kind, K::explorer);
        QCOMPARE(map_search::kindIconName(r.kind), QStringLiteral("public"));
        QCOMPARE(r.descriptor.value_or(QString()), QStringLiteral("A people of Canaan"));
        QCOMPARE(r.dateLine.value_or(QString()), QStringLiteral("1400 BC"));
        // The same hit is reused with its summary still set, so "Battle" shows that a descriptor
        // wins over the summary.
        hit.entityType = QStringLiteral("event");
        hit.descriptor = QStringLiteral("Battle");
        hit.startYear.reset();
        const MapSearchResult e = map_search::resultFromSearchHit(hit);
        QCOMPARE(e.kind, K::event);
        QCOMPARE(e.descriptor.value_or(QString()), QStringLiteral("Battle"));
        QVERIFY(!e.dateLine);
    }

    void packMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // The key is stored as H1008 inside a longer link, so this needs a match that ignores case
        // and accepts part of a text.
        QTest::newRow("a Strong's key only in a related link") << "h1008" << QStringList{"bethel"};
        QTest::newRow("a place's other name") << " ANCIENT " << QStringList{"luz"};
        // The label of the event matches first. Then l1 brings bethel and l2 brings ai, while l3
        // points to bethel again and adds nothing.
        QTest::newRow("records before links; a found target adds nothing")
            << "dream" << QStringList{"dream", "bethel", "ai"};
        // "Jacob's dream" doesn't contain "dreamt", so the event itself is not found, only the
        // targets of its links.
        QTest::newRow("a link's relation finds its target once") << "dreamt" << QStringList{"bethel", "ai"};
        // Trimmed, this is the empty text, which is contained in every label; it has to find
        // nothing instead of the whole pack.
        QTest::newRow("blanks") << "   " << QStringList{};
    }
    void packMatching()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QCOMPARE(ids(map_search::searchResults(searchPack(), text)), found);
    }

    // "No map matches" needs three things together: a text that isn't blank, no results, and an
    // answer that belongs to that text. The calls below take these away in turn.
    void panelShowsTenChipsAndNoMatchesOnlyForAnAnswer()
    {
        FloatingSearchPanel panel;
        panel.resize(520, 200);
        panel.show();
        std::vector<MapSearchResult> fifteen;
        // All fifteen share the id "p" but differ in label. Groups go by label, so there are
        // fifteen of them and the limit of ten chips is what cuts the row.
        for (int i = 0; i < 15; ++i)
            fifteen.push_back(result("p", qPrintable(QStringLiteral("Place %1").arg(i)), K::place));
        panel.setInputs(QStringLiteral("place"), fifteen, true);
        QCOMPARE(panel.chips().size(), 10);
        QVERIFY(!panel.noMatchesShown());
        panel.setInputs(QStringLiteral("zz"), {}, true);
        QCOMPARE(panel.chips().size(), 0);
        QVERIFY(panel.noMatchesShown());
        // The last argument is false here: no answer has come for this text yet, so the empty list
        // must not be read as "nothing found".
        panel.setInputs(QStringLiteral("zzz"), {}, false);
        QVERIFY(!panel.noMatchesShown());
        // With a blank text the panel shows no chips even though it was handed fifteen results.
        panel.setInputs(QStringLiteral("   "), fifteen, true);
        QCOMPARE(panel.chips().size(), 0);
        QVERIFY(!panel.noMatchesShown());
    }

    // The gate is set before the first text, so the answer to "beth" is taken in while the gate is
    // still closed.
    void olderAnswerIsDropped()
    {
        auto state = queryState();
        state->openSearch();
        m_gated->holdNextSearch();
        state->setSearchText(QStringLiteral("jeru"));
        state->setSearchText(QStringLiteral("beth"));
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("beth"); }));
        m_gated->open();
        // Once the counts are equal no search is outstanding. The extra turn of the event loop
        // lets a late answer reach the state before the checks that it changed nothing.
        QVERIFY(waitUntil([&] { return m_gated->searchesAnswered() == m_gated->searches(); }));
        QCoreApplication::processEvents();
        QCOMPARE(state->lastSearchQuery(), QStringLiteral("beth"));
        QCOMPARE(ids(state->searchDisplay().results), QStringList{"bethlehem"});
    }

    void previousChipsStayWhileTheAnswerIsOutstanding()
    {
        auto state = queryState();
        state->openSearch();
        state->setSearchText(QStringLiteral("jeru"));
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("jeru"); }));
        const QStringList jeru = ids(state->searchDisplay().results);
        QVERIFY(jeru.contains("jerusalem"));
        m_gated->holdNextSearch();
        state->setSearchText(QStringLiteral("jerus"));
        // Read straight after the text changed, before the event loop runs: the results are still
        // those of "jeru", and answered is false because they don't belong to "jerus".
        const auto waiting = state->searchDisplay();
        QCOMPARE(ids(waiting.results), jeru);
        QVERIFY(!waiting.answered);
        m_gated->open();
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("jerus"); }));
        QVERIFY(state->searchDisplay().answered);
        state->setSearchText(QStringLiteral("qqqq"));
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("qqqq"); }));
        QVERIFY(state->searchDisplay().answered && state->searchDisplay().results.empty());
    }

    // After a failure the display and the stored answer part ways: searchDisplay() is empty and
    // answered, while lastSearchQuery() and queryResults() keep what the last successful search
    // left.
    void aFailedSearchSaysNoMatchesAndKeepsTheLastAnswer()
    {
        auto state = queryState();
        state->openSearch();
        state->setSearchText(QStringLiteral("beth"));
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("beth"); }));
        m_gated->failNextSearch();
        state->setSearchText(QStringLiteral("bethl"));
        QVERIFY(waitUntil([&] { return state->searchDisplay().answered; }));
        QVERIFY(state->searchDisplay().results.empty());
        QCOMPARE(state->lastSearchQuery(), QStringLiteral("beth"));
        QCOMPARE(ids(state->queryResults()), QStringList{"bethlehem"});
    }

    void closingClearsAndReopeningSearchesTheKeptLabel()
    {
        auto state = queryState();
        state->openSearch();
        state->setSearchText(QStringLiteral("beth"));
        QVERIFY(waitUntil([&] { return !state->queryResults().empty(); }));
        state->closeSearch();
        QVERIFY(!state->searchOpen());
        QCOMPARE(state->searchText(), QString());
        QCOMPARE(state->lastSearchQuery(), QString());
        QVERIFY(state->queryResults().empty());

        // A selection closes the panel and keeps the label, which the next opening searches.
        state->openSearch();
        runTask(state->selectResult(result("bethlehem", "Bethlehem", K::place)));
        QVERIFY(!state->searchOpen());
        QCOMPARE(state->searchText(), QStringLiteral("Bethlehem"));
        // Read just before reopening, since the counter already holds the searches made so far.
        // Opening alone must add exactly one, with no call to setSearchText.
        const int searches = m_gated->searches();
        state->openSearch();
        QVERIFY(waitUntil([&] { return state->lastSearchQuery() == QLatin1String("Bethlehem"); }));
        QCOMPARE(m_gated->searches(), searches + 1);
        QCOMPARE(ids(state->searchDisplay().results), QStringList{"bethlehem"});
    }

    void namesakesSheetAnswers()
    {
        FrameHarness harness;
        harness.push(QStringLiteral("/maps"));
        // The harness page is the Qt parent, so it deletes the panel; the test must not.
        auto* panel = new FloatingSearchPanel(harness.top());
        std::optional<MapSearchResult> picked;
        panel->onSelect = [&](const MapSearchResult& r) { picked = r; };
        auto group = map_search::groupSearchResults(
            {result("b1", "Bethel", K::place), result("b2", "Bethel", K::place)}).front();
        // Both results carry the same label; the descriptor gives the second one something of its
        // own.
        group.results[1].descriptor = QStringLiteral("Beitin");

        const int depth = harness.navigator().depth();
        const auto sheetShown = [&] {
            const Route* top = harness.navigator().top();
            return top && top->name() == kSearchDisambiguationRoute;
        };
        // Spawned, not run to its end: the task finishes only when the sheet is answered, and the
        // click that answers it comes further down in this same function.
        spawn(panel->pickGroup(group), "pick");
        QVERIFY(waitUntil(sheetShown));
        auto rows = harness.top()->findChildren<QToolButton*>(QStringLiteral("mapSearchChoice"));
        QCOMPARE(rows.size(), 2);
        // The rows follow the order of the group, so the second button stands for b2.
        rows[1]->click();
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QCOMPARE(picked->entityId, QStringLiteral("b2"));

        // Dismissed: nothing is picked.
        picked.reset();
        spawn(panel->pickGroup(group), "pick");
        QVERIFY(waitUntil(sheetShown));
        harness.navigator().pop();
        // The depth falls back when the sheet is gone, but the waiting task may resume later.
        // Another turn of the event loop gives a wrong pick the chance to show.
        QVERIFY(waitUntil([&] { return harness.navigator().depth() == depth; }));
        QCoreApplication::processEvents();
        QVERIFY(!picked);

        // A group of one needs no sheet.
        const auto single = map_search::groupSearchResults({result("ai", "Ai", K::place)}).front();
        // Nothing has to be clicked here, so the task can be run to its end; the unchanged depth
        // shows that no sheet was left open.
        runTask(panel->pickGroup(single));
        QCOMPARE(picked->entityId, QStringLiteral("ai"));
        QCOMPARE(harness.navigator().depth(), depth);
    }
};

ZYV_QTEST_MAIN(TestMapSearchPanel)
} // namespace tst_map_search_panel
#include "tst_map_search_panel.moc"
