// Saving a finished game, warm, for a signed-in learner whose user database already holds 1,000
// game scores and 10,000 stored answers: the store's one transaction for a 20-answer result with
// its captured signals (CommitResult), the whole save with its snapshot reads, flush, commit and
// awards (SaveResult), and the award recovery's pass over 5,000 complete operations
// (RecoveryScan5000). Each played result's answers are stored while it "runs", outside the timing.
// The measured writes keep the shipped durability (write-ahead log, synchronous FULL); only the
// preload runs without syncing. Reports p50 and p95 in milliseconds, and the p95 of the process's
// CPU time per run (cpu_ms); the recovery also reports the longest it held the event loop.
#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/services/play_result_service.h"
#include "features/play/services/sqlite_play_result_store.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include "../tests/features/play/services/play_result_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

constexpr int kGameScores = 1000;
constexpr int kStoredAnswers = 10000;
constexpr int kResultAnswers = 20;
constexpr int kCompleteOperations = 5000;

std::unique_ptr<test::PlayResultFixture> g_learner;
P95Summary g_summary;
int g_played = 0;

// A 20-answer game of Hebrew and Aramaic words, its answers stored as it ran.
std::shared_ptr<const GameResult> playedResult()
{
    test::PlayResultFixture& p = *g_learner;
    auto buffer = std::make_shared<ScoringSessionBuffer>();
    const int game = ++g_played;
    for (int i = 0; i < kResultAnswers; ++i) {
        ScoringCapture c = test::ScoreReadFixture::hebrewWord(game * kResultAnswers + i, i % 5 != 0);
        c.questionKey = buffer->questionKey(QStringLiteral("prompt-%1").arg(i));
        p.f.clock.advance(3000);
        if (auto task = p.f.evidence->capture(*buffer, c))
            await(std::move(*task));
    }
    GameResult r = p.result(QStringLiteral("ruror-bench-%1").arg(game));
    r.activeLanguages = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic};
    r.contributionProfile.languageSkills.push_back({BiblicalLanguage::aramaic, {{LanguageSkill::comprehension, 0.3}}});
    r.correctCount = 16;
    r.totalCount = kResultAnswers;
    r.progressionCredit = 0.8;
    r.scoring = buffer;
    return test::PlayResultFixture::shared(std::move(r));
}

void BM_CommitResult(benchmark::State& state)
{
    test::PlayResultFixture& p = *g_learner;
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        const auto r = playedResult();
        const PreparedGameProgression prepared = await(
            p.progression->prepareGameResult(r->activeContributionProfile(), r->scoreContext, r->toProgressionGameResult()));
        const AchievementSignalSnapshot captured = await(p.awards->captureSignals(p.f.profile->profile(), *r->scoreContext));
        const auto policy = p.policy;
        const ScoreSnapshotContext context = *r->scoreContext;
        const ScoreConsumerOperation operation = *r->scoreOperation;
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const PlayResultCommit commit = await(p.store->commit(
            r, prepared,
            [policy, context, operation] {
                policy->requireContext(context);
                policy->requireOperation(operation);
            },
            p.awards, captured));
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
        if (!commit.committedNow) {
            state.SkipWithError("the result was not written");
            return;
        }
    }
    cpuPercentile(state, cpuSamples);
    if (const auto high = percentiles(state, samples))
        g_summary.record("CommitResult", *high);
}

void BM_SaveResult(benchmark::State& state)
{
    test::PlayResultFixture& p = *g_learner;
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    const int64_t before = p.count("game_scores");
    for (auto _ : state) {
        const auto r = playedResult();
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        await(p.service->saveResult(r));
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
    }
    cpuPercentile(state, cpuSamples);
    if (p.count("game_scores") != before + static_cast<int64_t>(samples.size())) {
        state.SkipWithError("a save did not write its score");
        return;
    }
    if (const auto high = percentiles(state, samples))
        g_summary.record("SaveResult", *high);
}

// Copies of a complete operation under 5,000 further ids of the learner; the results committed by
// CommitResult get their awards first, so that nothing is left pending.
void addCompleteOperations()
{
    test::PlayResultFixture& p = *g_learner;
    await(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {}));
    const auto r = playedResult();
    await(p.service->saveResult(r));
    p.f.sql().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                  "INSERT INTO play_result_operations (operation_id, fingerprint, payload) "
                                  "SELECT json_array(?, 'ruror', 'scan-' || printf('%05d', i)), o.fingerprint, o.payload "
                                  "FROM n, play_result_operations o WHERE o.operation_id = ?"),
                   {kCompleteOperations, QStringLiteral("u-1"), SqlitePlayResultStore::operationId(*r)});
}

void BM_RecoveryScan5000(benchmark::State& state)
{
    test::PlayResultFixture& p = *g_learner;
    static const bool added = (addCompleteOperations(), true);
    Q_UNUSED(added);
    state.counters["operations"] = double(p.count("play_result_operations"));
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const auto finished = await(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {}));
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
        if (!finished.empty()) {
            state.SkipWithError("a complete operation was finished again");
            return;
        }
    }
    cpuPercentile(state, cpuSamples);
    // One more pass, untimed, with a zero-interval timer beside it: the longest stretch between two
    // of its turns is the longest the recovery held the event loop (max_hold_ms).
    QTimer probe;
    probe.setInterval(0);
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    probe.start();
    await(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {}));
    probe.stop();
    state.counters["max_hold_ms"] = longest;
    if (const auto high = percentiles(state, samples))
        g_summary.record("RecoveryScan5000", *high);
}

bool preload()
{
    g_learner = std::make_unique<test::PlayResultFixture>();
    test::PlayResultFixture& p = *g_learner;
    p.signIn();
    if (!p.service || !p.f.lifecycle->storageReady())
        return false;
    p.f.sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
    const QStringList games{QStringLiteral("ruror"), QStringLiteral("zidiz"), QStringLiteral("vevadiv"),
                            QStringLiteral("dizo-viz"), QStringLiteral("ruzod")};
    for (int i = 0; i < kGameScores; ++i)
        p.gameScores->recordGameScore({std::nullopt, games.at(i % games.size()), 300 + i % 600, 8, 10, 60,
                                       test::kResultPlayedAt.addSeconds(-60 * (kGameScores - i))});
    p.f.answerWords(kStoredAnswers);
    p.f.sql().execScript(QStringLiteral("PRAGMA synchronous = FULL"));
    if (p.count("scoring_attempts") != kStoredAnswers)
        return false;
    for (int i = 0; i < 3; ++i)
        await(p.service->saveResult(playedResult()));   // warm
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    test::prepareTestProcess();
    BenchProgram program(argc, argv, "bench_play_result", {.temporaryHome = false, .useDataDir = true});
    if (!preload()) {
        std::fprintf(stderr, "bench_play_result: the learner's history could not be stored\n");
        return 1;
    }
    benchmark::RegisterBenchmark("CommitResult", BM_CommitResult)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(40));
    benchmark::RegisterBenchmark("SaveResult", BM_SaveResult)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(40));
    benchmark::RegisterBenchmark("RecoveryScan5000", BM_RecoveryScan5000)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    program.run();
    g_summary.print("bench_play_result", {"CommitResult", "SaveResult", "RecoveryScan5000"});
    g_learner.reset();
    return 0;
}
