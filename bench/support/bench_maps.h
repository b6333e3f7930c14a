#pragma once

// The real maps database opened as the application opens it, for the map benchmarks.
#include "core/maps/historical_map_sources.h"
#include "core/maps/maps_database.h"
#include "platform/paths/app_paths.h"
#include "bench_support.h"

#include <QDir>

#include <cstdio>
#include <memory>

namespace zyv::bench {

// The map cases run warm: the first call opens statements and fills caches.
inline TimedOptions warmMapOptions()
{
    TimedOptions o;
    o.warmUp = true;
    return o;
}

struct BenchMaps {
    std::unique_ptr<MapsDatabase> maps;
    std::unique_ptr<HistoricalMapRepository> source;
    HistoricalMapContent content;

    // 0: opened; -1: not built (skip); 1: failed. Call with ZYV_HOME set to a throwaway folder.
    int open(const char* program, const char* argv0)
    {
        const QString data = dataDir(argv0);
        if (!corpusFound(program, QDir(data).filePath(QLatin1String(MapsDatabase::kAssetDatabase))))
            return -1;
        AppPaths::setDataDirOverride(data);
        maps = std::make_unique<MapsDatabase>(MapsDatabase::Options{});
        source = std::make_unique<AssetSqliteHistoricalMapRepository>(*maps, std::make_shared<SeedHistoricalMapRepository>());
        content = await(source->load());   // opens the database and makes the documents copy
        if (!content.queries) {
            std::fprintf(stderr, "%s: the maps database did not open\n", program);
            return 1;
        }
        return 0;
    }
    void close()
    {
        content = {};
        source.reset();
        maps.reset();
    }
};

} // namespace zyv::bench
