// The maps page's state over fake content and the fixture maps database: the initial state of each
// route argument, the link grammar, focus ranges, the pack filter, dropped marker answers and the
// mend, the range debounce, the default centre and closing the card.
#include "core/access/user_access_profile.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "support/fixture_maps.h"
#include "support/gated_map_queries.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_maps_screen {

namespace rules = zyv::maps_screen_rules;

namespace {

using K = HistoricalMapTargetKind;

// Takes the content by value so the copy lives in the coroutine frame. With a reference parameter,
// a suspended task could outlive the lambda that passed it in.
QCoro::Task<HistoricalMapContent> giveContent(HistoricalMapContent content)
{
    co_return content;
}

// Builds the arguments a route to one entity would carry. openDetails decides whether the card
// opens as well: with it off, the initialState row for the feast event still selects and flies but
// has no detail id.
HistoricalMapRouteArgs target(K kind, const char* id, bool openDetails = true)
{
    HistoricalMapRouteArgs a;
    a.kind = kind;
    a.entityId = QString::fromLatin1(id);
    a.openDetails = openDetails;
    return a;
}

// An empty start or end makes the place undated, which the pack filter treats differently from
// being out of range. The coordinates are one fixed point because the tests built on this helper
// compare ids, years and labels.
HistoricalPlace packPlace(const char* id, const char* label, std::optional<int> start, std::optional<int> end)
{
    HistoricalPlace p;
    p.id = QString::fromLatin1(id);
    p.label = QString::fromLatin1(label);
    p.startYear = start;
    p.endYear = end;
    p.coordinates = HistoricalMapPoint{100, 100};
    return p;
}

// Overlays that have not arrived yet give an empty list, so a contains() check on them is simply
// false. value_or returns a vector by value, and the range-for keeps that temporary alive for the
// whole loop.
QStringList overlayIds(const MapsScreenState& state)
{
    QStringList out;
    for (const auto& o : state.overlays().value_or(std::vector<HistoricalMapOverlay>{}))
        out << o.entityId;
    out.sort();
    return out;
}

} // namespace

// The test functions share one fixture database and one gate, while each builds its own state.
// Members are destroyed in reverse order, so m_query and m_gated go before m_dir deletes the
// folder holding the database. Keep m_dir declared first.
class TestMapsScreen : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Filled once in initTestCase and then copied into the content lambda of every state, so each
    // state gets the same fixture data.
    HistoricalMapContent m_query;
    // Handle on the queries behind m_query. holdNext() keeps back the answer of the next query
    // started and open() lets it through, which lets a test choose the order in which answers
    // arrive.
    std::shared_ptr<GatedQueries> m_gated;

    // Starts loading and returns without waiting for the result. A caller has to spin the event
    // loop, usually with QTRY_VERIFY on settled(), before it reads overlays or counts queries.
    std::unique_ptr<MapsScreenState> queryState(HistoricalMapRouteArgs args = HistoricalMapRouteArgs::explorer())
    {
        auto state = std::make_unique<MapsScreenState>(args, [c = m_query] { return giveContent(c); });
        state->load();
        return state;
    }
    // Three conditions are needed because ready content does not mean the overlays have arrived,
    // and overlays that are present may belong to an earlier request while a newer one is still
    // running.
    static bool settled(const MapsScreenState& s)
    {
        return s.contentStatus() == MapsScreenState::ContentStatus::ready && s.overlays() && !s.overlaysLoading();
    }

private slots:
    // Qt Test runs this once, before the first test function. As the gate it hands out is shared,
    // a test that calls holdNext() must also call open() before it ends, or the hold could reach
    // into a later test.
    void initTestCase()
    {
        m_query = fixtureMapContent(m_dir.filePath(QStringLiteral("maps.sqlite")), &m_gated);
    }

    // An empty string in the id and key columns stands for an optional that is not set. The fly
    // key is the kind and the id joined by a colon, as in "event:feast".
    void initialState_data()
    {
        QTest::addColumn<HistoricalMapRouteArgs>("args");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("fly");
        QTest::addColumn<bool>("routes");
        QTest::newRow("explorer") << HistoricalMapRouteArgs::explorer() << "" << "" << "" << false;
        QTest::newRow("a place with its card") << target(K::place, "jerusalem") << "jerusalem" << "jerusalem"
                                               << "place:jerusalem" << false;
        QTest::newRow("an event without its card") << target(K::event, "feast", false) << "feast" << "" << "event:feast"
                                                   << false;
        // The route layer is off in the other three rows. A route target has to switch it on,
        // since its own overlay would otherwise not be asked for.
        QTest::newRow("a route turns routes on") << target(K::route, "exodus_route") << "exodus_route"
                                                 << "exodus_route" << "route:exodus_route" << true;
    }
    // The state is built directly and load() is not called, so these checks cover what the
    // constructor alone derives from the arguments, before any content arrives.
    void initialState()
    {
        QFETCH(HistoricalMapRouteArgs, args);
        QFETCH(QString, selected);
        QFETCH(QString, detail);
        QFETCH(QString, fly);
        QFETCH(bool, routes);
        MapsScreenState state(args, [c = m_query] { return giveContent(c); });
        // value_or turns an unset optional into a null string, which compares equal to the empty
        // string of the data row.
        QCOMPARE(state.selectedEntityId().value_or(QString()), selected);
        QCOMPARE(state.detailEntityId().value_or(QString()), detail);
        QCOMPARE(state.flyRequestKey().value_or(QString()), fly);
        QCOMPARE(state.enabledLayers().contains(QStringLiteral("route")), routes);
        QVERIFY(state.enabledLayers().contains(QStringLiteral("place")) && state.enabledLayers().contains("event"));
        // The range starts as the whole span for every kind of target. An event's own years can be
        // applied only after the entity has been loaded, as the next test shows.
        QCOMPARE(state.timelineRange(), (MapYearRange{-4004, 200}));
    }

    // The years come from the loaded entity, so the constructor's -4004 to 200 is replaced some
    // time after load(). The wait covers the expanded timeline and the card too, because reading
    // the range earlier could still see the whole span.
    void anEventTargetOpensOnItsYears()
    {
        auto state = queryState(target(K::event, "crucifixion"));
        QTRY_VERIFY(settled(*state) && state->timelineExpanded() && state->detailEntity());
        // 30 to 33: twice the span, centred.
        QCOMPARE(state->timelineRange(), (MapYearRange{29, 35}));
        QVERIFY(std::holds_alternative<HistoricalEvent>(*state->detailEntity()));
        QVERIFY(overlayIds(*state).contains(QStringLiteral("crucifixion")));
        QVERIFY(state->detailEntityOnMap());
    }

    // An empty id marks a link that must be rejected, and the kind column is then not read. The
    // rows show that a trailing year and the query are ignored, that the id is percent-decoded,
    // and that kinds are matched with their case.
    void linkGrammar_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::newRow("long form") << "zyv://maps/place/jerusalem" << "jerusalem" << "place";
        QTest::newRow("long form with a year") << "zyv://maps/event/feast/-30" << "feast" << "event";
        QTest::newRow("short form") << "zyv://person/david" << "david" << "person";
        QTest::newRow("timeline source") << "zyv://maps/person/david?source=timeline" << "david" << "person";
        QTest::newRow("encoded id") << "zyv://maps/place/tel%20arad" << "tel arad" << "place";
        QTest::newRow("unknown kind") << "zyv://maps/city/x" << "" << "";
        // The link has a kind but no id. It must not be taken for the short form with "maps" as
        // the kind and "place" as the id.
        QTest::newRow("kind only") << "zyv://maps/place" << "" << "";
        QTest::newRow("other scheme") << "https://maps/place/x" << "" << "";
        QTest::newRow("upper-case kind") << "zyv://maps/Place/x" << "" << "";
    }
    void linkGrammar()
    {
        QFETCH(QString, link);
        QFETCH(QString, id);
        QFETCH(QString, kind);
        const auto parts = map_links::targetPartsFromAppLink(link);
        // Presence is compared first, so a rejected link that parses after all fails here. The
        // guard below keeps an empty optional from being dereferenced.
        QCOMPARE(parts.has_value(), !id.isEmpty());
        if (parts) {
            QCOMPARE(parts->first, id);
            QCOMPARE(toName(parts->second), kind);
        }
    }

    // Covers both directions, parsing and building. The builders have to write links the parsers
    // accept: the range link built here has the same form as the one parsed first, and the encoded
    // place id matches a row of the link grammar.
    void dateRangeLinks()
    {
        using R = std::optional<std::pair<int, int>>;
        QCOMPARE(map_links::timelineDateRangeFromLink(QStringLiteral("zyv://timeline/date_range/-1000/-900?entity=x")),
                 R(std::pair{-1000, -900}));
        // A year that is not a number rejects the whole link. The next line shows that "range" is
        // not accepted in place of "date_range", even with two good numbers.
        QCOMPARE(map_links::timelineDateRangeFromLink(QStringLiteral("zyv://timeline/date_range/a/5")), R());
        QCOMPARE(map_links::timelineDateRangeFromLink(QStringLiteral("zyv://timeline/range/1/5")), R());
        QCOMPARE(map_links::timelineDateRangeLink(-1000, -900, QStringLiteral("david")),
                 QStringLiteral("zyv://timeline/date_range/-1000/-900?entity=david"));
        // The spaces around the link are ignored, so pasted text with stray blanks still counts as
        // coming from the timeline.
        QVERIFY(map_links::mapLinkSourceIsTimeline(QStringLiteral(" zyv://maps/person/david?source=timeline ")));
        QVERIFY(!map_links::mapLinkSourceIsTimeline(QStringLiteral("zyv://maps/person/david")));
        QVERIFY(map_links::isMapAppLink(QStringLiteral("zyv://maps/place/x")));
        // This check is narrower than the link grammar. The short form without "maps" can name an
        // entity, yet it is not a map link here.
        QVERIFY(!map_links::isMapAppLink(QStringLiteral("zyv://place/x")));
        HistoricalTimelineItem item{QStringLiteral("tel arad"), QStringLiteral("location"), QStringLiteral("Arad"),
                                    {}, {}, {}, 0, false};
        // The timeline calls the type "location" while the link grammar knows it as "place", so
        // the builder translates it. The id is encoded so that the blank does not break the path.
        QCOMPARE(map_links::timelineMapLink(item), QStringLiteral("zyv://maps/place/tel%20arad?source=timeline"));
        HistoricalPerson david;
        david.id = QStringLiteral("david");
        QCOMPARE(map_links::appLinkForEntity(david), QStringLiteral("zyv://maps/person/david"));
    }

    // The range is twice the span around its middle: -1000 to -900 is 100 years, so 200 years
    // around -950 give -1050 to -850. A single year gets four years, 30 giving 28 to 32.
    void focusRanges_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("30/30") << 30 << 30 << 28 << 32;
        QTest::newRow("-1000/-900") << -1000 << -900 << -1050 << -850;
        // Four years around -4004 would begin at -4006. The range is moved inside the limits
        // instead of being cut, so it keeps its four years; the row for 200 does the same at the
        // other end.
        QTest::newRow("-4004") << -4004 << -4004 << -4004 << -4000;
        QTest::newRow("200") << 200 << 200 << 196 << 200;
        // Twice 5500 years is more than the 4204 there are, so moving cannot help and the whole
        // span is the answer.
        QTest::newRow("-5000/500: the whole span") << -5000 << 500 << -4004 << 200;
        QTest::newRow("reversed") << -900 << -1000 << -1050 << -850;
    }
    void focusRanges()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, start);
        QFETCH(int, end);
        QCOMPARE(rules::timelineFocusRangeForYears(a, b), (MapYearRange{start, end}));
    }

    // The window is -500 to -400. "late" ends in -450 and overlaps it; "early" ends in -501, one
    // year too soon, and is dropped. An undated place stays because nothing rules it out, and
    // "chosen" stays far outside the window because it is the selected id.
    void thePackFilter()
    {
        HistoricalMapPack pack;
        pack.places = {packPlace("late", "Late", -1000, -450), packPlace("early", "Early", -1000, -501),
                       packPlace("undated", "Undated", {}, {}), packPlace("chosen", "Chosen", -2000, -1900)};
        const QSet<QString> layers{QStringLiteral("place"), QStringLiteral("event")};
        const auto out = rules::filteredPack(pack, {-500, -400}, layers, QStringLiteral("chosen"));
        QStringList ids;
        for (const auto& p : out.places)
            ids << p.id;
        // The survivors keep the order they had in the pack.
        QCOMPARE(ids, (QStringList{"late", "undated", "chosen"}));
        // With the place layer off no place is left, not even the undated one. No selected id is
        // passed here.
        QVERIFY(rules::filteredPack(pack, {-500, -400}, {QStringLiteral("event")}, {}).places.empty());
    }

    void aDroppedAnswerReloadsOnce()
    {
        auto state = queryState();
        QTRY_VERIFY(settled(*state));
        // Counts are compared with this starting value because load() has already started queries
        // of its own.
        const int before = state->overlayQueriesStarted();
        // The answer arrives after a tap changed the selection: it is dropped, and being the latest
        // request it clears the busy flag and reloads for the tapped entity.
        m_gated->holdNext();
        // A QCoro task runs at once up to its first suspension, so the query has started and the
        // busy flag is set by the next line. holdNext() has to come before this call to catch that
        // query.
        auto reload = state->loadOverlayPack(state->enabledLayers());
        QVERIFY(state->overlaysLoading());
        auto tap = state->selectOverlay({QStringLiteral("jerusalem"), QStringLiteral("Jerusalem"),
                                         HistoricalMapSelectableKind::place, {}, {}});
        // The gate opens before either task is run to its end, as the held one cannot finish
        // without its answer.
        m_gated->open();
        runTask(std::move(reload));
        runTask(std::move(tap));
        QTRY_VERIFY(!state->overlaysLoading());
        // Two queries: the held one whose answer was dropped, and a single reload. The tap must
        // not add a third for the same selection.
        QCOMPARE(state->overlayQueriesStarted(), before + 2);
        QCOMPARE(state->selectedEntityId(), std::optional<QString>(QStringLiteral("jerusalem")));
        QVERIFY(!state->flyRequestKey());   // a tap centres without flying
        QTRY_VERIFY(state->detailEntity());
    }

    // Two overlapping pairs of requests are finished in both possible orders. In each pair the
    // newer request asks for different layers, so the ids on the map reveal whose answer was kept.
    void staleAnswersNeverWin()
    {
        auto state = queryState();
        QTRY_VERIFY(settled(*state));
        const int before = state->overlayQueriesStarted();
        // An older answer arriving after a newer one changes nothing.
        m_gated->holdNext();
        // The hold catches this request, and the newer one started after it passes through freely.
        auto older = state->loadOverlayPack({QStringLiteral("place")});
        auto newer = state->loadOverlayPack({QStringLiteral("place"), QStringLiteral("route")});
        runTask(std::move(newer));
        QVERIFY(!state->overlaysLoading());
        QVERIFY(overlayIds(*state).contains(QStringLiteral("exodus_route")));
        m_gated->open();
        runTask(std::move(older));
        QVERIFY(!state->overlaysLoading());
        // The older request asked for places alone. Had its late answer been taken, the route
        // would be gone from the map.
        QVERIFY(overlayIds(*state).contains(QStringLiteral("exodus_route")));
        // An older answer arriving first leaves the busy flag to the newer request.
        auto first = state->loadOverlayPack({QStringLiteral("place")});
        // Armed after the first request has started, so the second is the one held back.
        m_gated->holdNext();
        auto second = state->loadOverlayPack({QStringLiteral("place"), QStringLiteral("event")});
        runTask(std::move(first));
        // The first answer has arrived, but the flag belongs to the latest request. Clearing it
        // here would show the page as loaded while it still waits.
        QVERIFY(state->overlaysLoading());
        m_gated->open();
        runTask(std::move(second));
        QVERIFY(!state->overlaysLoading());
        QVERIFY(overlayIds(*state).contains(QStringLiteral("crucifixion")));
        QVERIFY(!overlayIds(*state).contains(QStringLiteral("exodus_route")));
        // Four loads and four queries: an answer overtaken by a newer request is dropped without a
        // reload, unlike the one in aDroppedAnswerReloadsOnce, which was still the latest.
        QCOMPARE(state->overlayQueriesStarted(), before + 4);
    }

    // The range changes at once while the query waits, so the slider can follow the pointer
    // without a query for each step.
    void theRangeDebounce()
    {
        auto state = queryState();
        QTRY_VERIFY(settled(*state));
        const int before = state->overlayQueriesStarted();
        state->setTimelineRange(-3000.4, -2000.5);
        // Years are rounded to the nearest: -1999.6 becomes -2000, where cutting off the fraction
        // would give -1999.
        state->setTimelineRange(-3000.2, -1999.6);
        QCOMPARE(state->timelineRange(), (MapYearRange{-3000, -2000}));
        QVERIFY(state->rangeDebounce()->isActive());
        QCOMPARE(state->rangeDebounce()->interval(), 180);
        // No event loop has run since the range was set, so the 180 ms timer cannot have fired by
        // now and the count is exact on a slow machine too.
        QCOMPARE(state->overlayQueriesStarted(), before);
        // Does the timer's work directly, which spares the test the wait. The two range changes
        // together cost one query.
        state->fireRangeDebounce();
        QTRY_VERIFY(!state->overlaysLoading());
        QCOMPARE(state->overlayQueriesStarted(), before + 1);
        // Jerusalem (1000 BC to 200 AD) is out of those years; undated Bethlehem stays.
        QVERIFY(!overlayIds(*state).contains(QStringLiteral("jerusalem")));
        QVERIFY(overlayIds(*state).contains(QStringLiteral("bethlehem")));
        // The whole span asks without a year filter, one year less applies it.
        state->setTimelineRange(-4004, 200);
        state->fireRangeDebounce();
        QTRY_VERIFY(!state->overlaysLoading() && overlayIds(*state).contains(QStringLiteral("jerusalem")));
    }

    // The steps build on each other, since one state carries its range, timeline and selection
    // from link to link. A step moved or removed changes what the later ones start from.
    void links()
    {
        auto state = queryState();
        QTRY_VERIFY(settled(*state));
        // The range does not parse, so the link is ignored as a whole and the timeline stays
        // collapsed.
        runTask(state->selectMapLink(QStringLiteral("zyv://timeline/date_range/a/5")));
        QVERIFY(!state->timelineExpanded());
        // The years get the same widening as in focusRanges, so the link shows 50 years on either
        // side of -1000 to -900.
        runTask(state->selectMapLink(QStringLiteral("zyv://timeline/date_range/-1000/-900?entity=x")));
        QVERIFY(state->timelineExpanded());
        QCOMPARE(state->timelineRange(), (MapYearRange{-1050, -850}));
        // A place link without the timeline source leaves a collapsed timeline collapsed.
        state->setTimelineExpanded(false);
        runTask(state->selectMapLink(QStringLiteral("zyv://maps/place/jerusalem")));
        QCOMPARE(state->selectedEntityId(), std::optional<QString>(QStringLiteral("jerusalem")));
        QVERIFY(!state->timelineExpanded());
        // Following a link flies to the place, while a tap on the map selects it and leaves the
        // fly key unset.
        QCOMPARE(state->flyRequestKey(), std::optional<QString>(QStringLiteral("place:jerusalem")));
        // From the timeline, an entity already inside the shown years keeps them.
        state->setTimelineRange(-1500, 100);
        state->setTimelineExpanded(true);
        // The event's years, 30 to 33, lie inside -1500 to 100, so the range is not narrowed to
        // the 29 to 35 that opening the page on this event gives.
        runTask(state->selectMapLink(QStringLiteral("zyv://maps/event/crucifixion?source=timeline")));
        QCOMPARE(state->timelineRange(), (MapYearRange{-1500, 100}));
        // A route link turns the route layer on.
        runTask(state->selectMapLink(QStringLiteral("zyv://maps/route/exodus_route")));
        QVERIFY(state->enabledLayers().contains(QStringLiteral("route")));
        // The route layer was off until now, so its overlay appears after a new answer has come
        // in.
        QTRY_VERIFY(settled(*state));
        QVERIFY(overlayIds(*state).contains(QStringLiteral("exodus_route")));
        // An unknown entity changes nothing.
        runTask(state->selectMapLink(QStringLiteral("zyv://maps/place/nowhere")));
        // The failed lookup leaves the previous selection standing; it is neither cleared nor
        // replaced by an id that has no entity.
        QCOMPARE(state->selectedEntityId(), std::optional<QString>(QStringLiteral("exodus_route")));
    }

    // Ranks the ways a place can match. In the pack, the key in strongsKeys beats a label equal
    // apart from case, which beats an alternate label. Without a match in the pack, the overlay
    // rows are searched.
    void theDefaultCentre()
    {
        HistoricalMapPack pack;
        auto plain = packPlace("upper", "JERUSALEM", {}, {});
        auto keyed = packPlace("keyed", "Jerusalem", {}, {});
        keyed.strongsKeys = {QStringLiteral("h3389")};
        auto alternate = packPlace("alt", "Zion", {}, {});
        alternate.alternateLabels = {QStringLiteral("Jerusalem")};
        // The best match stands last and the weakest first, so a search that took the first match
        // of any sort would fail.
        pack.places = {alternate, plain, keyed};
        QCOMPARE(rules::defaultCenterId(pack, nullptr), std::optional<QString>(QStringLiteral("keyed")));
        pack.places = {alternate, plain};
        QCOMPARE(rules::defaultCenterId(pack, nullptr), std::optional<QString>(QStringLiteral("upper")));
        pack.places = {alternate};
        QCOMPARE(rules::defaultCenterId(pack, nullptr), std::optional<QString>(QStringLiteral("alt")));
        const auto row = [](const char* id, const char* label, const char* type = "place") {
            HistoricalMapOverlay o;
            o.entityId = QString::fromLatin1(id);
            o.label = QString::fromLatin1(label);
            o.entityType = QString::fromLatin1(type);
            return o;
        };
        // The event is passed over in spite of its exact label, because its type is not place. The
        // last row still wins over the partial label and the lower-case one ahead of it.
        const std::vector<HistoricalMapOverlay> rows{row("e", "Jerusalem", "event"), row("c", "New Jerusalem"),
                                                     row("x", "jerusalem"), row("openbible_a15257a", "Jerusalem")};
        QCOMPARE(rules::defaultCenterId({}, &rows), std::optional<QString>(QStringLiteral("openbible_a15257a")));
        const std::vector<HistoricalMapOverlay> loose{rows[0], rows[1]};
        // With no better row left, a place whose label merely contains the name is accepted.
        QCOMPARE(rules::defaultCenterId({}, &loose), std::optional<QString>(QStringLiteral("c")));
        // With no places and no rows there is no centre, and the caller has to cope with an empty
        // optional.
        QCOMPARE(rules::defaultCenterId({}, nullptr), std::nullopt);
    }

    // Closing clears the selection together with the card and the fly key. The default centre has
    // to be switched off as well, or the map would jump back to it once nothing is selected.
    void closingTheCard()
    {
        auto state = queryState(target(K::place, "jerusalem"));
        QTRY_VERIFY(settled(*state) && state->detailEntity());
        state->closeDetail();
        QVERIFY(!state->selectedEntityId() && !state->detailEntity() && !state->flyRequestKey());
        QVERIFY(!state->useDefaultCenter());
        QCOMPARE(state->centerEntityId(), std::nullopt);   // the map stays where it is
    }

    // One profile is filled step by step, and each field added outranks the ones before it:
    // username, then email, then user id. Names and addresses are trimmed or lower-cased where
    // shown, so that spelling variants give the same key.
    void ownerKeysAndImages()
    {
        UserAccessProfile p;
        QCOMPARE(rules::highlightOwnerKey(p), QStringLiteral("guest"));
        p.username = QStringLiteral(" Ruth ");
        QCOMPARE(rules::highlightOwnerKey(p), QStringLiteral("username:ruth"));
        p.email = QStringLiteral("Ruth@Example.org");
        QCOMPARE(rules::highlightOwnerKey(p), QStringLiteral("email:ruth@example.org"));
        p.userId = QStringLiteral(" 42 ");
        QCOMPARE(rules::highlightOwnerKey(p), QStringLiteral("id:42"));
    }
};

ZYV_QTEST_MAIN(TestMapsScreen)
} // namespace tst_maps_screen
#include "tst_maps_screen.moc"
