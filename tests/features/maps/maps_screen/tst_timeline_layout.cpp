// Timeline layout: heights and bands, positions, lanes, labels and links, the grid and scale,
// the display limits and the selection that spreads markers over the window.
#include "features/maps/maps_screen/map_year_labels.h"
#include "features/maps/maps_screen/timeline_canvas.h"
#include "features/maps/maps_screen/timeline_display_selection.h"
#include "features/maps/maps_screen/timeline_grid.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
namespace tc = zyv::timeline_canvas;
namespace td = zyv::timeline_display;
namespace tg = zyv::timeline_grid;

namespace {

// Six pixels a character: widths that the test can work out.
const tc::TextMeasure kMeasure = [](const QString& text) { return 6.0 * text.size(); };

// The id doubles as the label. Text widths therefore follow from the length of the id, six pixels
// a character under kMeasure.
HistoricalTimelineItem tItem(const QString& id, const char* type, std::optional<int> start, std::optional<int> end,
                             int score = 0, bool forced = false, std::optional<int> rep = {})
{
    return {id, QString::fromLatin1(type), id, start, end, rep, score, forced};
}

// Ids start again at i0 in each call, so periods, events and people put together share ids. The
// height has to be counted by type and not by distinct id. All items cover the years 0 to 1.
std::vector<HistoricalTimelineItem> repeated(const char* type, int count)
{
    std::vector<HistoricalTimelineItem> out;
    for (int i = 0; i < count; ++i)
        out.push_back(tItem(QStringLiteral("i%1").arg(i), type, 0, 1));
    return out;
}

// Keeps the order of the input, because the selection tests check the order as well as the
// members.
QStringList layoutIds(const std::vector<HistoricalTimelineItem>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << i.entityId;
    return out;
}

} // namespace

class TestTimelineLayout : public QObject {
    Q_OBJECT
private slots:
    // Height is 16 for each period, 18 for each four events, 16 for each three people, and 84 on
    // top. For 5, 40 and 72 that is 80 + 180 + 384 + 84 = 728.
    void contentHeight_data()
    {
        QTest::addColumn<int>("periods");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("people");
        QTest::addColumn<double>("height");
        QTest::newRow("nothing: the least height") << 0 << 0 << 0 << 260.0;
        QTest::newRow("5 periods, 40 events, 72 people") << 5 << 40 << 72 << 16.0 * 5 + 18 * 10 + 16 * 24 + 84;
        // Larger counts stop at the same 728 that 5 periods, 40 events and 72 people reach, so a
        // crowded window does not make the canvas grow without end.
        QTest::newRow("more than fits: the most height") << 9 << 90 << 200 << 728.0;
        // Counts that do not divide evenly are rounded up, 9 events to 3 rows and 10 people to 4.
        // The sum is 32 + 54 + 64 + 84 = 234, which is under the least height, so 260 is expected.
        QTest::newRow("a few of each") << 2 << 9 << 10 << 16.0 * 2 + 18 * 3 + 16 * 4 + 84;
    }
    void contentHeight()
    {
        QFETCH(int, periods);
        QFETCH(int, events);
        QFETCH(int, people);
        QFETCH(double, height);
        auto items = repeated("period", periods);
        for (auto& i : repeated("event", events))
            items.push_back(i);
        for (auto& i : repeated("person", people))
            items.push_back(i);
        QCOMPARE(tc::canvasHeight(items), std::max(260.0, height));
    }

    // Bands are stacked from the top: periods, events, people. Each starts where the one above
    // ends, so a change in one height moves everything below it.
    void bands()
    {
        const tc::Window w{-1100, -900};
        const std::vector<HistoricalTimelineItem> events{tItem("e", "event", -1000, -1000)};
        const std::vector<HistoricalTimelineItem> people{tItem("p", "person", -1040, -970)};
        auto none = tc::resolveVerticalLayout(kMeasure, events, people, {}, w, 400, 1000);
        QCOMPARE(none.periodHeight, 0.0);
        // Without periods the events move up to 26, directly below the space kept at the top. One
        // event lane of 18 then puts the people at 44.
        QCOMPARE(none.eventTop, 26.0);
        QCOMPARE(none.eventHeight, 18.0);
        QCOMPARE(none.personTop, 44.0);
        QCOMPARE(none.personHeight, 18.0);
        // Two overlapping periods: two lanes, capped by a third of the free height.
        const std::vector<HistoricalTimelineItem> periods{tItem("a", "period", -1050, -930), tItem("b", "period", -1000, -900)};
        // Of the 80 px, 32 are reserved and 48 are free. The periods would need two lanes of 16
        // but may take a third, 16. The 32 left are shared by events and people, which gives each
        // less than a full lane of 18.
        auto both = tc::resolveVerticalLayout(kMeasure, events, people, periods, w, 80, 1000);
        QCOMPARE(both.periodHeight, 16.0);   // (80 - 32) / 3 = 16 < 32
        QCOMPARE(both.eventHeight, 16.0);    // 32 / 2 < 18
        QCOMPARE(both.personHeight, 16.0);
    }

    // The position is the year's share of the window times the width, held between 0 and the
    // width. For -950 in -1000 to -900 that is 50 / 100 * 1000 = 500.
    void yearX_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<double>("x");
        QTest::newRow("middle") << -950 << -1000 << -900 << 500.0;
        QTest::newRow("before the window") << -2000 << -1000 << -900 << 0.0;
        QTest::newRow("after the window") << 0 << -1000 << -900 << 1000.0;
        // The span of a one-year window is 0. Counting it as 1 avoids a division by zero and puts
        // the year at the left edge.
        QTest::newRow("a window of one year counts one") << 5 << 5 << 5 << 0.0;
        // The window covers 12000 years but is measured as 8000, so -4000 lands at 4000 / 8000,
        // the middle. Dividing by the true span would give 333.
        QTest::newRow("over 8000 years counts 8000") << -4000 << -8000 << 4000 << 500.0;
    }
    void yearX()
    {
        QFETCH(int, year);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(double, x);
        QCOMPARE(tc::yearX(year, {first, last}, 1000), x);
    }

    // A marker is as wide as its years or its label, whichever is more, and is then cut at the
    // right edge of the canvas.
    void eventGeometry_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("width");
        // Window 0..100 on 1000 px; the label "E" measures 6 + 24 = 30, raised to 48.
        QTest::newRow("a range wider than its label") << 10 << 50 << 100.0 << 400.0;
        // Two years are 20 px, too narrow for the text, so the marker takes the label's 48.
        QTest::newRow("a short range widened to its label") << 10 << 12 << 100.0 << 48.0;
        QTest::newRow("a point event") << 30 << 30 << 300.0 << 48.0;
        // The marker starts at 980 and 20 px are left. It is narrowed and not pushed to the left,
        // so its left edge still shows the true year.
        QTest::newRow("a point near the right edge is narrowed") << 98 << 98 << 980.0 << 20.0;
        QTest::newRow("a point at the right edge has no width") << 100 << 100 << 1000.0 << 0.0;
        // Both years are clamped to the right edge, which leaves nothing to draw.
        QTest::newRow("a range past the right edge") << 120 << 150 << 1000.0 << 0.0;
    }
    void eventGeometry()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(double, left);
        QFETCH(double, width);
        const auto [l, w] = tc::eventMarkerGeometry(kMeasure, tItem("E", "event", start, end), {0, 100}, 1000);
        QCOMPARE(l, left);
        QCOMPARE(w, width);
    }

    // Each function returns the lane chosen and records the new marker in the vector it is given,
    // so the calls depend on their order.
    void lanes()
    {
        std::vector<double> lanes;
        QCOMPARE(tc::timelineLane(lanes, 0, 100), 0);
        // Lane 0 is taken up to 100 and this marker starts at 50, so a second lane opens. The next
        // marker starts at 100 and can go back to lane 0.
        QCOMPARE(tc::timelineLane(lanes, 50, 120), 1);
        QCOMPARE(tc::timelineLane(lanes, 100, 150), 0);   // touching the right edge is free
        // Periods may overlap by up to 0.75 px, so that rounding does not split neighbours. Once
        // lane 0 ends at 200, a start at 199.2 misses the limit of 199.25 and needs a new lane.
        std::vector<double> periods{100};
        QCOMPARE(tc::periodTimelineLane(periods, 99.25, 200), 0);   // within 0.75
        QCOMPARE(tc::periodTimelineLane(periods, 199.2, 300), 1);
        // Highlighted markers keep whole intervals for each lane, not just the last right edge.
        // That is why 0 to 100 still fits in lane 0 after 100 to 200 has been placed there.
        std::vector<std::vector<std::pair<double, double>>> placed;
        QCOMPARE(tc::highlightTimelineLane(placed, 100, 200), 0);
        QCOMPARE(tc::highlightTimelineLane(placed, 0, 100), 0);       // ends where the other starts
        QCOMPARE(tc::highlightTimelineLane(placed, 150, 250), 1);
        QCOMPARE(tc::highlightTimelineLane(placed, 199.5, 260, 0.75), 0);
        // Lane 0 holds 100 to 200 and lane 1 holds 150 to 250. Both overlap 150 to 180 by far more
        // than the slack, so lane 2 opens.
        QCOMPARE(tc::highlightTimelineLane(placed, 150, 180, 0.75), 2);
    }

    // On 1000 px each year is 10 px. The events at 10 and 15 start at 100 and 150 and are 48 px
    // wide; with the gap of 8 the first reaches 156, so they collide. Without the gap it would end
    // at 148 and one lane would do.
    void laneCounts()
    {
        const tc::Window w{0, 100};
        // Touching periods share a lane; a third overlapping one needs another.
        QCOMPARE(tc::periodLaneCount({tItem("a", "period", 0, 50), tItem("b", "period", 50, 100)}, w, 1000), 1);
        // The second period starts ten years before the first one ends. That is 100 px, far beyond
        // what the slack for touching periods forgives.
        QCOMPARE(tc::periodLaneCount({tItem("a", "period", 0, 50), tItem("b", "period", 40, 100)}, w, 1000), 2);
        // Events 8 px apart beyond their width need two lanes; a zero-width one none.
        QCOMPARE(tc::eventLaneCount(kMeasure, {tItem("a", "event", 10, 10), tItem("b", "event", 15, 15),
                                               tItem("c", "event", 100, 100)}, w, 1000), 2);
        // The bars run from 0 to 300 and from 200 to 600, so they cannot share a lane.
        QCOMPARE(tc::personLaneCount(kMeasure, {tItem("a", "person", 0, 30), tItem("b", "person", 20, 60)}, w, 1000), 2);
    }

    // Runs the whole layout once with an item in each band. The window is 200 years on 1000 px, 5
    // px a year, and the height of 300 leaves room for all the lanes needed.
    void markers()
    {
        const tc::Window w{-1100, -900};
        const std::vector<HistoricalTimelineItem> items{
            tItem("kingdom", "period", -1200, -930),
            tItem("saul", "person", -1120, -1010, 10),
            tItem("david", "person", -1040, -970, 40),
            tItem("anointing", "event", -1025, -1025, 20),
        };
        const auto placed = tc::timelineMarkers(kMeasure, items, w, QStringLiteral("david"), {}, 1000, 300);
        QCOMPARE(placed.size(), size_t(4));
        // Looked up by id, because the order in which the markers come back is not part of what is
        // checked here.
        QHash<QString, tc::PlacedMarker> byId;
        for (const auto& m : placed)
            byId.insert(m.item.entityId, m);
        QCOMPARE(byId["kingdom"].text, QStringLiteral("kingdom"));   // a period has no "< "
        // The person's years begin in -1120, before the window's -1100. The "< " tells the reader
        // that the bar goes on to the left.
        QCOMPARE(byId["saul"].text, QStringLiteral("< saul"));
        QCOMPARE(byId["david"].text, QStringLiteral("david"));
        QVERIFY(byId["david"].selected);
        QCOMPARE(byId["kingdom"].top, 26.0);
        QCOMPARE(byId["anointing"].top, 42.0);   // below one period lane
        QCOMPARE(byId["david"].link, QStringLiteral("zyv://maps/person/david?source=timeline"));
        // One event lane of 18 follows the events' top of 42, so people begin at 60. The other
        // person starts earlier and would overlap, 0 to 450 against 300 to 650, so he moves down a
        // lane to 78.
        QCOMPARE(byId["david"].top, 60.0);   // the selected person takes the first lane
        QCOMPARE(byId["saul"].top, 78.0);
    }

    void aBandBelowOnePitchShowsNothing()
    {
        const std::vector<HistoricalTimelineItem> items{tItem("kingdom", "period", -1200, -930),
                                                        tItem("david", "person", -1040, -970)};
        // 40 px: free 8, a period band of 8/3 (< 16) shows no period.
        const auto placed = tc::timelineMarkers(kMeasure, items, {-1100, -900}, {}, {}, 1000, 40);
        for (const auto& m : placed)
            QVERIFY(m.band != tc::MarkerBand::period);
    }

    // All twelve share the same years, so each needs a lane of its own. The scores fall with the
    // number, which leaves the selected and the highlighted person with the two lowest; they must
    // still push out the ten above them.
    void crowdedBandKeepsTheSelectedAndHighlighted()
    {
        std::vector<HistoricalTimelineItem> people;
        for (int i = 0; i < 12; ++i)
            people.push_back(tItem(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), "person", -1050, -950, 100 - i));
        // Room for two person lanes only.
        const auto placed = tc::timelineMarkers(kMeasure, people, {-1100, -900}, QStringLiteral("p11"),
                                                {QStringLiteral("p10")}, 1000, 32 + 36);
        QStringList shown;
        for (const auto& m : placed)
            shown << m.item.entityId;
        // The order matters too: the selected person is placed first and the highlighted one
        // after.
        QCOMPARE(shown, (QStringList{"p11", "p10"}));
    }

    // The least marker width of 48 can be more than the canvas has, so the lower bound may exceed
    // the upper one. std::clamp has undefined behaviour in that case, which is why the layout
    // needs a clamp that defines the result.
    void narrowCanvasLaysOut()
    {
        QCOMPARE(tc::boundedClamp(5, 48, 30), 48.0);   // crossed bounds: the lower one wins
        QCOMPARE(tc::boundedClamp(40, 18, 30), 30.0);
        const std::vector<HistoricalTimelineItem> items{tItem("kingdom", "period", -1200, -930),
                                                        tItem("david", "person", -1040, -970),
                                                        tItem("anointing", "event", -1025, -1025)};
        // These widths are all below 48, down to a canvas with no width. The markers are not
        // compared; the point is that the layout gets through with crossed bounds.
        for (double width : {0.0, 10.0, 30.0})
            tc::timelineMarkers(kMeasure, items, {-1100, -900}, {}, {}, width, 300);
    }

    void links_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("link");
        QTest::newRow("person") << "person" << "david" << "zyv://maps/person/david?source=timeline";
        QTest::newRow("location links as a place") << "location" << "ur" << "zyv://maps/place/ur?source=timeline";
        QTest::newRow("another type unchanged") << "mountain" << "sinai" << "zyv://maps/mountain/sinai?source=timeline";
        // The slash in the id must become %2F. Left as it is, it would split the id into two path
        // segments and the link would name another entity.
        QTest::newRow("the id as a path segment") << "event" << "a b/c" << "zyv://maps/event/a%20b%2Fc?source=timeline";
    }
    void links()
    {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, link);
        QCOMPARE(tc::mapLink({id, type, id, {}, {}, {}, 0, false}), link);
    }

    // The step grows as the pixels for each year shrink. Ten years on the first row are 300 px
    // apart; 1000 years on the second are 225 px apart, as are 2000 years on the third.
    void gridSteps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("20 years on 600 px") << 0 << 20 << 600.0 << 10;
        QTest::newRow("4,000 years on 900 px") << -4000 << 0 << 900.0 << 1000;
        QTest::newRow("over 8,000 years counts 8,000") << -9000 << 1000 << 900.0 << 2000;
        // 5000 is the fallback when no smaller step leaves enough room. Its lines are 125 px apart
        // here, and steps of 2000 would be just 50.
        QTest::newRow("8,000 years on a narrow canvas: past every step") << -8000 << 0 << 200.0 << 5000;
    }
    void gridSteps()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(double, width);
        QFETCH(int, step);
        // gridSpan gives the years and gridInterval fits a step to them and the width, so the cap
        // of 8000 years is checked through both together.
        QCOMPARE(tg::gridInterval(tg::gridSpan(start, end), width), step);
    }

    // Ticks are the multiples of the step inside the window. From -4004 the first is -4000, and
    // 1000 lies past the end at 200.
    void ticksAndScale()
    {
        QCOMPARE(tg::gridTicks(-4004, 200, 1000), (std::vector<int>{-4000, -3000, -2000, -1000, 0}));
        // The first tick for -15 is -10, not -20. Negative years have to be rounded towards the
        // later year to stay inside the window.
        QCOMPARE(tg::gridTicks(-15, 12, 10), (std::vector<int>{-10, 0, 10}));
        QCOMPARE(tg::gridTicks(1001, 1009, 10), std::vector<int>{});
        // The scale differs from the ticks: it carries -4004 and not -4000, and it has 1 where the
        // ticks have 0.
        QCOMPARE(tg::scaleMarks(-4004, 200), (std::vector<int>{-4004, -3000, -2000, -1000, 1}));
        QCOMPARE(tg::scaleMarks(0, 200), std::vector<int>{1});
        // A window of a single year gets no marks, although 1 lies inside it.
        QCOMPARE(tg::scaleMarks(1, 1), std::vector<int>{});
        QCOMPARE(map_year_labels::formatYear(0), QStringLiteral("0 AD"));
        QCOMPARE(map_year_labels::formatYear(-1000), QStringLiteral("1000 BC"));
        QCOMPARE(map_year_labels::formatYear(30), QStringLiteral("30 AD"));
        // Without the era the sign is lost as well, so the caller has to make clear which side of
        // the era is meant.
        QCOMPARE(map_year_labels::formatYear(-1000, false), QStringLiteral("1000"));
        QCOMPARE(map_year_labels::dateLineFromYears(-1010, -970), QStringLiteral("1010 BC-970 BC"));
        // With one year missing, the other stands alone without a dash. With both missing the text
        // is empty.
        QCOMPARE(map_year_labels::dateLineFromYears({}, 33), QStringLiteral("33 AD"));
        QCOMPARE(map_year_labels::dateLineFromYears({}, {}), QString());
    }

    // Limits follow the width between a floor and a ceiling. 300 px allows 56 people, as many as
    // 1000 px does, while 6000 px gives 130, far from three times the 111 of 2000 px.
    void displayLimits_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("people");
        QTest::addColumn<int>("events");
        QTest::newRow("1,000 px and 500 years") << 500 << 1000.0 << 56 << 45;
        QTest::newRow("2,000 px and 100 years") << 100 << 2000.0 << 111 << 90;
        QTest::newRow("300 px: the width floors") << 100 << 300.0 << 56 << 40;
        QTest::newRow("a wide canvas over 4,204 years") << 4204 << 6000.0 << 130 << 96;
    }
    void displayLimits()
    {
        QFETCH(int, span);
        QFETCH(double, width);
        QFETCH(int, people);
        QFETCH(int, events);
        QCOMPARE(td::personDisplayLimit(span, width), people);
        QCOMPARE(td::eventLimit(span, width), events);
    }

    // A forced item comes first even with a score of 0, then the higher score wins. "long" starts
    // before "later" yet sorts after it, so the start year alone does not settle a tie.
    void priorityAndBuckets()
    {
        std::vector<HistoricalTimelineItem> items{
            tItem("label_b", "person", 0, 10, 5), tItem("label_a", "person", 0, 10, 5),
            tItem("later", "person", 5, 15, 5),    tItem("long", "person", 0, 50, 5),
            tItem("renowned", "person", 0, 90, 9), tItem("forced", "person", 0, 90, 0, true),
        };
        // compareDisplayPriority returns a negative, zero or positive number, hence the comparison
        // with 0. label_b stands ahead of label_a in the input, so the stable sort would leave it
        // there if the label did not break the tie.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return td::compareDisplayPriority(a, b) < 0; });
        QCOMPARE(layoutIds(items), (QStringList{"forced", "renowned", "label_a", "label_b", "later", "long"}));
        // Six buckets over 600 years hold 100 years each. Items outside the window are counted in
        // the nearest bucket, so the index can be used on an array of six unchecked.
        QCOMPARE(td::bucketIndex(tItem("before", "person", -500, -400), 6, 0, 600), 0);
        QCOMPARE(td::bucketIndex(tItem("after", "person", 900, 950), 6, 0, 600), 5);
        // 600 / 100 would be 6, one past the last bucket, so the window's last year is held at 5.
        QCOMPARE(td::bucketIndex(tItem("last year", "person", 600, 600), 6, 0, 600), 5);
        QCOMPARE(td::bucketIndex(tItem("second", "person", 100, 100), 6, 0, 600), 1);
        QVERIFY(td::itemVisible(tItem("runs in", "person", -50, 10), 0, 100));
        QVERIFY(!td::itemVisible(tItem("ends before", "person", -50, -1), 0, 100));
        // Both ends of the window are inclusive: an item that starts in the last year is visible.
        QVERIFY(td::itemVisible(tItem("one year", "person", 100, 120), 0, 100));
    }

    // Nothing has to be left out when the limit equals the count. The result is still ordered by
    // start year, so "a" comes first although "b" has the far higher score.
    void selectionLimitEqualToCount()
    {
        const std::vector<HistoricalTimelineItem> items{tItem("b", "person", 20, 30, 99), tItem("a", "person", 10, 30, 1)};
        QCOMPARE(layoutIds(td::prioritizedDisplayItems(items, {}, 2, 0, 100, 1000)), (QStringList{"a", "b"}));
    }

    void selectionMoreForcedThanTheLimit()
    {
        std::vector<HistoricalTimelineItem> items;
        // The first six are forced, already two more than the limit of 4 used below.
        for (int i = 0; i < 10; ++i)
            items.push_back(tItem(QStringLiteral("f%1").arg(i), "person", i, i + 1, 0, i < 6));
        items.push_back(tItem("highlighted", "person", 50, 51));
        // The limit restrains the ordinary items alone. Six forced and one highlighted make seven,
        // all of them kept, and f6 to f9 find no room.
        const auto chosen = td::prioritizedDisplayItems(items, {QStringLiteral("highlighted")}, 4, 0, 100, 1000);
        QCOMPARE(layoutIds(chosen), (QStringList{"f0", "f1", "f2", "f3", "f4", "f5", "highlighted"}));
    }

    // 600 dated people, 500 renowned ones crowded into the window's first century: the top share
    // comes from the crowd, then each later stretch gets its share of ten in turn until the limit.
    void selectionSpreadsOverTheWindow()
    {
        // The crowd starts five to a year from -1000 to -901 with scores from 500. The others
        // start every five years from -900 with scores up to 6, twenty in each later century. By
        // score alone the crowd would take every place.
        std::vector<HistoricalTimelineItem> items;
        for (int i = 0; i < 500; ++i)
            items.push_back(tItem(QStringLiteral("crowd%1").arg(i), "person", -1000 + i / 5, -990 + i / 5, 500 + i));
        for (int i = 0; i < 100; ++i)
            items.push_back(tItem(QStringLiteral("spread%1").arg(i), "person", -900 + i * 5, -895 + i * 5, i % 7));
        // The span matches the window used below, -1000 to -400, so the limit is the one a real
        // canvas of 1000 px would ask for.
        const int limit = td::personDisplayLimit(600, 1000);
        QCOMPARE(limit, 56);
        const auto chosen = td::prioritizedDisplayItems(items, {}, limit, -1000, -400, 1000);
        QCOMPARE(int(chosen.size()), limit);
        QList<int> perBucket(6, 0);
        int crowd = 0;
        for (const auto& i : chosen) {
            // Uses the same bucketIndex as the other bucket checks, with six stretches of 100
            // years, so the counts line up with the window's centuries.
            ++perBucket[td::bucketIndex(i, 6, -1000, -400)];
            crowd += i.entityId.startsWith(QLatin1String("crowd"));
        }
        // The first bucket's ten are the top share's own; the limit is reached in the fifth stretch.
        QCOMPARE(perBucket, (QList<int>{18, 10, 10, 10, 8, 0}));
        // All 18 in the first century are from the crowd. The other 38 are 10 + 10 + 10 + 8, which
        // fills the limit of 56 before the last century has its turn.
        QCOMPARE(crowd, 18);
        // The choice is made by priority and share, but the result is handed on by start year.
        // Equal starts are allowed, as several of the crowd share a year.
        QVERIFY(std::is_sorted(chosen.begin(), chosen.end(),
                               [](const auto& a, const auto& b) { return td::itemStart(a) < td::itemStart(b); }));
    }
};

ZYV_QTEST_MAIN(TestTimelineLayout)
#include "tst_timeline_layout.moc"
