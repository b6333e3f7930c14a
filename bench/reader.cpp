// The Read screen's hot paths on the real corpus, warm. Each case reports its p50 and p95 in
// milliseconds and a "p95_ms" summary line. Skips (exit 0) when the real corpus is not built.
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/read/reader_vocabulary.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

std::unique_ptr<BibleRepository> g_repo;
P95Summary g_summary;

void BM_VocabularyLoad(benchmark::State& state)
{
    // Every run queries anew: the load cache is what the case measures around.
    timed(
        state,
        [] {
            ReaderVocabulary::clearLoads();
            const auto vocabulary = await(ReaderVocabulary::load(g_repo.get()));
            benchmark::DoNotOptimize(vocabulary->band(QStringLiteral("H430")));
        },
        {true, &g_summary, "VocabularyLoad"});
}

void BM_FindVocabularyExampleH430(benchmark::State& state)
{
    timed(
        state, [] { benchmark::DoNotOptimize(await(findVocabularyExample(g_repo.get(), QStringLiteral("H430")))); },
        {true, &g_summary, "FindVocabularyExampleH430"});
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("ZYV_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString corpus = corpusPath(argv[0]);
    if (!corpusFound("bench_reader", corpus))
        return 0;
    auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
    g_repo = std::make_unique<BibleRepository>(ready(worker));
    for (auto* b : {benchmark::RegisterBenchmark("VocabularyLoad", BM_VocabularyLoad),
                    benchmark::RegisterBenchmark("FindVocabularyExampleH430", BM_FindVocabularyExampleH430)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.print("bench_reader", {"VocabularyLoad", "FindVocabularyExampleH430"});
    g_repo.reset();
    return 0;
}
