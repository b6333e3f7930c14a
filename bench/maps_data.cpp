// Map data on the real maps database, warm: loading the content, all markers and all outlines
// without a year filter, and the search as a learner types "jeru". Each case reports its p50
// and p95 in milliseconds. Skips (exit 0) when the maps database is not built.
#include "core/maps/historical_map_sources.h"
#include "core/maps/maps_database.h"
#include "platform/paths/app_paths.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

std::unique_ptr<MapsDatabase> g_maps;
std::unique_ptr<HistoricalMapRepository> g_source;
HistoricalMapContent g_content;

TimedOptions warm()
{
    TimedOptions o;
    o.warmUp = true;
    return o;
}

HistoricalMapLayerQuery allLayers()
{
    HistoricalMapLayerQuery q;
    q.layers = {QStringLiteral("place"), QStringLiteral("event"), QStringLiteral("route"), QStringLiteral("region")};
    return q;
}

void BM_MapContentLoad(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_source->load())); }, warm());
}

void BM_VisibleOverlaysAll(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->visibleOverlays(allLayers()))); }, warm());
}

void BM_VisibleShapesAll(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_content.queries->visibleShapes(allLayers()))); }, warm());
}

// One sample per query; the hits are mapped into records as the search panel receives them.
void BM_MapSearchTyping(benchmark::State& state)
{
    const QStringList typed{QStringLiteral("j"), QStringLiteral("je"), QStringLiteral("jer"), QStringLiteral("jeru")};
    int next = 0;
    timed(state, [&] {
        benchmark::DoNotOptimize(await(g_content.queries->search(typed[next], 40)));
        next = (next + 1) % typed.size();
    }, warm());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("ZYV_HOME", home.path().toUtf8());   // the documents copy goes to a throwaway folder
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QString data = dataDir(argv[0]);
    const QString maps = QDir(data).filePath(QLatin1String(MapsDatabase::kAssetDatabase));
    if (!corpusFound("bench_maps_data", maps))
        return 0;
    AppPaths::setDataDirOverride(data);
    g_maps = std::make_unique<MapsDatabase>(MapsDatabase::Options{});
    g_source = std::make_unique<AssetSqliteHistoricalMapRepository>(*g_maps, std::make_shared<SeedHistoricalMapRepository>());
    g_content = await(g_source->load());   // opens the database and makes the documents copy
    if (!g_content.queries) {
        std::fprintf(stderr, "bench_maps_data: the maps database did not open\n");
        return 1;
    }

    for (auto* b : {benchmark::RegisterBenchmark("MapContentLoad", BM_MapContentLoad),
                    benchmark::RegisterBenchmark("VisibleOverlaysAll", BM_VisibleOverlaysAll),
                    benchmark::RegisterBenchmark("VisibleShapesAll", BM_VisibleShapesAll),
                    benchmark::RegisterBenchmark("MapSearchTyping", BM_MapSearchTyping)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_content = {};
    g_source.reset();
    g_maps.reset();
    return 0;
}
