// ZUZEDUDE's progress save as the practice page makes it every 350 ms: read the stored totals, then
// write passage and totals in one save to a preferences file of 40 keys; p95 over 200 saves.
#include "games/zuzedude/zuzedude_passage_store.h"
#include "platform/preferences/preferences.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace zyv;
using namespace zyv::bench;

namespace {

P95Summary g_summary;

void BM_ZuzedudeTickSave(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ZuzedudeTickSave", BM_ZuzedudeTickSave)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.print("bench_zuzedude", {"ZuzedudeTickSave"});
    return 0;
}
