// The learner's scores as games, pools and Home read them, for a guest whose answers were stored
// by the evidence service in the shape of real play (Zidiz answers with their selection snapshot
// and practice-selection record, Zozidivadi decoding answers: about 5.8 KB a Zidiz answer):
// - ScoreRead6000NextStart: the first read of a new reader (the next start) over 6,000 answers,
//   from the stored checkpoint and the attempts after it;
// - ScoreRead6000Rebuild: the same read without any checkpoint (the first start after an upgrade,
//   or a checkpoint that no longer matches), which replays everything in pages and folds;
// - ScoreUpdateAfterAnswer: with Home open, the consumer's read after one more saved answer;
// - Fold1000: a read that folds a tail of 1,000 attempts into a new checkpoint on its worker.
// Each reports the largest gap between the ticks of a 2 ms UI-thread timer while it runs (ui_stall_ms).
#include "core/progression/scoring_v2/score_checkpoint.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include "../tests/core/progression/scoring_v2/score_read_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

P95Summary g_summary;

std::unique_ptr<test::ScoreReadFixture> learner(int answers)
{
    auto f = std::make_unique<test::ScoreReadFixture>();
    f->sql().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
    if (!f->prepareGuest())
        return nullptr;
    f->answerLikePlay(answers);
    return f;
}

// The UI thread's timer while `fn` runs: the largest gap between two ticks, or between the
// start or end and the nearest tick.
class StallWatch {
public:
    StallWatch()
    {
        m_ticks.setInterval(2);
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { tick(); });
    }
    template <typename Fn>
    auto watch(Fn&& fn)
    {
        m_last = std::chrono::steady_clock::now();
        m_ticks.start();
        auto result = fn();
        tick();
        m_ticks.stop();
        return result;
    }
    double worst() const { return m_worst; }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        m_worst = std::max(m_worst, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }
    QTimer m_ticks;
    std::chrono::steady_clock::time_point m_last;
    double m_worst = 0;
};

const ScoreSnapshotContext kGuest{std::nullopt, QStringLiteral("score-reader-bench:1")};

// A new reader, as at the next start; the baseline is loaded once for the process, as the
// application's one reader loads it once.
ScoreDiagnostics readFresh(test::ScoreReadFixture& f, RetainedEvidenceLimits limits = {})
{
    static const ScoringBaseline baseline = ScoringBaseline::loadNow();
    auto reader = std::make_shared<SqliteScoreSnapshotDiagnostics>(
        *f.db, limits, []() -> QCoro::Task<ScoringBaseline> { co_return baseline; });
    return await(reader->read(kGuest));
}

void report(benchmark::State& state, std::vector<double>& samples, const char* name, double stall)
{
    if (const auto high = percentiles(state, samples))
        g_summary.record(name, *high);
    state.counters["ui_stall_ms"] = stall;
}

void BM_ScoreRead6000NextStart(benchmark::State& state)
{
    auto f = learner(6000);
    if (!f || !readFresh(*f).projection) {
        state.SkipWithError("no projection of 6,000 answers");
        return;
    }
    StallWatch stalls;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ScoreDiagnostics read = stalls.watch([&] { return readFresh(*f); });
        lap(state, samples, start);
        benchmark::DoNotOptimize(read);
        // The reader walks the stored checkpoint's attempts once after its first read, off the UI
        // thread; the next start's read does not meet a walk of an earlier one.
        idleFor(std::chrono::milliseconds(1500));
    }
    report(state, samples, "ScoreRead6000NextStart", stalls.worst());
    state.counters["bytes_per_answer"] = double(f->storedBytes()) / 6000;
}

void BM_ScoreRead6000Rebuild(benchmark::State& state)
{
    auto f = learner(6000);
    if (!f) {
        state.SkipWithError("guest storage was not prepared");
        return;
    }
    StallWatch stalls;
    std::vector<double> samples;
    for (auto _ : state) {
        score_checkpoints::remove(f->sql(), ScoreCheckpoint::checkpointId(std::nullopt));
        const auto start = std::chrono::steady_clock::now();
        const ScoreDiagnostics read = stalls.watch([&] { return readFresh(*f); });
        lap(state, samples, start);
        if (!read.projection)
            state.SkipWithError("no projection");
    }
    report(state, samples, "ScoreRead6000Rebuild", stalls.worst());
}

void BM_ScoreUpdateAfterAnswer(benchmark::State& state)
{
    auto f = learner(6000);
    if (!f) {
        state.SkipWithError("guest storage was not prepared");
        return;
    }
    // Home is open: the lifecycle's reader has read once and keeps its state.
    const ScoreConsumerPolicy policy(f->lifecycle->snapshotsShared(), f->lifecycle->context());
    await(policy.read());
    StallWatch stalls;
    std::vector<double> samples;
    for (auto _ : state) {
        f->answer(f->playedAnswer(f->answered));
        const auto start = std::chrono::steady_clock::now();
        const ScoreConsumerView view = stalls.watch([&] { return await(policy.read()); });
        lap(state, samples, start);
        benchmark::DoNotOptimize(view);
    }
    report(state, samples, "ScoreUpdateAfterAnswer", stalls.worst());
}

void BM_Fold1000(benchmark::State& state)
{
    // Bounds under which a tail of 1,000 attempts passes half of one.
    const RetainedEvidenceLimits limits{1998, RetainedEvidenceLimits::kMaxBytes * 4};
    auto f = learner(2000);
    if (!f || !readFresh(*f, limits).projection) {
        state.SkipWithError("no checkpoint of 2,000 answers");
        return;
    }
    f->answerLikePlay(1000);
    const QString id = ScoreCheckpoint::checkpointId(std::nullopt);
    const QString before = *score_checkpoints::readPayload(f->sql(), id);
    StallWatch stalls;
    std::vector<double> samples;
    for (auto _ : state) {
        f->sql().exec(QStringLiteral("UPDATE scoring_checkpoints SET payload = ? WHERE checkpoint_id = ?"), {before, id});
        const auto start = std::chrono::steady_clock::now();
        const ScoreDiagnostics read = stalls.watch([&] { return readFresh(*f, limits); });
        lap(state, samples, start);
        if (!read.projection || *score_checkpoints::readPayload(f->sql(), id) == before)
            state.SkipWithError("the read did not fold");
    }
    report(state, samples, "Fold1000", stalls.worst());
}

} // namespace

int main(int argc, char** argv)
{
    test::prepareTestProcess();
    BenchProgram program(argc, argv, "bench_score_snapshot", {.temporaryHome = false, .useDataDir = true});
    benchmark::RegisterBenchmark("ScoreRead6000NextStart", BM_ScoreRead6000NextStart)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    benchmark::RegisterBenchmark("ScoreRead6000Rebuild", BM_ScoreRead6000Rebuild)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(5));
    benchmark::RegisterBenchmark("ScoreUpdateAfterAnswer", BM_ScoreUpdateAfterAnswer)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(40));
    benchmark::RegisterBenchmark("Fold1000", BM_Fold1000)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(10));
    program.run();
    g_summary.print("bench_score_snapshot",
                    {"ScoreRead6000NextStart", "ScoreRead6000Rebuild", "ScoreUpdateAfterAnswer", "Fold1000"});
    return 0;
}
