// The replay of a learner's whole retained history, as score and practice-target reads run it:
// 2,350 gloss answers captured by the evidence service (a tenth with practice selection records),
// read back from the user database once, then replayed warm, decoding included. Reports p50 and
// p95 in milliseconds and the number of attempts.
#include "core/progression/scoring_v2/retained_target_replay.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/user_database.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include "../tests/core/progression/scoring_v2/scoring_test_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zyv;
using namespace zyv::bench;

namespace {

constexpr int kAnswers = 2350;

// Filled once in main before the benchmarks run. Capture and both benchmarks dereference the
// baseline without checking it, so it has to be loaded first.
std::optional<ScoringBaseline> g_baseline;
std::vector<RetainedAttemptRow> g_rows;
const ScoreSnapshotContext kContext{QStringLiteral("user-1"), QStringLiteral("score-reader-1:1")};
P95Summary g_summary;

// Answers go in one at a time, each save awaited before the next capture, and the first exception
// ends the run with false, so main never measures a shortened history.
bool capture(UserDatabase& db)
{
    test::ScriptedClock clock;
    ScoringEvidenceService::Options options;
    options.clock = clock.clock();
    options.uuids = test::ScriptedUuids().source();
    ScoringEvidenceService service([] { return std::optional<QString>(QStringLiteral("user-1")); }, db, options);

    QStringList units;
    // Sorting fixes the order of the units, so the same baseline gives answer n the same word in
    // every run.
    QStringList keys = g_baseline->weights().keys();
    keys.sort();
    for (const QString& k : keys) {
        if (!k.startsWith(QLatin1String("A:")))
            units << k;
    }
    std::unique_ptr<ScoringSessionBuffer> buffer;
    for (int n = 0; n < kAnswers; ++n) {
        if (n % 50 == 0) {
            ScoringSessionBuffer::Options o;
            // Each session starts its ids from its own number: answers 0 to 49 from 1000000,
            // answers 50 to 99 from 2000000, and the 47th and last session from 47000000.
            o.uuids = test::ScriptedUuids{std::make_shared<int>(1000000 * (n / 50 + 1))}.source();
            buffer = std::make_unique<ScoringSessionBuffer>(o);
        }
        // The words come round again once the list is used up. The list must not be empty, or the
        // remainder would divide by zero.
        const QString unit = units[n % units.size()];
        // The prefix "H:vocabulary:" is 13 characters long, so "H:vocabulary:H12" gives the
        // content id "H12". A unit starting with G is Greek and any other counts as Hebrew.
        const VocabularyPracticeCandidate candidate{unit.mid(13), unit.startsWith(QLatin1Char('G'))
                                                                      ? BiblicalLanguage::greek
                                                                      : BiblicalLanguage::hebrew};
        const QString key = buffer->questionKey(QStringLiteral("prompt-%1").arg(n));
        ScoringCapture c;
        // Answers 0, 10, 20 and so on make 235 practice prompts. Those at 0, 20, 40 carry a
        // 64-character string and those at 10, 30, 50 carry none, so both forms are in the
        // history.
        if (n % 10 == 0) {
            c = test::practicePrompt(*g_baseline, key, {candidate},
                                     n % 20 == 0 ? std::optional<QString>(QString(64, QLatin1Char('a'))) : std::nullopt)
                    .capture;
        } else {
            c = test::captureFor(QStringLiteral("zidiz.gloss-recognition"), key, candidate.contentId);
            c.language = scoringLanguageLetter(candidate.language);
            c.unitId = candidate.unitId();
        }
        // Answers 1, 5, 9 and so on are wrong: 588 of the 2,350.
        c.correct = n % 4 != 1;
        // The clock moves before each capture, so no two answers share a time.
        clock.advance(45000);
        try {
            await(std::move(*service.capture(*buffer, c)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_scoring_replay: capture failed: %s\n", e.what());
            return false;
        }
    }
    return true;
}

void BM_ProjectFullBudget(benchmark::State& state)
{
    const RetainedVocabularyTargetReplay replay(*g_baseline);
    int64_t bytes = 0;
    // Each run projects all rows afresh. The byte count is overwritten, not summed, so the counter
    // shows one projection.
    timed(
        state, [&] { bytes = replay.project(kContext, g_rows, std::nullopt, 0).retainedBytes(); },
        {.warmUp = true, .summary = &g_summary, .name = "ProjectFullBudget"});
    state.counters["attempts"] = double(g_rows.size());
    state.counters["bytes"] = double(bytes);
}

void BM_ReconstructFullBudget(benchmark::State& state)
{
    const RetainedVocabularyTargetReplay replay(*g_baseline);
    int eligible = 0;
    timed(
        state,
        [&] { eligible = replay.reconstruct(ScoreSnapshot{kContext}, g_rows, std::nullopt).reconstruction().eligibleResponses; },
        {.warmUp = true, .summary = &g_summary, .name = "ReconstructFullBudget"});
    state.counters["attempts"] = double(g_rows.size());
    state.counters["eligible"] = double(eligible);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_scoring_replay", {.useDataDir = true});
    g_baseline = ScoringBaseline::loadNow();

    {
        // The database closes at the end of this block. The benchmarks work from g_rows alone, so
        // no file access enters their times.
        auto db = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
        // These saves are preparation and are not timed, so they need not wait for the disk.
        db->database().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
        if (!capture(*db))
            return 1;
        g_rows = test::readRetainedRows(db->database());
    }

    benchmark::RegisterBenchmark("ProjectFullBudget", BM_ProjectFullBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(30));
    benchmark::RegisterBenchmark("ReconstructFullBudget", BM_ReconstructFullBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(30));
    program.run();
    // These are the names the two benchmarks hand to timed along with g_summary.
    g_summary.print("bench_scoring_replay", {"ProjectFullBudget", "ReconstructFullBudget"});
    return 0;
}
