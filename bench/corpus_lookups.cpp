// Corpus lookups on the real corpus, warm: the reader's chapter load, lexicon lookups, a Strong's
// family, a batch of summaries and the opening of a current installed copy. Each case reports its
// p50 and p95 in milliseconds. Skips (exit 0) when the real corpus is not built.
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Opens the corpus read-only, picks the keys to look up from the corpus itself, and times single
// repository calls through one shared connection. The lookup cases wait for each result inside the
// timed lambda, so a sample covers the whole trip and not just the start of the task. The opening
// case works apart from that repository: it needs the metadata asset in the data directory and one
// earlier opening, both of which main sees to before the run. The repository is released before
// main returns.
std::unique_ptr<BibleRepository> g_repo;
QString g_dataDir;
QString g_mostFrequentKey;
QStringList g_summaryKeys;
bool g_canOpen = false;

void BM_ChapterPsalm119(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->chapterVerseWords(27, 119))); });
}

void BM_VerseWordsJohn1v1(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->verseWords(43, 1, 1))); });
}

void BM_LexiconByDstr(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->lexiconByDstr(QStringLiteral("H430")))); });
}

void BM_LexiconByDstrFallback(benchmark::State& state)
{
    // Takes the same call as the case above, but with a bare number and a trailing letter where
    // that one has a key starting with H.
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->lexiconByDstr(QStringLiteral("1254a")))); });
}

void BM_RankedEntriesForKey(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->lexiconEntriesForStrongKey(QStringLiteral("430")))); });
}

void BM_StrongsDetailsMostFrequent(benchmark::State& state)
{
    // The key comes from the corpus, so the label records which one this result belongs to.
    state.SetLabel(g_mostFrequentKey.toStdString());
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->strongsDetails(g_mostFrequentKey))); });
}

void BM_Summaries800(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(await(g_repo->strongsSummariesFor(g_summaryKeys))); });
}

void BM_OpenCurrentInstalledCopy(benchmark::State& state)
{
    // Marking the case as skipped does not leave the function, so the return is needed to keep the
    // loop from being entered.
    if (!g_canOpen) {
        state.SkipWithError("no metadata asset beside the corpus: opening not measured");
        return;
    }
    // Has its own loop because the sample must end before the objects are destroyed. The start is
    // taken ahead of the block, so constructing the AppDatabase counts, and the lap is taken
    // inside it, before the destructors run.
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            // The callback reports no local version. The first opening in main uses the same
            // options, so the measured openings repeat it under the same conditions.
            AppDatabase app(AppDatabase::Options{[] { return std::optional<LocalResourceVersion>(); }, {}});
            auto connection = await(app.database());
            lap(state, samples, start);
        }   // closing the connection is not part of the opening
    }
    percentiles(state, samples);
}

} // namespace

int main(int argc, char** argv)
{
    // The installed copy goes to the program's throwaway home.
    BenchProgram program(argc, argv, "bench_corpus_lookups", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_dataDir = program.dataDir();
    const QString corpus = program.corpusPath();

    auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
    g_repo = std::make_unique<BibleRepository>(ready(worker));
    // Both queries run in one callback on the corpus connection, and the pair it returns is
    // unpacked into the two globals.
    std::tie(g_mostFrequentKey, g_summaryKeys) = await(g_repo->runOnCorpus([](sql::Database& db) {
        // The result is empty when the table has no rows; the key then falls back to H430, and the
        // list below stays empty.
        const auto top = db.queryOne(
            QStringLiteral("SELECT strongs_key FROM strongs_summary ORDER BY total_frequency DESC LIMIT 1"));
        QStringList keys;
        // Ordering by key makes the batch the same for the same corpus. A table with fewer than
        // 800 rows gives a shorter batch, whatever the case is called.
        for (const auto& row : db.query(QStringLiteral("SELECT strongs_key FROM strongs_summary ORDER BY strongs_key LIMIT 800")))
            keys << row.text(QStringLiteral("strongs_key"));
        return std::make_pair(top ? top->text(QStringLiteral("strongs_key")) : QStringLiteral("H430"), keys);
    }));

    // The first opening copies the asset into place; the measured ones find it current.
    g_canOpen = QFileInfo(QDir(g_dataDir).filePath(QLatin1String(AppDatabase::kAssetMetadata))).isFile();
    if (g_canOpen) {
        // Local to this block, so this first AppDatabase is gone before any case runs.
        AppDatabase first(AppDatabase::Options{[] { return std::optional<LocalResourceVersion>(); }, {}});
        await(first.database());
    }

    for (auto* b : {benchmark::RegisterBenchmark("ChapterPsalm119", BM_ChapterPsalm119),
                    benchmark::RegisterBenchmark("VerseWordsJohn1v1", BM_VerseWordsJohn1v1),
                    benchmark::RegisterBenchmark("LexiconByDstr", BM_LexiconByDstr),
                    benchmark::RegisterBenchmark("LexiconByDstrFallback", BM_LexiconByDstrFallback),
                    benchmark::RegisterBenchmark("RankedEntriesForKey", BM_RankedEntriesForKey),
                    benchmark::RegisterBenchmark("StrongsDetailsMostFrequent", BM_StrongsDetailsMostFrequent),
                    benchmark::RegisterBenchmark("Summaries800", BM_Summaries800),
                    benchmark::RegisterBenchmark("OpenCurrentInstalledCopy", BM_OpenCurrentInstalledCopy)}) {
        // No iteration count is fixed here, so the library chooses how often each case repeats.
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    // Released while program still exists; left to the global's own destructor, this would happen
    // only after main's locals are gone.
    g_repo.reset();
    return 0;
}
