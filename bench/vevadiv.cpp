// VEVADIV on the real corpus, warm, p95 over 20 runs: the start of Matthew 26 as a whole chapter
// (the books, its chapters and verses, the verse reads that reach 160 words, the passage and the
// puzzle), and one right tile placed in the game view of Genesis 1's opening verses in Hebrew at
// 1,280 × 720 (the placement, the relayout of the passage and the bank, one offscreen paint).
#include "platform/paths/app_paths.h"
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/play/models/game_catalog.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/vevadiv/vevadiv_game_play_screen.h"
#include "games/vevadiv/vevadiv_passage_source.h"
#include "platform/preferences/preferences.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Times two moments of one game: turning a chapter into a puzzle, and answering one blank on
// screen. The first case calls the reading and puzzle functions directly, without a screen; the
// second drives a real play screen through its setup, passage load and round start before any
// timing begins. Both take their services from g_services, which main opens before the run and
// closes after it.
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
size_t g_tokens = 0;

void vevadivStartChapter(benchmark::State& state)
{
    std::shared_ptr<BibleRepository> repo = g_services->get<StudyScopePoolBuilder>().dependencies().repository;
    timed(
        state,
        [&] {
            // The list of books is read again in every run, so its cost belongs to the measured
            // start.
            const std::vector<Book> books = await(repo->books());
            // Book 40, chapter 26, with no verse given, asks for the whole chapter. The guard
            // always answers true, because no later load competes with this one.
            VevadivPassageWords read = await(readVevadivPassageWords(
                repo, books, VevadivPassageTarget{40, 26, std::nullopt}, StudyScope(), GameLoadGuard([] { return true; })));
            const VevadivPuzzle puzzle = VevadivPuzzle::fromPassage(
                VevadivPassage::fromVerseWords(books, VevadivDisplayLanguage::greek, std::move(read.words)));
            g_tokens = puzzle.passage.tokens.size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "VevadivStartChapter"});
    state.counters["tokens"] = double(g_tokens);
}

// The first round of Genesis 1 hides a fifth of its words; each run places the next right tile.
void vevadivPlaceTile(benchmark::State& state)
{
    // Written before the screen is made, so that its setup can find this selection and
    // startSelectedPassage() has a passage to start.
    Preferences::shared().setString(QString::fromLatin1(kVevadivSelectionKey),
                                    QStringLiteral("{\"bookId\":1,\"chapter\":1,\"verse\":null,\"sourceMode\":\"single\","
                                                   "\"languageMode\":\"original\"}"));
    GameBuildArgs args{*g_services, *GameCatalog::byId(QStringLiteral("vevadiv")), GamePlayMode::play, std::nullopt};
    VevadivGamePlayScreen screen(args);
    screen.resize(1280, 720);
    screen.show();
    // The screen loads on its own and hands back no task to await, so this turns the event loop in
    // slices of up to 10 ms until the condition holds or a minute has passed. Asking done() again
    // at the end lets a condition met in the last slice count.
    const auto until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    if (!until([&] { return screen.setupLoaded(); })) {
        state.SkipWithError("the setup did not load");
        return;
    }
    screen.startSelectedPassage();
    // The wait ends on a puzzle, on a failure text or on the time limit; the second test turns the
    // last two into a skip. After a timeout the failure text can be empty. Returning before
    // timed() leaves no sample, so the summary has no line for this case.
    if (!until([&] { return screen.puzzle() != nullptr || !screen.startFailure().isEmpty(); }) || !screen.puzzle()) {
        state.SkipWithError(qPrintable(QStringLiteral("the passage did not load: ") + screen.startFailure()));
        return;
    }
    screen.beginRound();
    // Lets the work that beginRound() left pending finish here, so the first placement doesn't pay
    // for it.
    QCoreApplication::processEvents();
    // Each call uses up one right tile: the warm-up and 20 timed runs need 21, a brief run 2. If
    // no tile is correct any more, the loop taps nothing and only the layout and the paint are
    // timed. The break also leaves the loop before it reads on in tiles that the tap may have
    // changed.
    const auto placeOne = [&] {
        for (const VevadivTile& tile : screen.roundState()->tiles()) {
            if (screen.roundState()->isCorrectTile(tile)) {
                screen.tapTile(tile);
                break;
            }
        }
        // Delivers the posted layout requests now, so the relayout falls inside the measured time;
        // grab() then paints the screen into a pixmap.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(screen.grab());
    };
    timed(state, placeOne, {.warmUp = true, .summary = &g_summary, .name = "VevadivPlaceTile"});
    state.counters["tokens"] = double(screen.puzzle()->passage.tokens.size());
    // Shows whether the round had enough blanks for all the placements.
    state.counters["blanks"] = double(screen.puzzle()->rounds.front().blanks.size());
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_vevadiv", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("VevadivStartChapter", vevadivStartChapter),
                    benchmark::RegisterBenchmark("VevadivPlaceTile", vevadivPlaceTile)}) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_vevadiv", {"VevadivStartChapter", "VevadivPlaceTile"});
    // The play screen was local to its case and is already gone, so nothing on screen still uses
    // the services when they are disposed.
    closeGuestAppServices(g_services);
    return 0;
}
