// A consumer's read of the learner's scores as games and pools start it: ScoreConsumerPolicy::read
// to a view, warm, for a guest whose answers were captured by the evidence service. The full case
// holds 2,350 answers, the largest history within the 8 MiB budget; it also reports the largest gap
// between the ticks of a 2 ms UI-thread timer during the read (ui_stall_ms) and the stored bytes
// per answer that set where the budget ends.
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
    f->answerWords(answers);
    return f;
}

void readCase(benchmark::State& state, int answers, const char* name, bool stalls)
{
    auto f = learner(answers);
    if (!f) {
        state.SkipWithError("guest storage was not prepared");
        return;
    }
    const ScoreConsumerPolicy policy(f->lifecycle->snapshotsShared(), f->lifecycle->context());
    auto read = [&] { return await(policy.read()); };
    if (read().field(BiblicalLanguage::hebrew, LanguageSkill::vocabulary).observations != answers) {
        state.SkipWithError("the snapshot does not hold every answer");
        return;
    }

    // The UI thread's timer: the largest gap between two ticks, or between the read's start or end
    // and the nearest tick.
    double stall = 0;
    auto last = std::chrono::steady_clock::now();
    QTimer ticks;
    ticks.setInterval(2);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    timed(
        state,
        [&] {
            if (stalls) {
                last = std::chrono::steady_clock::now();
                ticks.start();
            }
            benchmark::DoNotOptimize(read());
            if (stalls) {
                const auto now = std::chrono::steady_clock::now();
                stall = std::max(stall, std::chrono::duration<double, std::milli>(now - last).count());
                ticks.stop();
            }
        },
        {.warmUp = true, .summary = &g_summary, .name = name});
    state.counters["answers"] = answers;
    if (stalls) {
        state.counters["ui_stall_ms"] = stall;
        const double perAnswer = double(f->storedBytes()) / answers;
        state.counters["bytes_per_answer"] = perAnswer;
        state.counters["answers_in_8MiB"] = double(int64_t(8388608.0 / perAnswer));
    }
}

void BM_SnapshotReadFullBudget(benchmark::State& state) { readCase(state, 2350, "SnapshotReadFullBudget", true); }
void BM_SnapshotRead200(benchmark::State& state) { readCase(state, 200, "SnapshotRead200", false); }

} // namespace

int main(int argc, char** argv)
{
    test::prepareTestProcess();
    BenchProgram program(argc, argv, "bench_score_snapshot", {.temporaryHome = false, .useDataDir = true});
    benchmark::RegisterBenchmark("SnapshotReadFullBudget", BM_SnapshotReadFullBudget)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    benchmark::RegisterBenchmark("SnapshotRead200", BM_SnapshotRead200)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(40));
    program.run();
    g_summary.print("bench_score_snapshot", {"SnapshotReadFullBudget", "SnapshotRead200"});
    return 0;
}
