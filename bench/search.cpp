// Whole searches on the real corpus, warm: BibleRepository::searchResults and the first page, 20
// runs under the narrowed plan and 5 with the plain candidate queries (SearchPlan::asWritten).
// The program ends with one line per case,
//   "search <case> p95_ms=<x> total=<n> literal_p95_ms=<y> ratio=<y/x>",
// and exits 1 when the two plans store different matches for any case, or when a case whose
// narrowing is a key or full-text condition makes the narrowed plan scan a corpus table. Skips
// (exit 0) when the real corpus is not built.
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "data/search/search_sessions.h"
#include "data/search/search_sql.h"
#include "data/search/search_worker.h"
#include "models/search_types.h"

#include "support/bench_program.h"
#include "support/bench_support.h"
#include "../tests/support/task_runner.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zyv;
using zyv::test::runTask;

namespace {

const int kRuns = bench::runs(20);
const int kLiteralRuns = bench::runs(5);

struct Case {
    const char* name;
    QString text;
    SearchMode mode = SearchMode::verses;
    BibleSearchMatchMode match = BibleSearchMatchMode::partial;
    BibleSearchPatternMode pattern = BibleSearchPatternMode::wildcard;
    bool distinct = false;
    int pageOffset = -1;   // >= 0: time that page alone of a search made beforehand
    bool indexed = false;  // narrowed by keys or full text: no statement may scan a corpus table
};

struct Outcome {
    double p95 = 0;
    double literalP95 = 0;
    int total = 0;
    bool same = true;
    bool scanned = false;
};

// The most rows one statement stepped through in full scans since the last reset. A scan of the
// verse table alone is past kScanLimit; the per-connection set-up statements do not count.
constexpr int kScanLimit = 30000;
std::atomic<int> g_maxScan{0};
std::string g_scanSql;
std::mutex g_scanMutex;

int traceStatement(unsigned, void*, void* stmt, void*)
{
    auto* s = static_cast<sqlite3_stmt*>(stmt);
    const int steps = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
    if (steps <= g_maxScan.load())
        return 0;
    const char* text = sqlite3_sql(s);
    const std::string sql = text ? text : "";
    if (sql.find("search_vocab_") != std::string::npos || sql.find("INSERT INTO search_verse_order") != std::string::npos)
        return 0;
    std::lock_guard lock(g_scanMutex);
    g_maxScan = steps;
    g_scanSql = sql;
    return 0;
}

CorpusConnection g_worker;
std::unique_ptr<BibleRepository> g_repo;
std::map<std::string, Outcome> g_outcomes;
std::vector<std::string> g_order;
std::optional<double> g_cancelMs;

SearchQuery queryOf(const Case& c)
{
    SearchQuery q;
    q.query = c.text;
    q.mode = c.mode;
    q.options.matchMode = c.match;
    q.options.patternMode = c.pattern;
    q.options.distinctStrongs = c.distinct;
    return q;
}

// The stored matches as one number: plans that differ in any id or score differ here.
int64_t fingerprint(const SearchSnapshot& s)
{
    const auto& own = dynamic_cast<const SqliteSearchSnapshot&>(s);
    return runTask(g_worker->run([table = own.resultsTable()](sql::Database& db) {
        const auto row = db.queryOne(QStringLiteral("SELECT COALESCE(SUM(id * 7 + score * 1000003), 0) FROM ") + table);
        return row ? row->at(0).toLongLong() : int64_t(0);
    }));
}

// One timed search (or page); the snapshot is disposed outside the timing.
double timeOnce(const Case& c, const std::shared_ptr<SearchSnapshot>& made, int* total, int64_t* print)
{
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<SearchSnapshot> s = made;
    if (!s)
        s = runTask(g_repo->searchResults(queryOf(c)));
    const SearchPage page = runTask(s->page(std::max(0, c.pageOffset)));
    benchmark::DoNotOptimize(page.words.size() + page.verses.size() + page.lexicon.size());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (total)
        *total = s->total();
    if (print)
        *print = fingerprint(*s);
    if (!made)
        runTask(s->dispose());
    return ms;
}

// Runs under one plan: a warm-up, then `runs` timed runs; the first sets total and fingerprint.
std::vector<double> runPlan(const Case& c, SearchPlan plan, int runs, int& total, int64_t& print,
                            benchmark::State* state)
{
    setSearchPlan(plan);
    std::shared_ptr<SearchSnapshot> made;
    if (c.pageOffset >= 0)
        made = runTask(g_repo->searchResults(queryOf(c)));
    timeOnce(c, made, &total, &print);
    std::vector<double> samples;
    if (state) {
        std::vector<double> cpuSamples;   // the search runs on workers: their CPU beside the wall time
        for (auto _ : *state) {
            const double cpuStart = bench::processCpuMs();
            const double ms = timeOnce(c, made, nullptr, nullptr);
            cpuSamples.push_back(bench::processCpuMs() - cpuStart);
            state->SetIterationTime(ms / 1000.0);
            samples.push_back(ms);
        }
        bench::cpuPercentile(*state, cpuSamples);
    } else {
        for (int i = 0; i < runs; ++i)
            samples.push_back(timeOnce(c, made, nullptr, nullptr));
    }
    if (made)
        runTask(made->dispose());
    setSearchPlan(SearchPlan::narrowed);
    return samples;
}

void runCase(benchmark::State& state, Case c)
{
    Outcome out;
    int literalTotal = 0;
    int64_t print = 0, literalPrint = 0;
    out.literalP95 = bench::p95(runPlan(c, SearchPlan::asWritten, kLiteralRuns, literalTotal, literalPrint, nullptr));
    g_maxScan = 0;
    out.p95 = bench::p95(runPlan(c, SearchPlan::narrowed, kRuns, out.total, print, &state));
    if (c.indexed && g_maxScan.load() >= kScanLimit) {
        out.scanned = true;
        std::lock_guard lock(g_scanMutex);
        std::printf("search %s scans a corpus table (%d rows): %s\n", c.name, g_maxScan.load(), g_scanSql.c_str());
    }
    out.same = out.total == literalTotal && print == literalPrint;
    state.counters["p95_ms"] = out.p95;
    state.counters["literal_p95_ms"] = out.literalP95;
    state.SetLabel("total " + std::to_string(out.total) + (out.same ? "" : " (plans differ: " + std::to_string(literalTotal) + ")"));
    g_outcomes[c.name] = out;
}

// How soon a running regex search over all words fails after its task is cancelled.
void measureCancel()
{
    Case c{"w_regex", QStringLiteral("^ב.*ת$"), SearchMode::words, BibleSearchMatchMode::partial,
           BibleSearchPatternMode::regex};
    auto task = std::make_shared<SearchTask>();
    QElapsedTimer sinceCancel;
    QTimer::singleShot(150, [task, &sinceCancel] {
        sinceCancel.start();
        task->cancel();
    });
    try {
        auto s = runTask(g_repo->searchResults(queryOf(c), nullptr, task));
        runTask(s->dispose());   // finished before the cancel: nothing measured
    } catch (const SearchStateError&) {
        if (sinceCancel.isValid())
            g_cancelMs = double(sinceCancel.nsecsElapsed()) / 1e6;
    }
}

std::vector<Case> cases()
{
    using M = SearchMode;
    const auto whole = BibleSearchMatchMode::wholeWord;
    const auto partial = BibleSearchMatchMode::partial;
    const auto wild = BibleSearchPatternMode::wildcard;
    const auto regex = BibleSearchPatternMode::regex;
    const auto v = M::verses;
    return {
        {"v_and", "light AND darkness", v, partial, wild, false, -1, true},
        {"v_not", "strongs:H216 NOT strongs:H2822", v, partial, wild, false, -1, true},
        {"v_or", "λογος OR ρημα", v, partial, wild, false, -1, true},
        {"v_keys_or", "strongs:H216 OR strongs:H2822", v, partial, wild, false, -1, true},
        {"v_wild", "lov* god", v, partial, wild, false, -1, true},
        {"v_nearw", "light nearw2 darkness", v, partial, wild, false, -1, true},
        {"v_nearw_keys", "H216 nearw3 H2822", v, partial, wild, false, -1, true},
        {"v_nearw_heb", "אור nearw3 חשך", v, partial, wild, false, -1, true},
        {"w_wild", "λογ*", M::words, whole, wild, false, -1, true},
        {"l_key", "H430", M::lexicon, partial, wild, false, -1, true},
        {"v_nearv", "light nearv1 darkness", v, partial, wild, false, -1, true},
        {"w_key", "H430", M::words, partial, wild, false, -1, true},
        {"v_keys_and", "strongs:H430 AND strongs:H3068", v, partial, wild, false, -1, true},
        {"w_morph", "morphology:HVqp3ms", M::words, partial, wild, false, -1, true},
        {"v_regex", "lov(e|ed)", M::verses, partial, regex},
        {"w_distinct_0", "the", M::words, partial, wild, true, 0},
        {"w_distinct_100", "the", M::words, partial, wild, true, 100},
        {"w_distinct_10000", "the", M::words, partial, wild, true, 10000},
        {"l_word", "love", M::lexicon},
        {"v_common", "the"},
        {"w_common", "the", M::words},
        {"w_regex", "^ב.*ת$", M::words, partial, regex},
        {"v_common_near", "the nearw3 and"},
    };
}

} // namespace

int main(int argc, char** argv)
{
    bench::BenchProgram program(argc, argv, "bench_search", {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    g_worker = std::make_shared<DbWorker>([corpus] {
        auto db = AppDatabase::openCorpusFile(corpus);
        return db;
    });
    runTask(g_worker->run([](sql::Database& db) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_PROFILE, &traceStatement, nullptr);
    }));
    g_repo = std::make_unique<BibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(g_worker)));

    for (const Case& c : cases()) {
        g_order.push_back(c.name);
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State& state) { runCase(state, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRuns);
    }
    program.run();
    measureCancel();

    bool same = true;
    for (const std::string& name : g_order) {
        const auto it = g_outcomes.find(name);
        if (it == g_outcomes.end())
            continue;
        const Outcome& o = it->second;
        std::printf("search %s p95_ms=%.2f total=%d literal_p95_ms=%.2f ratio=%.1f%s%s\n", name.c_str(), o.p95,
                    o.total, o.literalP95, o.p95 > 0 ? o.literalP95 / o.p95 : 0.0, o.same ? "" : " PLANS DIFFER",
                    o.scanned ? " SCANS" : "");
        same = same && o.same && !o.scanned;
    }
    if (g_cancelMs)
        std::printf("search cancel_w_regex ms_after_cancel=%.2f\n", *g_cancelMs);
    else
        std::printf("search cancel_w_regex finished before the cancel\n");
    return same ? 0 : 1;
}
