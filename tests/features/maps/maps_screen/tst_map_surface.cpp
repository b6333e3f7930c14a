// The map surface: where its children sit, the layer rail while markers load, the timeline bar's
// texts, the themed image paths, and the failure state's Retry.
#include "core/maps/historical_map_repository.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "features/maps/maps_screen/map_search_panel.h"
#include "features/maps/maps_screen/map_suggestion_buttons.h"
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/maps/maps_screen/timeline_grid.h"
#include "features/maps/maps_screen/year_range_slider.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "platform/paths/app_paths.h"
#include "settings/display_settings.h"
#include "shared/widgets/loading_message.h"
#include "support/fixture_maps.h"
#include "support/gated_map_queries.h"
#include "support/task_runner.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

#include <stdexcept>

using namespace zyv;
using namespace zyv::test;

namespace tst_map_surface {

namespace rules = zyv::maps_screen_rules;

namespace {

// Takes the content by value: a coroutine keeps its parameters in its own frame, so the content
// outlives the loader call that started it.
QCoro::Task<HistoricalMapContent> giveContent(HistoricalMapContent content)
{
    co_return content;
}

// Fails its first load, then gives the content.
class FlakyMapRepository final : public HistoricalMapRepository {
public:
    explicit FlakyMapRepository(HistoricalMapContent content) : m_content(std::move(content)) {}
    // The exception leaves through the task, so whoever awaits the load sees it, not the code that
    // merely calls load().
    QCoro::Task<HistoricalMapContent> load() override
    {
        // Counted before the decision, so failed loads are included: call 1 throws, call 2 returns
        // the content, and loads is then 2, as retry() expects.
        if (++loads == 1)
            throw std::runtime_error("no maps today");
        co_return m_content;
    }
    int loads = 0;

private:
    HistoricalMapContent m_content;
};

// The built base map's: 4096 × 2253 pixels over 10° to 50° east, 22° to 44° north.
MapCalibration baseMapCalibration()
{
    // The scale is practically the same both ways: 4096 pixels over 40° and 2253 over 22° each
    // give about 102.4 pixels per degree.
    HistoricalMapGeoMetadata meta;
    meta.north = 44;
    meta.south = 22;
    meta.west = 10;
    meta.east = 50;
    meta.localDisplayCorrection = false;
    return MapCalibration::fromMetadata(meta, {4096, 2253});
}

// Jerusalem among its neighbours in a pack, with an event there: the pack-mode page.
HistoricalMapContent packContent()
{
    // The places lie close together on purpose: from Emmaus at 34.99° to Jericho at 35.44° is
    // 0.45°, about 46 of the image's 4096 pixels. A flight to one of them has to zoom far in to
    // tell them apart.
    HistoricalMapContent content;
    content.calibration = baseMapCalibration();
    const auto place = [](const char* id, const char* label, double lat, double lng) {
        HistoricalPlace p;
        p.id = QString::fromLatin1(id);
        p.label = QString::fromLatin1(label);
        p.latLng = HistoricalLatLng{lat, lng};
        return p;
    };
    // Built outside the list because it needs a Strong's key besides what the helper sets.
    auto jerusalem = place("jerusalem", "Jerusalem", 31.778, 35.235);
    jerusalem.strongsKeys = {QStringLiteral("H3389")};
    content.pack.places = {place("bethlehem", "Bethlehem", 31.705, 35.2), jerusalem,
                           place("jericho", "Jericho", 31.87, 35.44),     place("bethany", "Bethany", 31.77, 35.26),
                           place("gibeon", "Gibeon", 31.85, 35.18),       place("emmaus", "Emmaus", 31.84, 34.99)};
    HistoricalEvent crucifixion;
    crucifixion.id = QStringLiteral("crucifixion");
    crucifixion.label = QStringLiteral("Crucifixion");
    crucifixion.startYear = 30;
    crucifixion.endYear = 33;
    // The event has no coordinates of its own. It is tied to the map by this id, which must match
    // a place in the pack.
    crucifixion.primaryPlaceId = QStringLiteral("jerusalem");
    content.pack.events = {crucifixion};
    // Must equal the size given to baseMapCalibration(), since positions are computed in that
    // image's pixels.
    content.imageSize = {4096, 2253};
    return content;
}

// The page over `content` in a 1280 × 720 surface, shown, its markers in.
struct ShownPage {
    // The surface is built on the state, so the state is declared first and destroyed last.
    MapsScreenState state;
    MapSurface surface;
    // The loader holds its own copy of the content. The surface gets its size and is shown before
    // load(), so the markers arrive in a viewer that already has its final size.
    explicit ShownPage(const HistoricalMapContent& content, QSize size = QSize(1280, 720))
        : state(HistoricalMapRouteArgs::explorer(), [c = content] { return giveContent(c); }), surface(state, nullptr)
    {
        surface.resize(size);
        surface.show();
        state.load();
    }
    // In query mode the overlays come from a separate load that must have finished; in pack mode
    // there is none to wait for. Both then need a ready image and at least one marker, since the
    // tests go on to select and fly.
    bool settled() const
    {
        return state.content() && (!state.queryMode() || (state.overlays() && !state.overlaysLoading()))
               && surface.viewer()->isImageReady() && !surface.viewer()->targets().empty();
    }
    // Where the selection sits when the running flight ends.
    std::optional<QPointF> flightEndOf(const QString& id) const
    {
        // Takes the target's image position to the viewer's content rectangle and then through the
        // transform the flight will end with, so the result is in view pixels without waiting for
        // the animation. Empty when no flight is running or the viewer has no target with that id.
        const auto* viewer = surface.viewer();
        const auto end = viewer->flyEnd();
        const auto target = viewer->focusTargetById(id);
        if (!end || !target)
            return std::nullopt;
        return end->map(map_view::toContent(target->imagePos, viewer->layout().contentRect, viewer->inputs().imageSize));
    }
};

} // namespace

// Most tests build their own state and surface over a copy of the shared content, so layers
// switched on or a search opened in one do not show in the next.
class TestMapSurface : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    HistoricalMapContent m_content;
    // The gate in front of the queries behind m_content. A test can hold one of them back to look
    // at the page while it loads.
    std::shared_ptr<GatedQueries> m_gated;

private slots:
    // Runs once before the tests. The database file lies in m_dir, a member, and so stays on disk
    // as long as the test object.
    void initTestCase()
    {
        m_content = fixtureMapContent(m_dir.filePath(QStringLiteral("maps.sqlite")), &m_gated);
        // Without a picture to load the viewer still becomes ready and draws its markers over an
        // empty map.
        m_content.imageAssetPath.reset();
        // Gives the query content the same projection as packContent(), so flights in both modes
        // are measured on the same scale.
        m_content.calibration = baseMapCalibration();
    }

    // An empty rectangle in a row means the part is hidden, and the body then skips comparing it.
    // Rail, search and card positions are checked in each row.
    void placement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("searchOpen");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<QRect>("barRect");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<QRect>("timelineRect");
        QTest::addColumn<QRect>("searchRect");
        QTest::addColumn<int>("cardLeft");
        // The margins can be read from the numbers: the bar ends at 80 + 1190 = 1270, 10 short of
        // the right edge, and the card is 640 wide and 12 from that edge, so it starts at 628.
        QTest::newRow("wide") << 1280 << false << false << true << QRect(80, 8, 1190, 66) << true << QRect()
                              << QRect(10, 10, 520, 48) << 1280 - 12 - 640;
        // One layout narrower: the bar starts at 58 and ends at 58 + 771 = 829, still 10 from the
        // edge. The card moves to the left margin of 12, and the search field fills the width less
        // 10 on both sides.
        QTest::newRow("839 px: narrow") << 839 << false << false << true << QRect(58, 8, 771, 66) << true << QRect()
                                        << QRect(10, 10, 819, 48) << 12;
        QTest::newRow("search open") << 1280 << true << false << false << QRect() << false << QRect()
                                     << QRect(10, 10, 520, 48) << 1280 - 12 - 640;
        // The expanded timeline takes over the bar's left edge, top and width, with the height of
        // 380 passed to compute().
        QTest::newRow("timeline expanded") << 1280 << false << true << false << QRect() << false
                                           << QRect(80, 8, 1190, 380) << QRect(10, 10, 520, 48) << 1280 - 12 - 640;
        // When narrow the timeline no longer leaves room on the left for the buttons: it runs from
        // 10 to 690 of 700.
        QTest::newRow("expanded and narrow") << 700 << false << true << false << QRect() << false
                                             << QRect(10, 8, 680, 380) << QRect(10, 10, 680, 48) << 12;
    }
    void placement()
    {
        QFETCH(int, width);
        QFETCH(bool, searchOpen);
        QFETCH(bool, expanded);
        QFETCH(bool, bar);
        QFETCH(QRect, barRect);
        QFETCH(bool, rail);
        QFETCH(QRect, timelineRect);
        QFETCH(QRect, searchRect);
        QFETCH(int, cardLeft);
        // The placement is worked out from sizes and flags alone, so the rows need no widgets.
        const auto p = MapSurfacePlacement::compute(QSize(width, 720), searchOpen, expanded, QSize(44, 180), 380, 300);
        QCOMPARE(p.barShown, bar);
        if (bar)
            QCOMPARE(p.bar, barRect);
        QCOMPARE(p.railShown, rail);
        // The rail keeps its position even in the rows that hide it.
        QCOMPARE(p.rail, QPoint(10, 118));
        QCOMPARE(p.timelineShown, expanded);
        if (expanded)
            QCOMPARE(p.timeline, timelineRect);
        QCOMPARE(p.search, searchRect);
        QCOMPARE(p.detailCard.left(), cardLeft);
        // QRect::bottom() is top + height - 1, so 1 is added to get the true lower edge, here 708.
        QCOMPARE(p.detailCard.bottom() + 1, 720 - 12);
    }

    // Holds a query open to check that the rail's buttons are disabled during a load and work
    // again after it.
    void theRailWhileMarkersLoad()
    {
        auto& gated = m_gated;
        MapsScreenState state(HistoricalMapRouteArgs::explorer(), [c = m_content] { return giveContent(c); });
        MapSurface surface(state, nullptr);
        surface.resize(1280, 720);
        surface.show();
        state.load();
        // The first load has to be finished before holdNext(), or the gate would catch one of its
        // queries instead of the one meant.
        QTRY_VERIFY(state.overlays() && !state.overlaysLoading());
        auto* routes = surface.rail()->button(QStringLiteral("route"));
        QVERIFY(routes && routes->isEnabled());
        QCOMPARE(routes->toolTip(), QStringLiteral("Show Routes"));
        QCOMPARE(surface.rail()->button(QStringLiteral("place"))->toolTip(), QStringLiteral("Hide Places"));
        // The next query now waits until open(), so the loading state lasts as long as the checks
        // need.
        gated->holdNext();
        // The load is already under way when this call returns, which is why the button can be
        // checked on the next line. The task is kept so that it can be run to its end once the
        // gate is open.
        auto loading = state.loadOverlayPack(state.enabledLayers());
        QVERIFY(!routes->isEnabled());
        QTest::mouseClick(routes, Qt::LeftButton);   // does nothing while disabled
        QVERIFY(!state.enabledLayers().contains(QStringLiteral("route")));
        gated->open();
        runTask(std::move(loading));
        QVERIFY(routes->isEnabled());
        // The same click now takes effect: the layer is switched on, which starts a load of its
        // own, and the tooltip turns from Show to Hide when that is done.
        QTest::mouseClick(routes, Qt::LeftButton);
        QVERIFY(state.enabledLayers().contains(QStringLiteral("route")));
        QTRY_VERIFY(!state.overlaysLoading());
        QCOMPARE(routes->toolTip(), QStringLiteral("Hide Routes"));
    }

    // Opening the search hides the two buttons, the rail and the bar, and closing it brings them
    // back. The surface has a search panel only while the search is open.
    void theSearchTakesTheButtonsPlace()
    {
        MapsScreenState state(HistoricalMapRouteArgs::explorer(), [c = m_content] { return giveContent(c); });
        MapSurface surface(state, nullptr);
        surface.resize(1280, 720);
        surface.show();
        state.load();
        QTRY_VERIFY(state.overlays() && !state.overlaysLoading());
        QVERIFY(surface.searchButton()->isVisible() && surface.newEntryButton()->isVisible());
        QCOMPARE(surface.searchButton()->toolTip(), QStringLiteral("Search maps"));
        QCOMPARE(surface.newEntryButton()->pos(), QPoint(10, 64));
        QTest::mouseClick(surface.searchButton(), Qt::LeftButton);
        QVERIFY(surface.searchPanel());
        // Focus arrives through the event loop, so it is polled and not checked at once.
        QTRY_VERIFY(surface.searchPanel()->field()->hasFocus());
        QVERIFY(!surface.searchButton()->isVisible() && !surface.newEntryButton()->isVisible());
        QVERIFY(!surface.rail()->isVisible() && !surface.bar()->isVisible());
        QCOMPARE(surface.searchPanel()->geometry().topLeft(), QPoint(10, 10));
        QCOMPARE(surface.searchPanel()->width(), 520);
        QTest::keyClicks(surface.searchPanel()->field(), QStringLiteral("jeru"));
        QTRY_VERIFY(!surface.searchPanel()->chips().isEmpty());
        // A tap on the map takes the focus from the field; the panel stays.
        QTest::mouseClick(surface.viewer(), Qt::LeftButton, {}, QPoint(900, 500));
        QVERIFY(!surface.searchPanel()->field()->hasFocus());
        QTest::mouseClick(surface.searchPanel()->closeButton(), Qt::LeftButton);
        QVERIFY(!state.searchOpen());
        // The panel is gone, not just hidden: the accessor gives null, so a pointer fetched
        // earlier must not be used after closing.
        QVERIFY(!surface.searchPanel());
        QVERIFY(surface.searchButton()->isVisible() && surface.rail()->isVisible() && surface.bar()->isVisible());
    }

    // The rows sit on both sides of the widths where the text changes: at 430 the eras are shown,
    // at 429 they are dropped, and at 299 the years are not shown, though yearsText() still
    // returns the short form.
    void barTexts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("299: no years") << 299 << false << "1000 - 30";
        QTest::newRow("429: no era") << 429 << true << "1000 - 30";
        QTest::newRow("430: with the era") << 430 << true << "1000 BC - 30 AD";
    }
    void barTexts()
    {
        QFETCH(int, width);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        MapOverlayControls bar;
        // Years before Christ are negative: -1000 reads as "1000 BC".
        bar.setYears(-1000, 30, -4004, 200);
        bar.resize(width, MapOverlayControls::kHeight);
        QCOMPARE(bar.yearsTextShown(), shown);
        QCOMPARE(bar.yearsText(), text);
        // The bounds span 200 + 4004 = 4204 years but the slider has 4000 divisions, so one
        // division is about 1.05 years, not exactly one.
        QCOMPARE(bar.slider()->divisions(), 4000);
        // Years outside the bounds are shown clamped.
        bar.setYears(-5000, 900, -4004, 200);
        // The start of -5000 is raised to the lower bound of -4004, and the text begins with that.
        QVERIFY(bar.yearsText().startsWith(QStringLiteral("4004")));
    }

    // The dark name puts "_dark" before "_web", not after it. An image under another name keeps
    // its path in the dark theme too.
    void themedImages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light") << "assets/maps/Ancientworld.png" << false << "assets/maps/Ancientworld.png";
        QTest::newRow("dark") << "assets/maps/Ancientworld.png" << true << "assets/maps/Ancientworld_dark.png";
        QTest::newRow("dark web") << "x/Ancientworld_web.png" << true << "x/Ancientworld_dark_web.png";
        QTest::newRow("another image") << "x/Other.png" << true << "x/Other.png";
    }
    void themedImages()
    {
        QFETCH(QString, path);
        QFETCH(bool, dark);
        QFETCH(QString, expected);
        QCOMPARE(rules::themedMapImageAssetPath(path, dark), expected);
    }

    // The content has both an installed file and an asset; the viewer must get the file's path and
    // no asset path.
    void anInstalledImageIsUsedAsItIs()
    {
        HistoricalMapContent installed = m_content;
        installed.imageFilePath = m_dir.filePath(QStringLiteral("Ancientworld.png"));
        installed.imageAssetPath = QStringLiteral("assets/maps/Ancientworld.png");
        MapsScreenState state(HistoricalMapRouteArgs::explorer(), [c = installed] { return giveContent(c); });
        MapSurface surface(state, nullptr);
        state.load();
        QTRY_VERIFY(state.content());
        QCOMPARE(surface.viewer()->inputs().imageFilePath, installed.imageFilePath);
        QVERIFY(surface.viewer()->inputs().imageAssetPath.isEmpty());
        // A missing file counts as ready: markers still draw over an empty map.
        QTRY_VERIFY(surface.viewer()->isImageReady());
    }

    // Calls setInputs() several times with the same object, as a rebuilding page would, and checks
    // that the user's view survives. It ends with taps and drags on the same viewer.
    void theViewAcrossRebuilds()
    {
        // Three places on a 2000 × 2000 image without a file: the markers draw over an empty map.
        const auto row = [](const char* id, double x, double y) {
            HistoricalMapOverlay o;
            o.entityId = QString::fromLatin1(id);
            o.entityType = QStringLiteral("place");
            o.label = QString::fromLatin1(id);
            o.point = {x, y};
            return o;
        };
        MapViewInputs in;
        in.imageSize = QSizeF(2000, 2000);
        in.overlays = std::vector<HistoricalMapOverlay>{row("a", 1000, 1000), row("b", 1100, 1000), row("c", 400, 400)};
        in.shapes = std::vector<HistoricalMapShape>{};
        InteractiveSvgMapViewer viewer;
        viewer.resize(1000, 500);
        std::vector<QString> picked;
        // The viewer reports picks through this callback; collecting them shows both which marker
        // was tapped and that a drag adds none.
        viewer.onEntitySelected = [&](const HistoricalMapSelectableEntity& e) { picked.push_back(e.entityId); };
        viewer.setInputs(in);
        QTRY_VERIFY(viewer.isImageReady());
        // The wheel: a notch up zooms in by about 1.197 about the pointer.
        QWheelEvent wheel(QPointF(500, 250), viewer.mapToGlobal(QPointF(500, 250)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers the event before it returns, so the new scale can be read on the
        // next line.
        QApplication::sendEvent(&viewer, &wheel);
        QVERIFY(std::fabs(viewer.transform()->value().s - 1.197) < 0.001);
        // Selected with a fly request: it flies, and the same inputs again neither restart nor move it.
        in.selectedEntityId = QStringLiteral("a");
        // The key is what asks for a flight: a new one requests it, and the same one given again
        // must not start a second.
        in.flyRequestKey = QStringLiteral("place:a");
        viewer.setInputs(in);
        QTRY_VERIFY(viewer.isFlying());
        // The factor is so close to 1 that the view hardly moves, yet it counts as a zoom and ends
        // the flight on the way.
        viewer.zoomAtViewportPoint(QPointF(500, 250), 1.0001);   // any zoom stops the fly
        QVERIFY(!viewer.isFlying());
        // Kept as the reference: after both later calls the transform must still equal it exactly.
        const auto settled = viewer.transform()->value();
        viewer.setInputs(in);
        in.flyRequestKey = QStringLiteral("place:a again");   // a new key, same entity, view and insets
        viewer.setInputs(in);
        QCoreApplication::processEvents();   // where a centring would run, after the frame
        QVERIFY(!viewer.isFlying());
        QCOMPARE(viewer.transform()->value(), settled);
        // A short press and release is a tap on b; a drag pans and picks nothing.
        const auto b = viewer.viewPositionOf(QStringLiteral("b"));
        QVERIFY(b);
        QTest::mouseClick(&viewer, Qt::LeftButton, {}, b->toPoint());
        // Exactly one pick, so the earlier wheel turn, zoom and flight reported none.
        QCOMPARE(picked, std::vector<QString>{QStringLiteral("b")});
        const auto before = viewer.transform()->value();
        QTest::mousePress(&viewer, Qt::LeftButton, {}, QPoint(500, 250));
        // The move says that the left button is held, which makes it part of a drag. It goes 40
        // pixels right and 10 down from the press.
        QMouseEvent move(QEvent::MouseMove, QPointF(540, 260), viewer.mapToGlobal(QPointF(540, 260)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&viewer, &move);
        QTest::mouseRelease(&viewer, Qt::LeftButton, {}, QPoint(540, 260));
        QCOMPARE(picked.size(), size_t(1));
        // A shift along either axis is enough to show that the map was panned.
        QVERIFY(viewer.transform()->value().tx != before.tx || viewer.transform()->value().ty != before.ty);
        // The selected item is still a, although b was tapped: a tap only reports the pick, and
        // the selection changes when new inputs name another entity.
        QVERIFY(viewer.accessibleName().startsWith(QStringLiteral("Historical map. selected item a. 3 map markers")));
    }

    // Regions are off at first. Picking one from the search has to switch the layer on, load its
    // outline and fly to it.
    void aRegionPickShowsItsOutlineAndFliesThere()
    {
        ShownPage page(m_content);
        QTRY_VERIFY(page.settled());
        auto* regions = page.surface.rail()->button(QStringLiteral("region"));
        QVERIFY(regions);
        QCOMPARE(regions->toolTip(), QStringLiteral("Show Regions"));
        MapSearchResult judah{QStringLiteral("judah"), QStringLiteral("Judah"), HistoricalMapTargetKind::region, {}, {}};
        runTask(page.state.selectResult(judah));
        QVERIFY(page.state.enabledLayers().contains(QStringLiteral("region")));
        auto* viewer = page.surface.viewer();
        // The target exists only after the region layer's load, and the lines below dereference
        // it, so both are waited for.
        QTRY_VERIFY(!page.state.overlaysLoading() && viewer->focusTargetById(QStringLiteral("judah")));
        QCOMPARE(regions->toolTip(), QStringLiteral("Hide Regions"));
        QTRY_VERIFY(viewer->isFlying());
        QTRY_VERIFY(page.state.detailEntity());
        // The flight ends with the whole outline in the part of the map the panels leave free.
        const auto bounds = *viewer->focusTargetById(QStringLiteral("judah"))->imageBounds;
        QTRY_VERIFY(viewer->flyEnd());
        const auto end = *viewer->flyEnd();
        const auto toView = [&](QPointF image) {
            return end.map(map_view::toContent(image, viewer->layout().contentRect, viewer->inputs().imageSize));
        };
        // The insets are the room taken by the panels; what remains of the viewer is where the
        // outline has to fit.
        const QRectF free = QRectF(viewer->rect()).marginsRemoved(viewer->inputs().viewportInsets);
        // The transform scales and shifts without turning, so two opposite corners inside mean the
        // whole rectangle is inside.
        QVERIFY(free.contains(toView(bounds.topLeft())) && free.contains(toView(bounds.bottomRight())));
        QVERIFY(end.s > 20);   // close in: an outline some 50 km across
    }

    void aRegionPickInPackMode()
    {
        // The pack's region outline is its geometry asset.
        QTemporaryDir data;
        // The region's geometryRef is relative to assets/maps in the data directory, so that
        // directory is pointed at a temporary one holding the file. The override holds for the
        // whole process and is taken back at the end.
        AppPaths::setDataDirOverride(data.path());
        QDir(data.path()).mkpath(QStringLiteral("assets/maps/regions"));
        QFile geometry(data.filePath(QStringLiteral("assets/maps/regions/judah_region.geojson")));
        QVERIFY(geometry.open(QIODevice::WriteOnly));
        // GeoJSON puts the longitude first, the reverse of the latitude and longitude order used
        // for the places in packContent().
        geometry.write(R"({"type":"Polygon","coordinates":[[[34.75,31.95],[35.55,31.95],[35.55,31.25],[34.75,31.2]]]})");
        // Closing writes the buffered text to disk before the page reads the file.
        geometry.close();
        HistoricalMapContent content = packContent();
        HistoricalRegion judah;
        judah.id = QStringLiteral("judah_region");
        judah.label = QStringLiteral("Judah");
        judah.geometryRef = QStringLiteral("regions/judah_region.geojson");
        content.pack.regions = {judah};
        {
            // The inner block destroys the page while the override and its directory are still in
            // place.
            ShownPage page(content);
            QTRY_VERIFY(page.settled());
            runTask(page.state.selectResult(
                {QStringLiteral("judah_region"), QStringLiteral("Judah"), HistoricalMapTargetKind::region, {}, {}}));
            QVERIFY(page.state.enabledLayers().contains(QStringLiteral("region")));
            QTRY_VERIFY(page.surface.viewer()->focusTargetById(QStringLiteral("judah_region")));
            // The region is given no geometry but its file, so bounds here mean that the outline
            // was read and projected.
            QVERIFY(page.surface.viewer()->focusTargetById(QStringLiteral("judah_region"))->imageBounds);
            QTRY_VERIFY(page.surface.viewer()->isFlying());
            QVERIFY(page.state.detailEntity());
        }
        AppPaths::setDataDirOverride({});
    }

    // The same pick is made with markers from queries and with markers from the pack, since the
    // two arrive by different ways.
    void aPickAlwaysOpensItsCardAndCentres_data()
    {
        QTest::addColumn<bool>("queryMode");
        QTest::newRow("query mode") << true;
        QTest::newRow("pack mode") << false;
    }
    void aPickAlwaysOpensItsCardAndCentres()
    {
        // Jerusalem is the map's default centre: picking it still flies there and opens its card.
        QFETCH(bool, queryMode);
        ShownPage page(queryMode ? m_content : packContent());
        QTRY_VERIFY(page.settled());
        QCOMPARE(page.state.centerEntityId(), std::optional<QString>(QStringLiteral("jerusalem")));
        // Lets the page's own centring happen first, so that it is not mixed up with the flight
        // the pick starts.
        QTest::qWait(20);   // the first centring, after the frame
        MapSearchResult jerusalem{QStringLiteral("jerusalem"), QStringLiteral("Jerusalem"), HistoricalMapTargetKind::place,
                                  {}, {}};
        runTask(page.state.selectResult(jerusalem));
        QTRY_VERIFY(page.state.detailEntity());
        // The card has to be visible before its geometry is worth comparing with the end of the
        // flight.
        QTRY_VERIFY(page.surface.detailCard() && page.surface.detailCard()->isVisible());
        QTRY_VERIFY(page.surface.viewer()->isFlying());
        const auto at = page.flightEndOf(QStringLiteral("jerusalem"));
        QVERIFY(at);
        // The place must end up clear of both the card and the bar, so the flight cannot simply
        // aim for the middle of the viewer.
        QVERIFY(!page.surface.detailCard()->geometry().contains(at->toPoint()));
        QVERIFY(!page.surface.bar()->geometry().contains(at->toPoint()));
    }

    // Picks the same place three times: from the start view, with the view already there, and
    // after the map was moved away. The second pick must leave the map still and the third must
    // fly.
    void aPickAgainFliesBackOnceTheMapMoved()
    {
        ShownPage page(packContent());
        QTRY_VERIFY(page.settled());
        auto* viewer = page.surface.viewer();
        const MapSearchResult jerusalem{QStringLiteral("jerusalem"), QStringLiteral("Jerusalem"),
                                        HistoricalMapTargetKind::place, {}, {}};
        runTask(page.state.selectResult(jerusalem));
        QTRY_VERIFY(viewer->isFlying());
        const auto end = *viewer->flyEnd();
        // Puts the view straight at the flight's end, so the test need not wait for the animation.
        viewer->transform()->setValue(end);
        viewer->zoomAtViewportPoint(QPointF(640, 360), 1.0001);   // lands, as a finished flight does
        QVERIFY(!viewer->isFlying());
        // Picked again where it sits: nothing moves.
        runTask(page.state.selectResult(jerusalem));
        // A flight would start shortly after the pick, so some time has to pass before its absence
        // means anything.
        QTest::qWait(20);
        QVERIFY(!viewer->isFlying());
        // Picked again after the learner moved the map: back to it.
        auto away = viewer->transform()->value();
        away.tx -= 300;
        // The shifted view goes through constrain(), as the map may not be able to move the full
        // 300 pixels. The result is a position the viewer's limits allow.
        viewer->transform()->setValue(map_view::constrain(away, viewer->layout(), QSizeF(viewer->size())));
        runTask(page.state.selectResult(jerusalem));
        QTRY_VERIFY(viewer->isFlying());
    }

    void flightsKeepClearOfTheTimeline_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 × 720") << QSize(1280, 720);
        QTest::newRow("900 × 600") << QSize(900, 600);
        QTest::newRow("800 × 600, narrow") << QSize(800, 600);
    }
    void flightsKeepClearOfTheTimeline()
    {
        QFETCH(QSize, size);
        // Close neighbours: the flight ends zoomed in, where the panels' room decides its end.
        ShownPage page(packContent(), size);
        QTRY_VERIFY(page.settled());
        // Expanded before the pick, so the timeline already takes its room when the flight is
        // planned.
        page.state.setTimelineExpanded(true);
        MapSearchResult event{QStringLiteral("crucifixion"), QStringLiteral("Crucifixion"), HistoricalMapTargetKind::event,
                              {}, {}};
        runTask(page.state.selectResult(event));
        QTRY_VERIFY(page.state.detailEntity() && page.surface.detailCard()->isVisible());
        QTRY_VERIFY(page.surface.viewer()->isFlying());
        QTest::qWait(50);   // the card and timeline settle; the flight heads for where they leave room
        // The places lie within a few dozen image pixels, so a flight that shows them apart ends
        // at more than ten times the scale.
        QVERIFY(page.surface.viewer()->flyEnd()->s > 10);
        const auto at = page.flightEndOf(QStringLiteral("crucifixion"));
        QVERIFY(at);
        const QRect timeline = page.surface.placement().timeline;
        QVERIFY(page.surface.placement().timelineShown);
        // The marker needs more than 15 pixels below the timeline, not just its centre outside it.
        // The message gives both heights when the check fails.
        QVERIFY2(at->y() > timeline.bottom() + 15, qPrintable(QStringLiteral("%1 under %2").arg(at->y()).arg(timeline.bottom())));
        // The card's rectangle is grown by 15 pixels on all sides, which asks for the same
        // clearance around it.
        QVERIFY(!page.surface.detailCard()->geometry().adjusted(-15, -15, 15, 15).contains(at->toPoint()));
    }

    // Nothing is selected here, so the map's centre is still the default one. Opening or closing
    // the timeline changes the free room, and that alone must not centre the map again.
    void panelsNeverPullTheMapBackToTheDefaultCentre()
    {
        ShownPage page(packContent());
        QTRY_VERIFY(page.settled());
        QTest::qWait(20);   // the first centring, after the frame
        auto* viewer = page.surface.viewer();
        // Zooms in eightfold about a point off the middle, so a return to the default centre would
        // plainly change the transform.
        viewer->zoomAtViewportPoint(QPointF(300, 300), 8);
        const auto moved = viewer->transform()->value();
        page.state.setTimelineExpanded(true);
        QTest::qWait(20);
        QCOMPARE(viewer->transform()->value(), moved);
        page.state.setTimelineExpanded(false);
        QTest::qWait(20);
        QCOMPARE(viewer->transform()->value(), moved);
    }

    void theBarShowsTheScaleYears()
    {
        MapOverlayControls bar;
        bar.setYears(-4004, 200, -4004, 200);
        // The bar's width in the wide layout of placement_data().
        bar.resize(1190, MapOverlayControls::kHeight);
        bar.show();
        // The sizes of the scale and the slider are read below, so the bar must have been laid out
        // and shown first.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto* scale = bar.scale();
        QVERIFY(scale->width() >= 360);
        QVERIFY2(scale->height() >= scale->contentHeight(),
                 qPrintable(QStringLiteral("%1 < %2").arg(scale->height()).arg(scale->contentHeight())));
        // Its labels lie inside the bar, below the slider's track.
        const QPoint bottom = scale->mapTo(&bar, QPoint(0, scale->contentHeight()));
        QVERIFY(bottom.y() <= bar.height());
        // The slider and the scale are separate children, so points in both are mapped to the bar
        // before their heights are compared.
        const QPoint track = bar.slider()->mapTo(&bar, QPoint(0, bar.slider()->height() - 12));
        QVERIFY(scale->mapTo(&bar, QPoint(0, 6 + 18)).y() > track.y());
    }

    // Draws one marker in the dark theme and measures the contrast of the pixel at its centre with
    // the dark map's land colour.
    void darkMarkersStandOut()
    {
        DisplaySettings settings;
        // The active theme is shared by the whole process, so it is set before the viewer is drawn
        // and put back to light before the final check, which would leave the function on failure.
        AppTheme::setActive(AppTheme::dark(settings));
        MapViewInputs in;
        in.imageSize = QSizeF(2000, 2000);
        HistoricalMapOverlay nob;
        nob.entityId = QStringLiteral("nob");
        nob.entityType = QStringLiteral("place");
        nob.label = QStringLiteral("Nob");
        nob.point = {1000, 500};
        in.overlays = std::vector<HistoricalMapOverlay>{nob};
        in.shapes = std::vector<HistoricalMapShape>{};
        InteractiveSvgMapViewer viewer;
        viewer.resize(1000, 500);
        viewer.setInputs(in);
        QTRY_VERIFY(viewer.isImageReady());
        const auto at = viewer.viewPositionOf(QStringLiteral("nob"));
        QVERIFY(at);
        // No picture is loaded here, so the land colour is taken from the constant and only the
        // marker's colour from the grabbed image.
        const QColor drawn = viewer.grab().toImage().pixelColor(at->toPoint());
        AppTheme::setActive(AppTheme::light(settings));
        QVERIFY2(map_markers::contrastRatio(drawn, QColor::fromRgb(map_markers::kDarkMapLand)) >= 3,
                 qPrintable(drawn.name()));
    }

    // Goes through the whole screen and its service container: the first load fails and shows the
    // empty state, and its Retry button loads again.
    void retry()
    {
        ServiceContainer services;
        auto repository = std::make_shared<FlakyMapRepository>(m_content);
        // The container gets a plain pointer, and the shared pointer here keeps the repository
        // alive. Declared before the screen, it also outlives it.
        services.addValue<HistoricalMapRepository>(entries::kHistoricalMapRepository, repository.get());
        MapsScreen screen(services, HistoricalMapRouteArgs::explorer());
        screen.resize(1000, 700);
        screen.show();
        // The failing load may have ended already or may still be running, so either state is
        // accepted; the next line waits for the failure.
        QVERIFY(screen.loadingMessage()->isVisible() || screen.emptyState()->isVisible());
        QTRY_VERIFY(screen.emptyState()->isVisible());
        auto* retryButton = screen.emptyState()->findChild<QPushButton*>(QStringLiteral("mapRetry"));
        QVERIFY(retryButton);
        QCOMPARE(screen.emptyState()->findChild<QLabel*>(QStringLiteral("mapEmptyTitle"))->text(),
                 QStringLiteral("Maps unavailable"));
        QTest::mouseClick(retryButton, Qt::LeftButton);
        QTRY_VERIFY(screen.surface()->isVisible());
        // One failed load and one from the click: the screen does not try again by itself.
        QCOMPARE(repository->loads, 2);
        // Markers in the viewer show that the content of the second load reached the map, not just
        // that the surface became visible.
        QTRY_VERIFY(!screen.surface()->viewer()->targets().empty());
    }
};

ZYV_QTEST_MAIN(TestMapSurface)
} // namespace tst_map_surface
#include "tst_map_surface.moc"
