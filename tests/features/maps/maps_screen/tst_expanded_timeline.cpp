// The expanded timeline: the window moved by slider, drag, wheel and pinch, the settle, the
// request key and the data view's states.
#include "core/maps/map_highlights.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "features/maps/maps_screen/expanded_timeline_panel.h"
#include "features/maps/maps_screen/year_range_slider.h"
#include "platform/preferences/preferences.h"
#include "support/fixture_maps.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The maps page as the panel sees it: a widget holding the highlights, the panel inside it.
struct TimelineHarness {
    // Declared as a value and the parent of the other three objects, which it deletes with itself.
    // The raw pointers below are valid as long as the harness lives.
    QWidget page;
    Preferences* prefs;
    MapHighlights* highlights;
    ExpandedTimelinePanel* panel;

    // A null repository is allowed and puts the data view in its "no database" state, which suits
    // tests that only move the window.
    TimelineHarness(const QString& prefsPath, std::shared_ptr<HistoricalMapQueryRepository> queries, int start = 0,
                    int end = 100)
    {
        prefs = new Preferences(prefsPath, &page);
        // The preferences are delivered by a coroutine that finishes at once. It captures the
        // pointer itself and not the harness.
        highlights = new MapHighlights([p = prefs]() -> QCoro::Task<Preferences*> { co_return p; }, &page);
        // Loaded before the panel exists, because a change of highlights alters the request key
        // and would start a second request.
        runTask(highlights->loadUser(QStringLiteral("guest")));
        ExpandedTimelinePanel::Inputs in;
        in.startYear = start;
        in.endYear = end;
        in.queries = std::move(queries);
        panel = new ExpandedTimelinePanel(in, &page);
        // A fixed size keeps pixel positions in the tests repeatable. The page must also be shown,
        // since a child of a hidden window does not count as visible and visibleSurface would find
        // nothing.
        page.resize(1000, 420);
        panel->resize(1000, 420);
        page.show();
    }
};

// The panel can hold more than one gesture surface, so this picks the one on display, or null if
// there is none. Look it up again after the data view changes state, as the old one may be hidden
// by then.
TimelineGestureSurface* visibleSurface(QWidget* root)
{
    for (auto* s : root->findChildren<TimelineGestureSurface*>()) {
        if (s->isVisible())
            return s;
    }
    return nullptr;
}

} // namespace

class TestExpandedTimeline : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_maps;
    int m_prefsCount = 0;

    // Hands out a new file name per call, starting with prefs1.json, so that a highlight toggled
    // in one test is not loaded by the next.
    QString prefsPath() { return m_dir.filePath(QStringLiteral("prefs%1.json").arg(++m_prefsCount)); }
    // Opens the file read-only through its own worker, so the database must have been written
    // beforehand.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> queries(const QString& path) const
    {
        return std::make_shared<SqliteHistoricalMapQueryRepository>(
            std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
    }

private slots:
    // Qt Test runs this once before the other slots. They share the fixture file and open it for
    // reading.
    void initTestCase()
    {
        m_maps = m_dir.filePath(QStringLiteral("maps.sqlite"));
        writeFixtureMapsDatabase(m_maps);
    }

    void sliderUnderFourYearsGivesMidPlusMinusTwo()
    {
        TimelineHarness h(prefsPath(), nullptr, -1100, -900);
        QSignalSpy range(h.panel, &ExpandedTimelinePanel::rangeChanged);
        // The ends arrive in reverse order and 1.8 years apart. Their middle, -999.5, becomes
        // -1000, and two years on either side give -1002 to -998.
        h.panel->setViewportFromSlider(-998.6, -1000.4);
        QCOMPARE(h.panel->viewportStart(), -1002);
        QCOMPARE(h.panel->viewportEnd(), -998);
        QCOMPARE(range.count(), 1);
        QCOMPARE(range.at(0).at(0).toDouble(), -1002.0);
        QCOMPARE(h.panel->windowText(), QStringLiteral("1002 BC - 998 BC"));
        QCOMPARE(h.panel->slider()->divisions(), 4200);
    }

    void quarterYearDragsMoveOnTheFourth()
    {
        TimelineHarness h(prefsPath(), nullptr, -1100, -900);
        // A drag to the left moves towards later years. Fractions have to add up between calls:
        // three quarters leave the window where it is and the fourth completes the year. Rounding
        // each call by itself would lose slow drags altogether.
        for (int i = 0; i < 3; ++i) {
            h.panel->dragViewport(-1, 800);   // 200 years over 800 px: a quarter year
            QCOMPARE(h.panel->viewportStart(), -1100);
        }
        h.panel->dragViewport(-1, 800);
        QCOMPARE(h.panel->viewportStart(), -1099);
        QCOMPARE(h.panel->viewportEnd(), -899);
        QVERIFY(h.panel->deferContents());
    }

    void dragPastTheBoundKeepsTheSpan()
    {
        TimelineHarness h(prefsPath(), nullptr, -4000, -3800);
        // 800 px are the whole span, 200 years, which would put the start at -4200. It stops at
        // the lower bound of -4004, and the end follows to -3804 so that the window is not
        // squeezed.
        h.panel->dragViewport(800, 800);
        QCOMPARE(h.panel->viewportStart(), -4004);
        QCOMPARE(h.panel->viewportEnd(), -3804);
        // The same at the other side: the end stops at 200 and the start stays 200 years before
        // it.
        h.panel->dragViewport(-100000, 800);
        QCOMPARE(h.panel->viewportEnd(), 200);
        QCOMPARE(h.panel->viewportStart(), 0);
    }

    // The start window spans 200 years around -1000, and positive values widen it. The limits are
    // 800 years (-1400 to -600) and 50 years (-1025 to -975). An even span keeps the middle on a
    // whole year: 119 years on each side in the last row.
    void wheel_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("under 0.5: ignored") << 0.4 << -1100 << -900;
        QTest::newRow("far down: at most four times wider") << 10000.0 << -1400 << -600;
        QTest::newRow("far up: at most four times narrower") << -10000.0 << -1025 << -975;
        QTest::newRow("one notch: an odd span made even") << 100.0 << -1119 << -881;
    }
    void wheel()
    {
        QFETCH(double, dy);
        QFETCH(int, start);
        QFETCH(int, end);
        TimelineHarness h(prefsPath(), nullptr, -1100, -900);
        h.panel->wheelZoomViewport(dy);
        QCOMPARE(h.panel->viewportStart(), start);
        QCOMPARE(h.panel->viewportEnd(), end);
        // An ignored delta must not start the settle timer either, or a window that did not move
        // would be reported.
        QCOMPARE(h.panel->settleTimer()->isActive(), std::fabs(dy) >= 0.5);
    }

    void wheelEventsReachTheGestures()
    {
        TimelineHarness h(prefsPath(), queries(m_maps), 0, 100);
        // Data arrives asynchronously, so the test lets the event loop run until the canvas is up
        // before it looks for a surface.
        QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::canvas);
        QSignalSpy range(h.panel, &ExpandedTimelinePanel::rangeChanged);
        auto* surface = visibleSurface(h.panel);
        QVERIFY(surface);
        QWheelEvent down(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &down);
        QCOMPARE(h.panel->viewportStart(), -10);   // a notch is 100 px down: 120 years about 50
        QCOMPARE(h.panel->viewportEnd(), 110);
        QVERIFY(h.panel->settleTimer()->isActive());
        QCOMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::gridOnly);
        // The view has just changed from canvas to grid, so the visible surface is fetched anew.
        surface = visibleSurface(h.panel);
        QCOMPARE(range.count(), 0);
        QWheelEvent sideways(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(-50, 0), QPoint(-60, 0),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(surface, &sideways);
        QVERIFY(h.panel->viewportStart() < -10);   // the scroll delta goes to the drag as it is
        // Fires the timeout by hand to avoid waiting. It goes through the meta-object because
        // QTimer's signal cannot be emitted from outside. Both wheel gestures are then reported
        // with a single signal.
        QMetaObject::invokeMethod(h.panel->settleTimer(), "timeout");
        QCOMPARE(range.count(), 1);
        QVERIFY(!h.panel->deferContents());
    }

    void pinchOfOnePercentIsADrag()
    {
        TimelineHarness h(prefsPath(), queries(m_maps), 0, 100);
        QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::canvas);
        auto* surface = visibleSurface(h.panel);
        QVERIFY(surface);
        const auto* device = QPointingDevice::primaryPointingDevice();
        const auto send = [&](Qt::NativeGestureType type, double x, double value) {
            const QPointF local(x, 50);
            QNativeGestureEvent e(type, device, 2, local, local, surface->mapToGlobal(local), value, QPointF());
            QCoreApplication::sendEvent(surface, &e);
        };
        send(Qt::BeginNativeGesture, 100, 0);
        // The fingers move 100 px to the right with a scale change of 1%. That is too little to
        // count as zoom, so the span stays at 100 years and the window slides to earlier ones.
        send(Qt::ZoomNativeGesture, 200, 0.01);
        QCOMPARE(h.panel->viewportEnd() - h.panel->viewportStart(), 100);   // moved, not zoomed
        QVERIFY(h.panel->viewportStart() < 0);
        // 100 years divided by 2.02 are about 49.5, which becomes an even 50 around year 50. The
        // slide made before does not shift the result.
        send(Qt::ZoomNativeGesture, 200, 1.0);   // 1.01 × 2: about the centre of the start window
        QCOMPARE(h.panel->viewportStart(), 25);
        QCOMPARE(h.panel->viewportEnd(), 75);
        // Attached after the moves, so it counts what the end of the gesture sends: one report,
        // without waiting for the timer.
        QSignalSpy range(h.panel, &ExpandedTimelinePanel::rangeChanged);
        send(Qt::EndNativeGesture, 200, 0);
        QCOMPARE(range.count(), 1);
    }

    void pageWindowsIgnoredDuringAGesture()
    {
        TimelineHarness h(prefsPath(), nullptr, -1100, -900);
        h.panel->dragViewport(-40, 800);
        const int start = h.panel->viewportStart();
        ExpandedTimelinePanel::Inputs in;
        in.startYear = 0;
        in.endYear = 100;
        // While a drag is under way the page may still hand in its older window. Accepting it
        // would make the timeline jump back under the pointer.
        h.panel->setInputs(in);
        QCOMPARE(h.panel->viewportStart(), start);
        QSignalSpy range(h.panel, &ExpandedTimelinePanel::rangeChanged);
        // Ending the interaction reports the dragged window, and from then on the page may set it
        // again.
        h.panel->finishTimelineInteraction();
        QCOMPARE(range.count(), 1);
        QCOMPARE(range.at(0).at(0).toDouble(), double(start));
        in.startYear = 10;
        in.endYear = 50;
        h.panel->setInputs(in);   // between interactions the page's window holds
        QCOMPARE(h.panel->viewportStart(), 10);
        QCOMPARE(h.panel->viewportEnd(), 50);
    }

    void requestKey()
    {
        auto q = queries(m_maps);
        TimelineHarness h(prefsPath(), q, 0, 100);
        auto* view = h.panel->dataView();
        QTRY_COMPARE(view->shown(), TimelineDataView::Shown::canvas);
        const int started = view->requestsStarted();
        QCOMPARE(started, 1);
        QCOMPARE(view->requestKey(), QStringLiteral("0:100:"));
        // Inputs are replaced as a whole, so range and repository are repeated unchanged and the
        // selection is the one difference.
        ExpandedTimelinePanel::Inputs in;
        in.startYear = 0;
        in.endYear = 100;
        in.queries = q;
        in.selectedEntityId = QStringLiteral("david");
        h.panel->setInputs(in);   // the selection alone does not reload
        in.selectedEntityId = QStringLiteral("crucifixion");
        h.panel->setInputs(in);
        QCOMPARE(view->requestsStarted(), started);
        // Highlights are part of the request key, so toggling one starts exactly one more request
        // for the same years.
        runTask(h.highlights->toggle(QStringLiteral("feast")));
        QCOMPARE(view->requestsStarted(), started + 1);
        QCOMPARE(view->requestKey(), QStringLiteral("0:100::feast"));
        QTRY_COMPARE(view->shown(), TimelineDataView::Shown::canvas);
    }

    void dataViewStates()
    {
        {
            TimelineHarness h(prefsPath(), nullptr);
            QCOMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::noDatabase);
            QCOMPARE(h.panel->dataView()->messageText(), QStringLiteral("Timeline explorer requires SQLite map data."));
            // 100 px of 800 are 12.5 of the 100 years, and the window moves by the 12 whole ones.
            h.panel->dragViewport(-100, 800);   // gestures still move the window
            QCOMPARE(h.panel->viewportStart(), 12);
        }
        {
            TimelineHarness h(prefsPath(), queries(m_maps), 0, 100);
            // Checked before the event loop has run, so the answer cannot have arrived yet.
            QCOMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::loading);
            QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::canvas);
            h.panel->dragViewport(-100, 800);
            QCOMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::gridOnly);
        }
        {
            TimelineHarness h(prefsPath(), queries(m_maps), -3000, -2900);
            QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::empty);
            QCOMPARE(h.panel->dataView()->messageText(), QStringLiteral("No dated timeline items in this range."));
        }
        {
            // A valid database without the map tables: it opens, but the query fails. That must
            // read as an error and not as an empty range.
            const QString empty = m_dir.filePath(QStringLiteral("empty.sqlite"));
            sql::Database::open(empty)->exec(QStringLiteral("CREATE TABLE unrelated (x)"));
            TimelineHarness h(prefsPath(), queries(empty), 0, 100);
            QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::error);
            QCOMPARE(h.panel->dataView()->messageText(), QStringLiteral("Timeline data unavailable."));
        }
    }

    void aTappedMarkerOpensItsLink()
    {
        TimelineHarness h(prefsPath(), queries(m_maps), 0, 100);
        QTRY_COMPARE(h.panel->dataView()->shown(), TimelineDataView::Shown::canvas);
        QSignalSpy links(h.panel, &ExpandedTimelinePanel::openLink);
        // Markers are found by object name, which ends in the entity id. The same id appears in
        // the link that the click sends.
        auto* marker = h.panel->findChild<QAbstractButton*>(QStringLiteral("timelineMarker:crucifixion"));
        QVERIFY(marker);
        QTest::mouseClick(marker, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.at(0).at(0).toString(), QStringLiteral("zyv://maps/event/crucifixion?source=timeline"));
    }
};

// The tests show real widgets, so this uses the main macro without the guiless variant.
ZYV_QTEST_MAIN(TestExpandedTimeline)
#include "tst_expanded_timeline.moc"
