// ZUZEDUDE on the real corpus, warm: the practice page's load of Genesis 1:1-8 from the shipped
// verse audio (each verse's metadata with its duration, and its words), p95 over 20 loads; and its
// progress save as the page makes it every 350 ms: read the stored totals, then write passage and
// totals in one save to a preferences file of 40 keys, p95 over 200 saves.
#include "app/app_component.h"
#include "core/audio/bible_audio_service.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "games/zuzedude/zuzedude_passage_builder.h"
#include "games/zuzedude/zuzedude_passage_store.h"
#include "platform/paths/app_paths.h"
#include "platform/preferences/preferences.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace zyv;
using namespace zyv::bench;

namespace {

P95Summary g_summary;
// Global because a benchmark function receives only its State. Stays null when the corpus is not
// found; BM_ZuzedudePassageLoad uses it unchecked, so that benchmark may be registered only once
// this is set.
std::unique_ptr<ServiceContainer> g_services;

void BM_ZuzedudePassageLoad(benchmark::State& state)
{
    ZuzedudePassage passage{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), 1, 1, 8, {}, 0};
    // The verse number is padded to three digits: v = 2 gives verse:heb:GEN:001:002.
    for (int v = 1; v <= 8; ++v)
        passage.verses.append({1, QStringLiteral("Gen"), 1, v, QStringLiteral("verse:heb:GEN:001:%1").arg(v, 3, 10, QChar(u'0'))});
    auto audio = g_services->getShared<BibleAudioService>();
    auto bible = g_services->getShared<BibleRepository>();
    int64_t total = 0;
    int words = 0;
    timed(
        state,
        [&] {
            // The guard's check always answers true, as for a page that stays open. Awaiting
            // inside the lambda keeps the whole load within the measured step.
            const ZuzedudePracticeLoadResult loaded =
                await(loadZuzedudePractice(audio, bible, passage, GameLoadGuard([] { return true; })));
            // Both sums start again on every pass, so the counters report one load's audio length
            // and word count, not a total over all passes.
            total = 0;
            for (int64_t d : loaded.durations())
                total += d;
            words = 0;
            for (const auto& list : loaded.wordsByVerse)
                words += int(list.size());
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZuzedudePassageLoad"});
    state.counters["audio_ms"] = double(total);
    state.counters["words"] = double(words);
}

void BM_ZuzedudeTickSave(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    // 38 filler keys plus the passage and state keys saved below make the file's 40; later saves
    // overwrite those two, so the count stays at 40.
    for (int i = 0; i < 38; ++i)
        prefs.setString(QStringLiteral("zyv.bench.key%1").arg(i), QStringLiteral("value %1 of a typical length").arg(i));
    ZuzedudePassage passage{1, QStringLiteral("Genesis"), QStringLiteral("Gen"), 1, 1, 8, {}, 0};
    for (int v = 1; v <= 8; ++v)
        passage.verses.append({1, QStringLiteral("Gen"), 1, v, QStringLiteral("verse:heb:GEN:001:%1").arg(v, 3, 10, QChar(u'0'))});
    const QString passageKey = QStringLiteral("zyv.zuzedude.lastPassage.Anonymous");
    const QString stateKey = QStringLiteral("zyv.zuzedude.practice.Anonymous");
    std::vector<double> samples;
    int64_t position = 0;
    for (auto _ : state) {
        // Moves on before the clock starts, so each save carries a new position: 350, 700, and
        // 70000 at the 200th.
        position += 350;
        const auto start = std::chrono::steady_clock::now();
        saveZuzedudeProgress(prefs, passageKey, stateKey, passage.copyWith(position),
                             {QStringLiteral("Gen 1:2"), 350, 0, false, UtcTime::now()});
        lap(state, samples, start);
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("ZuzedudeTickSave", *high);
}

} // namespace

int main(int argc, char** argv)
{
    // A fresh user database, and the installed corpus copy, in the program's throwaway home.
    BenchProgram program(argc, argv, "bench_zuzedude");
    // Manual time counts only what the benchmark reports for each pass, and the fixed iteration
    // count keeps the library from choosing its own. This one needs no corpus, so it is registered
    // unconditionally.
    benchmark::RegisterBenchmark("ZuzedudeTickSave", BM_ZuzedudeTickSave)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    if (corpusFound(program.name(), program.corpusPath())) {
        AppPaths::setDataDirOverride(program.dataDir());
        g_services = guestAppServices(program.name());
        // Leaves before program.run(), so the save benchmark does not run either.
        if (!g_services)
            return 1;
        benchmark::RegisterBenchmark("ZuzedudePassageLoad", BM_ZuzedudePassageLoad)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    }
    program.run();
    g_summary.print("bench_zuzedude", {"ZuzedudeTickSave", "ZuzedudePassageLoad"});
    // Closed while program still exists: left to its own destructor, the global would go only
    // after main's locals.
    if (g_services)
        closeGuestAppServices(g_services);
    return 0;
}
