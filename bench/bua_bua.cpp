// BUA-BUA on the real corpus, warm, p95 over 20 runs: a play leg's puzzle (40 copies from 160
// lexical items and 160 LXX entries: pairs, fair selection, copies, slots and the pool record),
// one board frame with 80 bubbles on it (the physics step, the rendered frame and the paint
// into a 1,280 × 560 image), the scoring assets of a game load (baseline, catalog and source
// rules read and checked against their pins, inventory, sources and semantics built) and the
// semantic audit of a play leg.
#include "app/app_component.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/bua_bua/bua_bua_board.h"
#include "games/bua_bua/bua_bua_game.h"
#include "games/bua_bua/bua_bua_scoring_semantics.h"
#include "platform/paths/app_paths.h"
#include "core/user_data/user_database.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Measures four costs against one set of inputs that main prepares. It starts the guest services,
// draws a single pool and a single list of LXX entries into the globals, and then runs the cases,
// so drawing them stays out of the timings. The globals must be filled before the run starts,
// because the case bodies read them without checking. The cases hand their samples to the shared
// summary under a name, and main prints that summary last.
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
StudyScopePoolResult g_pool;
std::vector<LexiconEntry> g_lxx;

void buaBuaPuzzle40(benchmark::State& state)
{
    // Set inside the timed lambda and read after it, so the counter shows the pair count of the
    // last puzzle built.
    size_t pairs = 0;
    timed(
        state,
        [&] {
            BuaBuaPoolBuildOptions options;
            options.pairCount = 40;
            options.lxxEntries = g_lxx;
            const BuaBuaPuzzle puzzle = BuaBuaPuzzle::fromPool(g_pool, options);
            pairs = puzzle.pairs().size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "BuaBuaPuzzle40"});
    state.counters["items"] = double(g_pool.items.size());
    state.counters["lxx"] = double(g_lxx.size());
    state.counters["copies"] = double(pairs);
}

void buaBuaBoardFrame80(benchmark::State& state)
{
    BuaBuaPoolBuildOptions options;
    options.pairCount = 40;
    options.lxxEntries = g_lxx;
    // Built before timing starts, so the frame figures carry none of the puzzle's cost.
    const BuaBuaPuzzle puzzle = BuaBuaPuzzle::fromPool(g_pool, options);
    // Far into the leg, so that every bubble has entered.
    int64_t now = int64_t(600) * 1000000;
    // The board reads its time through this lambda, which captures both variables by reference.
    // The clock shows 0 while the board is sized and given its puzzle, then jumps to 600,000,000
    // once started is set.
    bool started = false;
    BuaBuaBoard board(nullptr, [&] { return started ? now : int64_t(0); });
    board.resize(1280, 560);
    board.setPuzzle(puzzle);
    started = true;
    // Takes the jump from 0 to 600,000,000 in one step outside the timing, so the measured steps
    // advance by 16,000 each.
    board.stepFrame();
    QImage image(1280, 560, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> steps;
    timed(
        state,
        [&] {
            // The clock moves only here. Without this the board would see no time pass between
            // frames; after three calls it reads 600,048,000.
            now += 16000;
            const auto start = std::chrono::steady_clock::now();
            board.stepFrame();
            // A second measurement nested in the first: it covers the step alone, while the whole
            // lambda also clears and paints the image.
            steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The image is reused from call to call, so it is cleared first; otherwise each frame
            // would be drawn over the one before.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            board.paintBoard(painter);
        },
        {.warmUp = true, .summary = &g_summary, .name = "BuaBuaBoardFrame80"});
    state.counters["step_p50_ms"] = p50(steps);
    state.counters["bubbles"] = double(board.lastFrame().visible.size());
    state.counters["rendered"] = double(board.lastFrame().rendered.size());
}

void buaBuaScoringAssetsLoad(benchmark::State& state)
{
    qsizetype units = 0;
    timed(
        state,
        [&] {
            // Each call loads a new object and destroys it on leaving; only the inventory's size
            // is carried out, for the counter.
            const BuaBuaScoringSemantics semantics = BuaBuaScoringSemantics::loadInstalled();
            units = semantics.inventory().size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "BuaBuaScoringAssetsLoad"});
    state.counters["units"] = double(units);
}

void buaBuaSemanticAudit40(benchmark::State& state)
{
    // Loaded once ahead of the timing, since the load has a case of its own and would otherwise be
    // counted in the audit.
    const BuaBuaScoringSemantics semantics = BuaBuaScoringSemantics::loadInstalled();
    BuaBuaPoolBuildOptions options;
    options.pairCount = 40;
    options.lxxEntries = g_lxx;
    const BuaBuaPuzzle puzzle = BuaBuaPuzzle::fromPool(g_pool, options);
    qsizetype supported = 0;
    timed(
        state, [&] { supported = semantics.audit(puzzle).supportedPairs().size(); },
        {.warmUp = true, .summary = &g_summary, .name = "BuaBuaSemanticAudit40"});
    state.counters["supported"] = double(supported);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_bua_bua", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    auto pools = g_services->getShared<StudyScopePoolBuilder>();
    g_pool = await(pools->vocabularyStrongPool(StudyScope(), 160));
    g_lxx = await(lxxEntriesForPairGame(*pools, 160, StudyScope()));

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("BuaBuaPuzzle40", buaBuaPuzzle40),
                    benchmark::RegisterBenchmark("BuaBuaBoardFrame80", buaBuaBoardFrame80),
                    benchmark::RegisterBenchmark("BuaBuaScoringAssetsLoad", buaBuaScoringAssetsLoad),
                    benchmark::RegisterBenchmark("BuaBuaSemanticAudit40", buaBuaSemanticAudit40)}) {
        // With manual time the library reports what the case itself sets, so the preparation
        // inside a case body is not counted. The fixed iteration count stops the library from
        // choosing its own.
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_bua_bua",
                    {"BuaBuaPuzzle40", "BuaBuaBoardFrame80", "BuaBuaScoringAssetsLoad", "BuaBuaSemanticAudit40"});
    // Closed while program is still in scope. A global is otherwise destroyed only after main has
    // returned and its locals are gone.
    closeGuestAppServices(g_services);
    return 0;
}
