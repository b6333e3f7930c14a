// Map data on the real maps database, warm: loading the content, all markers and all outlines
// without a year filter, and the search as a learner types "jeru". Each case reports its p50
// and p95 in milliseconds. Skips (exit 0) when the maps database is not built.
#include "support/bench_maps.h"
#include "support/bench_program.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

BenchMaps g_bench;
const HistoricalMapContent& g_content = g_bench.content;

HistoricalMapLayerQuery allLayers()
{
    HistoricalMapLayerQuery q;
    q.layers = {QStringLiteral("place"), QStringLiteral("event"), QStringLiteral("route"), QStringLiteral("region")};
    return q;
}

void BM_MapContentLoad(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_bench.source->load())); }, warmMapOptions());
}

void BM_VisibleOverlaysAll(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->visibleOverlays(allLayers()))); }, warmMapOptions());
}

void BM_VisibleShapesAll(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->visibleShapes(allLayers()))); }, warmMapOptions());
}

// One sample per query; the hits are mapped into records as the search panel receives them.
void BM_MapSearchTyping(benchmark::State& state)
{
    const QStringList typed{QStringLiteral("j"), QStringLiteral("je"), QStringLiteral("jer"), QStringLiteral("jeru")};
    int next = 0;
    timed(state, [&] {
        benchmark::DoNotOptimize(await(g_content.queries->search(typed[next], 40)));
        next = (next + 1) % typed.size();
    }, warmMapOptions());
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_maps_data");   // the documents copy goes to its throwaway home
    if (const int opened = g_bench.open(program.name(), argv[0]); opened != 0)
        return opened < 0 ? 0 : opened;

    for (auto* b : {benchmark::RegisterBenchmark("MapContentLoad", BM_MapContentLoad),
                    benchmark::RegisterBenchmark("VisibleOverlaysAll", BM_VisibleOverlaysAll),
                    benchmark::RegisterBenchmark("VisibleShapesAll", BM_VisibleShapesAll),
                    benchmark::RegisterBenchmark("MapSearchTyping", BM_MapSearchTyping)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    g_bench.close();
    return 0;
}
