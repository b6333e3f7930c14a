// The timeline on the real maps database, warm: the items of the whole span with five highlighted
// people, the items of the kings' two centuries, and the canvas layout of the whole span's items
// (both lane passes with text measured). Each case reports its p50 and p95 in milliseconds.
// Skips (exit 0) when the maps database is not built.
#include "features/maps/maps_screen/timeline_canvas.h"
#include "support/bench_maps.h"
#include "support/bench_program.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

BenchMaps g_bench;
const HistoricalMapContent& g_content = g_bench.content;

const QSet<QString> kHighlighted{QStringLiteral("abraham"), QStringLiteral("moses"), QStringLiteral("david"),
                                 QStringLiteral("jesus"), QStringLiteral("paul")};

void BM_TimelineItemsWholeSpan(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->timelineItems({}, kHighlighted, -4004, 170, 200))); },
          warmMapOptions());
}

void BM_TimelineItemsKings(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->timelineItems({}, {}, -1100, 260, -900))); },
          warmMapOptions());
}

void BM_TimelineCanvasLayout(benchmark::State& state)
{
    const auto items = await(g_content.queries->timelineItems({}, kHighlighted, -4004, 170, 200));
    const auto measure = timeline_canvas::markerTextMeasure();
    timed(state, [&] {
        benchmark::DoNotOptimize(
            timeline_canvas::timelineMarkers(measure, items, {-4004, 200}, QStringLiteral("david"), kHighlighted, 1200, 420));
    }, warmMapOptions());
}

} // namespace

int main(int argc, char** argv)
{
    // The documents copy goes to the program's throwaway home; the canvas measures its labels with
    // the application font.
    BenchProgram<QGuiApplication> program(argc, argv, "bench_maps_timeline");
    if (const int opened = g_bench.open(program.name(), argv[0]); opened != 0)
        return opened < 0 ? 0 : opened;

    for (auto* b : {benchmark::RegisterBenchmark("TimelineItemsWholeSpan", BM_TimelineItemsWholeSpan),
                    benchmark::RegisterBenchmark("TimelineItemsKings", BM_TimelineItemsKings),
                    benchmark::RegisterBenchmark("TimelineCanvasLayout", BM_TimelineCanvasLayout)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    g_bench.close();
    return 0;
}
