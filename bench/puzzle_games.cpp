// REROZARI and ZIZEVO on the real corpus, warm, p95 over 20 runs: a crossword from the default
// scope's 240 vocabulary items (one draw; each run a fixed seed), a crossword from 8 of those words
// (a deck's scheduled words, where most seeds run all 160 attempts), and one paint of the letter
// sudoku's board at 448 pixels with pencil marks in every empty cell.
#include "app/app_component.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/rerozari/rerozari_game.h"
#include "games/zizevo/zizevo_board.h"
#include "games/zizevo/zizevo_game.h"
#include "platform/paths/app_paths.h"
#include "core/user_data/user_database.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
// Drawn once in main and then shared by both crossword cases, so their times cover building
// puzzles and not drawing the pool.
StudyScopePoolResult g_pool;

void rerozariFromPool240(benchmark::State& state)
{
    // The modulo binds before the addition: the first call adds 0, the twentieth 19, the
    // twenty-first 0 again. Any twenty successive calls therefore cover the same twenty seeds,
    // even if a warm-up call has used one.
    int64_t seed = 0;
    int entries = 0;
    timed(
        state,
        [&] {
            const RerozariPuzzle puzzle = RerozariPuzzle::fromAvailableLanguages(g_pool, 1'700'000'000'000'000 + seed++ % 20);
            entries = int(puzzle.entries().size());
        },
        {.warmUp = true, .summary = &g_summary, .name = "RerozariFromPool240"});
    state.counters["items"] = double(g_pool.items.size());
    state.counters["entries"] = double(entries);
}

void rerozariFromBank8(benchmark::State& state)
{
    // The bank is built outside the timed part. It is cut to its first eight words but never
    // resized upwards, which would add empty words; the "bank" counter shows the size really used.
    std::vector<RerozariWord> bank = RerozariPuzzle::wordBank(g_pool, BiblicalLanguage::hebrew);
    if (bank.size() > 8)
        bank.resize(8);
    int64_t seed = 0;
    std::vector<double> attempts;
    std::vector<double> tests;
    timed(
        state,
        [&] {
            // Declared outside the try so that it outlives a throw: a run that fails to build
            // still adds one entry to both lists, and the medians cover failed and finished runs
            // alike.
            RerozariPuzzle::GenerationStats stats;
            try {
                RerozariPuzzle::generated(bank, BiblicalLanguage::hebrew, 1'700'000'000'000'000 + seed++ % 20, &stats);
            } catch (const RerozariPuzzleBuildException&) {
                // Fewer than four placed: the deck's failure text; the time is what counts here.
            }
            attempts.push_back(stats.attempts);
            tests.push_back(double(stats.placementTests));
        },
        {.warmUp = true, .summary = &g_summary, .name = "RerozariFromBank8"});
    state.counters["bank"] = double(bank.size());
    state.counters["attempts_p50"] = p50(attempts);
    state.counters["tests_p50"] = p50(tests);
}

// Puzzle, pencil marks, board and image are all prepared before timed() is called, so a run
// measures painting alone.
void zizevoBoardPaint(benchmark::State& state)
{
    ZizevoPuzzle puzzle = ZizevoPuzzle::generated(24, 7);
    for (const ZizevoCell& cell : puzzle.cells())
        if (!cell.value)
            for (int v = 1; v <= 9; ++v)
                puzzle = puzzle.toggleCandidate(cell.index, v);
    // The board is never shown as a window; render() paints it straight into the image. Both are
    // 448 by 448, so the whole board fits without scaling or clipping.
    ZizevoBoard board;
    board.resize(448, 448);
    ZizevoBoard::State shown;
    // With a selected cell and letter, the state painted is that of a game in progress rather than
    // an untouched board.
    shown.selectedIndex = 40;
    shown.selectedLetter = 5;
    board.setPuzzle(puzzle, shown);
    QImage image(448, 448, QImage::Format_ARGB32_Premultiplied);
    timed(
        state,
        [&] {
            // Each run starts from the same white pixels instead of painting over the previous
            // frame. The fill counts towards the measured time.
            image.fill(Qt::white);
            board.render(&image);
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZizevoBoardPaint"});
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_puzzle_games", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    // Needs the container, and has to finish before program.run(), as the crossword cases read
    // g_pool without checking that it was filled. The temporary shared pointer keeps the builder
    // alive until the await returns.
    g_pool = await(g_services->getShared<StudyScopePoolBuilder>()->vocabularyStrongPool(StudyScope(), 240));

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("RerozariFromPool240", rerozariFromPool240),
                    benchmark::RegisterBenchmark("RerozariFromBank8", rerozariFromBank8),
                    benchmark::RegisterBenchmark("ZizevoBoardPaint", zizevoBoardPaint)}) {
        // Manual time takes what the cases report as their duration; the fixed count keeps the
        // number of runs, and so the seeds used, the same each time.
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_puzzle_games", {"RerozariFromPool240", "RerozariFromBank8", "ZizevoBoardPaint"});
    // Released before main's locals, so the services do not outlive the application object they
    // were started under.
    closeGuestAppServices(g_services);
    return 0;
}
