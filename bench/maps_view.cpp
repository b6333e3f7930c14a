// The map view on the real maps database at 1,280 × 720 offscreen: a full repaint after a pan step
// at zoom 1 and zoom 6 (places, events and routes on), and over Jerusalem at zoom 30 and 100 where
// the finer tiles of the base map show (the "20 km" and "5 km" scales), the marker placement of a transform change
// at zoom 3, and opening the maps page (content, markers and outlines, the image decoded, the first
// frame painted). Each case reports its p50 and p95 in milliseconds. Skips (exit 0) when the maps
// database is not built.
#include "features/maps/maps_screen/map_surface.h"
#include "features/maps/maps_screen/maps_screen_state.h"
#include "features/maps/widgets/interactive_svg_map_viewer.h"
#include "features/maps/widgets/map_detail_layer.h"
#include "support/bench_maps.h"
#include "support/bench_program.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

BenchMaps g_bench;
const QSize kView(1280, 720);
const QSet<QString> kAllLayers{QStringLiteral("place"), QStringLiteral("event"), QStringLiteral("route")};

// Turns the event loop until `done` holds (workers hand their answers back through it).
template <typename Fn>
void waitUntil(Fn done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) {
        QCoreApplication::processEvents();
        if (!done())
            QThread::usleep(200);
    }
}

QCoro::Task<HistoricalMapContent> loadContent()
{
    co_return co_await g_bench.source->load();
}

// A viewer over every marker and outline of the three layers, its image decoded.
std::unique_ptr<InteractiveSvgMapViewer> loadedViewer()
{
    auto viewer = std::make_unique<InteractiveSvgMapViewer>();
    viewer->resize(kView);
    HistoricalMapLayerQuery q;
    q.layers = kAllLayers;
    MapViewInputs in;
    in.imageAssetPath = g_bench.content.imageAssetPath.value_or(QString());
    in.imageSize = QSizeF(g_bench.content.imageSize.width, g_bench.content.imageSize.height);
    in.overlays = await(g_bench.content.queries->visibleOverlays(q));
    in.shapes = await(g_bench.content.queries->visibleShapes(q));
    in.calibration = g_bench.content.calibration;
    viewer->setInputs(std::move(in));
    waitUntil([&] { return viewer->isImageReady(); });
    return viewer;
}

// One pan step a run: the transform moves, the markers are placed again, the whole view repaints.
void timePanSteps(benchmark::State& state, InteractiveSvgMapViewer& viewer, QImage& frame)
{
    double step = 3;
    timed(state, [&] {
        auto t = viewer.transform()->value();
        t.tx += step;
        viewer.transform()->setValue(map_view::constrain(t, viewer.layout(), QSizeF(kView)));
        step = -step;
        QPainter p(&frame);
        viewer.render(&p);
    }, warmMapOptions());
}

void framePaint(benchmark::State& state, double zoom)
{
    auto viewer = loadedViewer();
    viewer->zoomAtViewportPoint(QPointF(700, 330), zoom);
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    timePanSteps(state, *viewer, frame);
}

void BM_MapFramePaintZoom1(benchmark::State& state) { framePaint(state, 1); }
void BM_MapFramePaintZoom6(benchmark::State& state) { framePaint(state, 6); }

// Over Jerusalem, its finer tiles decoded first, as they are once the map has shown them.
void detailFramePaint(benchmark::State& state, double zoom)
{
    auto viewer = loadedViewer();
    const QString jerusalem = QStringLiteral("jerusalem");
    viewer->zoomAtViewportPoint(*viewer->viewPositionOf(jerusalem), zoom);
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&frame);
        viewer->render(&p);
    }
    waitUntil([&] { return viewer->detailLayer()->pendingTiles() == 0; });
    if (viewer->detailLayer()->lastLevel() == 0)
        state.SkipWithError("no finer tiles drawn: run scripts/build-corpus");
    state.counters["level"] = viewer->detailLayer()->lastLevel();
    timePanSteps(state, *viewer, frame);
}

void BM_MapFramePaintDetail20km(benchmark::State& state) { detailFramePaint(state, 30); }
void BM_MapFramePaintDetail5km(benchmark::State& state) { detailFramePaint(state, 100); }

void BM_MarkerPlacement(benchmark::State& state)
{
    auto viewer = loadedViewer();
    viewer->zoomAtViewportPoint(QPointF(700, 330), 3);
    map_markers::LabelMetricsCache labels;
    const auto prepared = map_markers::prepareTargets(viewer->targets(), std::nullopt, {}, viewer->layout().contentRect,
                                                      viewer->inputs().imageSize);
    double step = 4;
    timed(state, [&] {
        auto t = viewer->transform()->value();
        t.tx += step;
        step = -step;
        benchmark::DoNotOptimize(map_markers::placeVisibleOverlays(prepared, t.s, t.inverted(QRectF(QPointF(), QSizeF(kView))),
                                                                   labels.measurer()));
    }, warmMapOptions());
}

void BM_MapsPageOpen(benchmark::State& state)
{
    timed(state, [] {
        InteractiveSvgMapViewer::clearImageCache();
        MapsScreenState mapsState(HistoricalMapRouteArgs::explorer(), [] { return loadContent(); });
        MapSurface surface(mapsState, nullptr);
        surface.resize(kView);
        mapsState.load();
        waitUntil([&] { return mapsState.overlays() && !mapsState.overlaysLoading() && surface.viewer()->isImageReady(); });
        QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        surface.render(&p);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // The documents copy goes to the program's throwaway home.
    BenchProgram<QApplication> program(argc, argv, "bench_maps_view");
    if (const int opened = g_bench.open(program.name(), argv[0]); opened != 0)
        return opened < 0 ? 0 : opened;

    for (auto* b : {benchmark::RegisterBenchmark("MapFramePaint/zoom1", BM_MapFramePaintZoom1),
                    benchmark::RegisterBenchmark("MapFramePaint/zoom6", BM_MapFramePaintZoom6),
                    benchmark::RegisterBenchmark("MapFramePaint/zoom30-20km", BM_MapFramePaintDetail20km),
                    benchmark::RegisterBenchmark("MapFramePaint/zoom100-5km", BM_MapFramePaintDetail5km),
                    benchmark::RegisterBenchmark("MarkerPlacement", BM_MarkerPlacement),
                    benchmark::RegisterBenchmark("MapsPageOpen", BM_MapsPageOpen)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    g_bench.close();
    return 0;
}
