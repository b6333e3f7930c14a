// The Maps section on the built maps database through the application's own map services: it
// loads in query mode and draws markers, Routes adds route lines, a map link flies to its place,
// a marker tap centres without flying, and a slider move reloads the markers once.
#include "core/maps/historical_map_repository.h"
#include "features/maps/maps_screen/expanded_timeline_panel.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/maps/maps_screen/year_range_slider.h"
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "features/maps/widgets/map_detail_layer.h"
#include "features/maps/widgets/map_view_controls.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/frame_harness.h"
#include "support/real_map_services.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QTest>

#include <cmath>

using namespace zyv;

namespace {

// Looks an id up by type and label, so the tests need not hard-code ids. An unknown label gives an
// empty string, not a failure, which is why several callers check the result before using it.
QString entityIdFor(const char* type, const char* label)
{
    auto db = sql::Database::open(AssetBundle::pathOf(QStringLiteral("assets/db/zyv_maps.sqlite")),
                                  {sql::OpenMode::ReadOnly, false});
    const auto row = db->queryOne(QStringLiteral("SELECT entity_id FROM map_entities WHERE entity_type = ? AND label = ?"),
                                  {QString::fromLatin1(type), QString::fromLatin1(label)});
    return row ? row->text(QStringLiteral("entity_id")) : QString();
}

} // namespace

// Each test opens the page with openMaps, acts on a button, the map or the state, and then
// compares two sides: screen->state() for selection, layers and queries, and the surface's viewer
// for what is drawn. Loading, decoding and flights run asynchronously, so most checks after an
// action poll. All tests share one window.
class TestMapsRoad : public QObject {
    Q_OBJECT
    std::unique_ptr<test::ShellHarness> m_app;

    // The visible maps page once its markers are drawn over the decoded image.
    MapsScreen* openMaps(const QString& route = QStringLiteral("/maps"))
    {
        // Each call pushes a route on the shared harness, so more than one maps page may exist in
        // the window; the search below takes only a visible one.
        m_app->push(route);
        MapsScreen* found = nullptr;
        (void)QTest::qWaitFor([&] {
            // Cleared on every poll, so a page that was visible earlier but no longer is cannot be
            // returned.
            found = nullptr;
            for (auto* s : m_app->window.findChildren<MapsScreen*>()) {
                if (s->isVisible())
                    found = s;
            }
            // The null test guards the rest. Overlays that are loaded but not yet placed, or
            // placed before the image is decoded, do not end the wait.
            return found && found->state()->overlays() && !found->state()->overlaysLoading()
                   && found->surface()->viewer()->isImageReady() && !found->surface()->viewer()->placed().empty();
        }, 20000);
        // The wait's own result is dropped. If no marker has been placed after 20 seconds the
        // caller gets nullptr, which its QVERIFY turns into a failure.
        return found && !found->surface()->viewer()->placed().empty() ? found : nullptr;
    }

    // The middle of the part of the map that the detail card leaves free.
    static QPointF visibleCentre(InteractiveSvgMapViewer* viewer)
    {
        // With a viewer 1280 wide and an inset of 400 on the right, the centre is at x 440, not
        // 640. The insets are read at each call because they can change while a test runs.
        return QRectF(viewer->rect()).marginsRemoved(viewer->inputs().viewportInsets).center();
    }

    // Pictures of what the map shows now, in both themes, at 1280 × 720 and 900 × 600.
    void pictures(const QString& name, InteractiveSvgMapViewer* viewer, const std::function<void()>& again = {})
    {
        // A resize can upset the view the caller has set up; `again` lets the caller set it up
        // anew before the picture is taken.
        for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
            m_app->window.resize(size);
            test::saveThemeShots(*m_app, name + QStringLiteral("-") + QString::number(size.width()), [&] {
                QTRY_VERIFY(viewer->isImageReady());
                // Calling an empty std::function throws, and most callers pass none.
                if (again)
                    again();
                // A failed check in here only leaves this lambda: it is recorded, but the loop
                // goes on with the other pictures.
                QTRY_VERIFY_WITH_TIMEOUT(!viewer->isFlying(), 10000);
            });
        }
        // Later tests share this window, and some use positions that fit 1280 × 720, so the size
        // is put back and the event loop given a moment to lay it out.
        m_app->window.resize(1280, 720);
        QTest::qWait(50);
    }

private slots:
    // Builds the harness at the size that the fixed screen positions in the tests assume.
    void initTestCase()
    {
        if (!AssetBundle::exists(QStringLiteral("assets/db/zyv_maps.sqlite")))
            QSKIP(qPrintable(QStringLiteral("real maps database not built under %1: run scripts/build-corpus")
                                 .arg(AppPaths::dataDir())));
        m_app = std::make_unique<test::ShellHarness>(test::addRealMapServices, QSize(1280, 720), true);
    }
    void cleanupTestCase() { m_app.reset(); }

    void theSectionDrawsMarkersInQueryMode()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        QVERIFY(screen->state()->queryMode());
        auto* viewer = screen->surface()->viewer();
        // Only a lower bound, so the data can grow without touching the test.
        QVERIFY(viewer->targets().size() > 50);
        QCOMPARE(viewer->image().size(), QSize(4096, 2253));
        QVERIFY(viewer->accessibleName().startsWith(QStringLiteral("Historical map. ")));
        // The id comes from the database, not from the map's state, so this compares two
        // independent sources.
        QVERIFY(viewer->scaleBar()->value().has_value());
        // Without a selection the map centres on Jerusalem as far as zoom 1 allows.
        QCOMPARE(screen->state()->centerEntityId(), std::optional<QString>(entityIdFor("place", "Jerusalem")));
    }

    void routesAddRouteLines()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        // Counts afresh at each call, because the shapes are replaced when the overlays reload.
        const auto routeShapes = [&] {
            return std::count_if(viewer->shapeTargets().begin(), viewer->shapeTargets().end(), [](const auto& s) {
                return s.entity.kind == HistoricalMapSelectableKind::route;
            });
        };
        // Routes must be off at the start; otherwise the click below would switch them off instead
        // of on.
        QCOMPARE(routeShapes(), 0);
        auto* routes = screen->surface()->rail()->button(QStringLiteral("route"));
        QVERIFY(routes && routes->isEnabled());
        QTest::mouseClick(routes, Qt::LeftButton);
        // The set of layers changes with the click itself, so it is checked without waiting; the
        // lines follow after the reload.
        QVERIFY(screen->state()->enabledLayers().contains(QStringLiteral("route")));
        QTRY_VERIFY(!screen->state()->overlaysLoading());
        QVERIFY(routes->isEnabled());
        QVERIFY(routeShapes() >= 3);
        // A second click must take the lines away again, which also leaves the layer as it was
        // found.
        QTest::mouseClick(routes, Qt::LeftButton);
        QTRY_VERIFY(!screen->state()->overlaysLoading() && routeShapes() == 0);
    }

    void aPlaceLinkFliesThere()
    {
        const QString jerusalem = entityIdFor("place", "Jerusalem");
        QVERIFY(!jerusalem.isEmpty());
        // The link carries the database id, and opening it must select the place without any
        // further click.
        auto* screen = openMaps(QStringLiteral("zyv://maps/place/") + jerusalem);
        QVERIFY(screen);
        QCOMPARE(screen->state()->selectedEntityId(), std::optional<QString>(jerusalem));
        auto* viewer = screen->surface()->viewer();
        // Waits for the start before the end: "not flying" is also true before the flight has
        // begun, so the next line alone could pass too early.
        QTRY_VERIFY(viewer->isFlying());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->isFlying(), 10000);
        QVERIFY(viewer->transform()->value().s > 4);
        const auto at = viewer->viewPositionOf(jerusalem);
        QVERIFY(at);
        const QPointF centre = visibleCentre(viewer);
        // The place must come to rest within 30 pixels of the middle of the free area, not of the
        // whole viewer. On failure the message gives where it ended up.
        QVERIFY2(std::hypot(at->x() - centre.x(), at->y() - centre.y()) < 30,
                 qPrintable(QStringLiteral("%1,%2").arg(at->x()).arg(at->y())));
    }

    void aMarkerTapCentresWithoutFlying()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        // Close in on Jerusalem, then tap the single marker nearest the middle that is not there yet.
        const auto jerusalem = viewer->viewPositionOf(entityIdFor("place", "Jerusalem"));
        QVERIFY(jerusalem);
        // Zooming in around Jerusalem spreads the markers out, so that single ones can be found
        // among the clusters.
        viewer->zoomAtViewportPoint(*jerusalem, 6);
        // Kept for the last check: the tap may move the map but must not change its scale.
        const double zoom = viewer->transform()->value().s;
        const map_markers::PlacedOverlay* chosen = nullptr;
        double best = 1e9;
        // Of the markers that stand alone, takes the nearest to the middle but more than 40 pixels
        // away, so that centring it is a real move. The rectangle spans x 120 to 1160 and y 140 to
        // 620, which keeps the choice away from the window's edges.
        for (const auto& g : viewer->placed()) {
            const QPointF p = viewer->transform()->value().map(g.center);
            const double d = std::hypot(p.x() - visibleCentre(viewer).x(), p.y() - visibleCentre(viewer).y());
            if (g.members.size() == 1 && d > 40 && d < best && QRectF(120, 140, 1040, 480).contains(p)) {
                best = d;
                chosen = &g;
            }
        }
        QVERIFY(chosen);
        // The id and the tap point are copied out before the click, since `chosen` points into the
        // viewer's own list, which can change once the map moves.
        const QString id = chosen->members.front()->target->entity.entityId;
        // Marker rectangles are kept in content coordinates; the transform turns them into the
        // viewer position that the click needs.
        const QPointF at = viewer->transform()->value().map(chosen->markerRect.center());
        QTest::mouseClick(viewer, Qt::LeftButton, {}, at.toPoint());
        QTRY_COMPARE(screen->state()->selectedEntityId(), std::optional<QString>(id));
        // A tap selects without asking for a flight, unlike a link or a search pick.
        QVERIFY(!screen->state()->flyRequestKey());
        // Both the marker's position and the free centre are read again on each poll, because the
        // card that opens can change the insets while the map is moving.
        QTRY_VERIFY(viewer->viewPositionOf(id)
                    && std::hypot(viewer->viewPositionOf(id)->x() - visibleCentre(viewer).x(),
                                  viewer->viewPositionOf(id)->y() - visibleCentre(viewer).y())
                           < 2);
        QVERIFY(!viewer->isFlying());
        QCOMPARE(viewer->transform()->value().s, zoom);
    }

    void aClusterTapListsItsEntities()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        // Any group with more than one member will do, so the first is taken.
        const auto cluster = std::find_if(viewer->placed().begin(), viewer->placed().end(),
                                          [](const auto& g) { return g.members.size() > 1; });
        QVERIFY(cluster != viewer->placed().end());
        // The second member is used because picking the first could not tell a right answer from a
        // sheet that always selects its first row. Id and count are copied before the click, while
        // the iterator is still good.
        const QString second = cluster->members[1]->target->entity.entityId;
        const qsizetype members = qsizetype(cluster->members.size());
        const QPointF at = viewer->transform()->value().map(cluster->markerRect.center());
        QTest::mouseClick(viewer, Qt::LeftButton, {}, at.toPoint());
        QWidget* sheet = nullptr;
        // The sheet is looked up on every poll, as it appears only after the click. The inner
        // parentheses hold the assignment, and the null test comes before isVisible().
        QTRY_VERIFY((sheet = m_app->window.findChild<QWidget*>(QStringLiteral("mapGroupSheet"))) && sheet->isVisible());
        const auto rows = sheet->findChildren<QAbstractButton*>(QStringLiteral("mapGroupRow"));
        QCOMPARE(rows.size(), members);
        // Row 1 must select members[1], so the sheet has to list the entities in the cluster's
        // order.
        QTest::mouseClick(rows[1], Qt::LeftButton);
        QTRY_COMPARE(screen->state()->selectedEntityId(), std::optional<QString>(second));
    }

    void aSliderMoveReloadsOnce()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* state = screen->state();
        auto* bar = screen->surface()->bar();
        // The counter only tells something by its difference, since opening the page has already
        // started queries.
        const int before = state->overlayQueriesStarted();
        bar->slider()->setFocus();
        // Two presses in quick succession fall within one debounce: the range moves at once, while
        // the query waits for the timer. Two moves must therefore give before + 1, not before + 2.
        QTest::keyClick(bar->slider(), Qt::Key_Right);
        QTest::keyClick(bar->slider(), Qt::Key_Right);
        QVERIFY(state->timelineRange().start > -4004);
        QVERIFY(state->rangeDebounce()->isActive());
        // Checked while the timer is still running; a query started by the key press itself would
        // show up here.
        QCOMPARE(state->overlayQueriesStarted(), before);
        QTRY_COMPARE(state->overlayQueriesStarted(), before + 1);
        QTRY_VERIFY(!state->overlaysLoading());
        QVERIFY(!state->rangeDebounce()->isActive());
        // Opening the timeline swaps the bar and the rail for the larger panel. The count at the
        // end proves that this starts no query, and that no late second one came from the slider.
        QTest::mouseClick(bar->expandButton(), Qt::LeftButton);
        QVERIFY(state->timelineExpanded());
        QTRY_VERIFY(screen->surface()->timeline()->isVisible());
        QVERIFY(!bar->isVisible() && !screen->surface()->rail()->isVisible());
        QCOMPARE(state->overlayQueriesStarted(), before + 1);
    }

    // Picks as the search makes them, on the real data, each pictured in both themes at both sizes.
    void judahPickedShowsItsOutline()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        const QString judah = entityIdFor("region", "Judah");
        QVERIFY(!judah.isEmpty());
        runTask(screen->state()->selectResult({judah, QStringLiteral("Judah"), HistoricalMapTargetKind::region, {}, {}}));
        // The selection can be set before its shape is loaded, so the wait covers both the reload
        // and the outline itself.
        QTRY_VERIFY(!screen->state()->overlaysLoading() && viewer->focusTargetById(judah));
        const auto regions = std::count_if(viewer->shapeTargets().begin(), viewer->shapeTargets().end(),
                                           [](const auto& s) { return s.entity.kind == HistoricalMapSelectableKind::region; });
        // Picking one region must not leave it alone on the map: the others are drawn as well.
        QVERIFY(regions >= 10);
        QTRY_VERIFY(screen->state()->detailEntity());
        // The flight must be seen to start before its end is awaited, or the bounds below could be
        // measured before the map has moved.
        QTRY_VERIFY(viewer->isFlying());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->isFlying(), 10000);
        // The whole outline in the part of the map the card and the bar leave free.
        const QRectF free = QRectF(viewer->rect()).marginsRemoved(viewer->inputs().viewportInsets);
        const QRectF bounds = *viewer->focusTargetById(judah)->imageBounds;
        // Two steps: image pixels to the content rectangle the image is laid out in, then the
        // current zoom and shift to viewer coordinates.
        const auto toView = [&](QPointF image) {
            return viewer->transform()->value().map(
                map_view::toContent(image, viewer->layout().contentRect, viewer->inputs().imageSize));
        };
        // Both rectangles are upright, so if two opposite corners lie inside, the whole outline's
        // bounds do.
        QVERIFY(free.contains(toView(bounds.topLeft())) && free.contains(toView(bounds.bottomRight())));
        // Without this, a view zoomed far out would also hold the whole outline and pass.
        QVERIFY2(viewer->transform()->value().s > 5, qPrintable(QString::number(viewer->transform()->value().s)));
        pictures(QStringLiteral("maps-judah"), viewer);
    }

    void jerusalemPickedOpensItsCard()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        const QString jerusalem = entityIdFor("place", "Jerusalem");
        // The map already centres on Jerusalem before the pick, yet the pick must still open the
        // card and start a flight.
        QCOMPARE(screen->state()->centerEntityId(), std::optional<QString>(jerusalem));
        runTask(screen->state()->selectResult({jerusalem, QStringLiteral("Jerusalem"), HistoricalMapTargetKind::place, {}, {}}));
        QTRY_VERIFY(screen->surface()->detailCard() && screen->surface()->detailCard()->isVisible());
        QTRY_VERIFY(viewer->isFlying());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->isFlying(), 10000);
        const QPointF at = *viewer->viewPositionOf(jerusalem);
        QVERIFY(std::hypot(at.x() - visibleCentre(viewer).x(), at.y() - visibleCentre(viewer).y()) < 30);
        // Being near the free centre is not enough by itself; the card must not cover the place
        // either.
        QVERIFY(!screen->surface()->detailCard()->geometry().contains(at.toPoint()));
        pictures(QStringLiteral("maps-jerusalem"), viewer);
    }

    void theExodusPickedWithTheTimelineOpen()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        // Opened before the pick, so that the flight has to reckon with the space the timeline
        // takes.
        screen->state()->setTimelineExpanded(true);
        const QString exodus = entityIdFor("event", "The exodus from Egypt");
        QVERIFY(!exodus.isEmpty());
        runTask(screen->state()->selectResult(
            {exodus, QStringLiteral("The exodus from Egypt"), HistoricalMapTargetKind::event, {}, {}}));
        QTRY_VERIFY(screen->surface()->detailCard() && screen->surface()->detailCard()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->isFlying(), 10000);
        const auto at = viewer->viewPositionOf(exodus);
        QVERIFY(at);
        // y grows downwards, so a larger value than the panel's bottom means the event lies below
        // the timeline, in the open part of the map.
        QVERIFY2(at->y() > screen->surface()->placement().timeline.bottom(), qPrintable(QString::number(at->y())));
        QVERIFY(!screen->surface()->detailCard()->geometry().contains(at->toPoint()));
        pictures(QStringLiteral("maps-exodus-timeline"), viewer);
    }

    void bethelAtFiveKilometres()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        const QString bethel = entityIdFor("place", "Bethel");
        const auto zoomToFive = [&] {
            // Zooms far out first, so the steps that follow do not depend on the scale the view
            // had before.
            viewer->zoomAtViewportPoint(visibleCentre(viewer), 1.0 / 700);
            // Closes in by a tenth at a time until the scale bar reads 5 km or less. The bar may
            // have no value, so that is tested before it is read. Eighty steps multiply the zoom
            // by about 2000 at most, which bounds the loop if 5 km is never reached.
            for (int i = 0; i < 80 && !(viewer->scaleBar()->value() && viewer->scaleBar()->value()->km <= 5); ++i)
                viewer->zoomAtViewportPoint(*viewer->viewPositionOf(bethel), 1.1);
        };
        zoomToFive();
        // The loop also stops below 5 km, so this makes sure it stopped exactly there.
        QCOMPARE(viewer->scaleBar()->value()->km, 5.0);
        // The finer layer's finest tiles show there, once decoded.
        QVERIFY(viewer->detailLayer()->available());
        // The level alone is not enough: tiles still pending would leave gaps in the picture.
        QTRY_VERIFY(viewer->detailLayer()->lastLevel() == 16 && viewer->detailLayer()->pendingTiles() == 0);
        // Passes zoomToFive along, because the pictures are taken at two window sizes and the zoom
        // is set again for each.
        pictures(QStringLiteral("maps-bethel-5km"), viewer, zoomToFive);
    }

    void shots()
    {
        auto* screen = openMaps();
        QVERIFY(screen);
        auto* viewer = screen->surface()->viewer();
        test::saveThemeShots(*m_app, QStringLiteral("maps-page"), [&] {
            QTRY_VERIFY(viewer->isImageReady());
        });
        // Judah's hill country, close enough for the place labels.
        const QString judah = entityIdFor("place", "Hebron");
        // Despite its name, `judah` holds the id of the place Hebron. The callback zooms far out
        // before closing in ninefold, so running it again gives the same scale instead of
        // multiplying it. Without a position for the place, the picture shows the wide view.
        test::saveThemeShots(*m_app, QStringLiteral("maps-zoomed"), [&] {
            QTRY_VERIFY(viewer->isImageReady());
            viewer->zoomAtViewportPoint(visibleCentre(viewer), 1.0 / 700);
            const auto at = viewer->viewPositionOf(judah);
            if (at)
                viewer->zoomAtViewportPoint(*at, 9);
        });
    }
};

// As the Q_OBJECT class lives in this .cpp, the moc output is included below, after its
// definition.
ZYV_QTEST_MAIN(TestMapsRoad)
#include "tst_maps_road.moc"
