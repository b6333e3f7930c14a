// DIVAV, p95: one drive's build on the real corpus, warm (the 260-item Hebrew vocabulary pool at
// difficulty 3, its 20 rounds and the gate positions); one stage frame mid-race at 1280 × 660
// (road, roadside, a skid trail, tyre smoke, the car sprite, the dial and three approaching labels)
// laid out and rendered with its labels.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/divav/divav_game.h"
#include "games/divav/divav_stage.h"
#include "platform/async/db_worker.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace zyv;
using namespace zyv::bench;
using namespace std::chrono_literals;

namespace {

// Times two separate parts of the game: building a drive from the corpus and drawing a frame of
// the stage. The drive case goes through the global pool builder, which main must create before
// the run, and draws its pool anew in each call. The stage case needs no corpus data: it fills in
// one fixed round by hand and then moves only the distance and the clock. Both add their samples
// to the same summary, which is printed at the end.
P95Summary g_summary;
// Optional because the builder needs the opened corpus, which is not there when globals are
// constructed. The drive case dereferences it unchecked.
std::optional<StudyScopePoolBuilder> g_builder;

void BM_DivavDriveBuild(benchmark::State& state)
{
    // The container and the widget live outside the lambda, so making them is not timed, and they
    // outlast each request that refers to them.
    ServiceContainer services;
    QWidget screen;
    StudyScope scope;
    scope.languageCode = QStringLiteral("H");
    scope.difficulty = StudyDifficulty::medium;
    scope.sessionGame = QStringLiteral("divav");
    size_t gates = 0;
    timed(state, [&] {
        DivavDriveRequest request{GameHookContext{services, &screen}, scope, 3, false, nullptr};
        // The build gets its pool through this callback, so the draw is part of the measured time.
        // The bool is ignored, and the scope is the callback's own copy, so it can be moved on.
        const DivavRoundSet set = await(buildDivavRoundSet(request, [](StudyScope s, bool) {
            return g_builder->vocabularyStrongPool(std::move(s), DivavRoundSet::kPoolLimit);
        }));
        // Adds up over all calls, so the total is not the gate count of one drive. It exists to
        // give the work a result that is used afterwards.
        gates += DivavRoundSet::gateDistances(3, int(set.rounds.size())).size();
    }, {true, &g_summary, "DivavDriveBuild"});
    benchmark::DoNotOptimize(gates);
}

void BM_DivavStageFrame(benchmark::State& state)
{
    DivavStage stage;
    stage.resize(1280, 660);
    DivavStageInputs inputs;
    DivavRound round;
    round.key = QStringLiteral("H1697");
    round.prompt = QStringLiteral("word, speech, matter");
    round.answer = QStringLiteral("דָּבָר");
    round.choiceLanguage = BiblicalLanguage::hebrew;
    const QStringList texts{QStringLiteral("אָמַר"), QStringLiteral("דָּבָר"), QStringLiteral("מֶלֶךְ")};
    // The three lanes take the texts in order. Only index 1 is marked correct, and its text is the
    // same word as the round's answer.
    for (int lane = 0; lane < 3; ++lane)
        round.choices.push_back({DivavLane(lane), texts[lane], lane == 1, BiblicalLanguage::hebrew});
    inputs.round = round;
    // Places the car 160 short of the active gate, while the skid trail set below starts at 2280,
    // which is 120 behind it.
    inputs.distance = 2400;
    inputs.activeGateDistance = 2560;
    inputs.courseDistance = 15000;
    inputs.skidTrails = {{DivavLane::left, 2280}};
    inputs.lane = DivavLane::center;
    inputs.feedbackCorrect = true;
    inputs.feedbackProgress = 0.4;
    inputs.speedRatio = 1.6;
    inputs.countdownStep = 3;
    inputs.racing = true;
    QImage image(1280, 660, QImage::Format_ARGB32_Premultiplied);
    std::chrono::milliseconds now{0};
    timed(state, [&] {
        // Each frame moves the clock by 16 ms and the distance by 1.8, which is 112.5 per second.
        // The first measured state is therefore 16 ms and 2401.8.
        now += 16ms;
        inputs.distance += 1.8;
        // Hands over the new state before rendering, so the frame drawn is the one for this
        // distance and time.
        stage.present(inputs, now);
        stage.render(&image);
    }, {true, &g_summary, "DivavStageFrame"});
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_divav",
                                       {.temporaryHome = false, .needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    const QString path = program.corpusPath();
    sql::initializeSqlite();
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    StudyScopePoolDependencies deps;
    deps.repository = std::make_shared<BibleRepository>(ready(worker));
    // Created only once the repository is in the dependencies, and before the cases run, since the
    // drive case reads it.
    g_builder.emplace(deps);
    benchmark::RegisterBenchmark("DivavDriveBuild", BM_DivavDriveBuild)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(40));
    benchmark::RegisterBenchmark("DivavStageFrame", BM_DivavStageFrame)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    program.run();
    g_summary.print("bench_divav", {"DivavDriveBuild", "DivavStageFrame"});
    return 0;
}
