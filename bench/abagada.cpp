// ABAGADA on the shipped card pack, warm, p95 over 20 runs: the pinned inventory (manifest, 16
// band files and the baseline read, 18 digests checked, the pinned cards parsed), the next
// Hebrew loop computed over 300 stored progress rows, and one whole loop load between loops
// (progress, decks, challenge, session, inventory, reading proposal and selection).
#include "core/user_data/user_database.h"
#include "features/play/models/game_catalog.h"
#include "games/abagada/abagada_card_pack_repository.h"
#include "games/abagada/abagada_loop_loading.h"
#include "games/abagada/abagada_progress_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace zyv;
using namespace zyv::bench;

namespace {

// The two loop cases dereference g_pack and g_db without a check, so main must fill both before
// program.run(). Each case hands its timings to g_summary under its own name, and main prints them
// together once the run is over.
P95Summary g_summary;
std::optional<AbagadaCardPack> g_pack;
std::unique_ptr<UserDatabase> g_db;

void abagadaInventoryLoad(benchmark::State& state)
{
    // Made outside the timed body, so constructing it is not part of a sample.
    AbagadaCardPackRepository repository;
    size_t cards = 0;
    timed(
        state,
        [&] {
            // The inventory is built from this pack, so the two awaits keep this order; both fall
            // inside the sample.
            const auto pack = await(repository.loadPack());
            const auto inventory = await(repository.loadScoringInventory(
                *pack, [] { return AssetBundle::load(QStringLiteral("assets/scoring/v2_baseline.json")); }));
            if (!inventory)
                state.SkipWithError("the shipped pack is not the pinned edition");
            else
                cards = size_t(inventory->pinnedCards().size());
        },
        {.warmUp = true, .summary = &g_summary, .name = "AbagadaInventoryLoad"});
    // Holds the count of the last run that got an inventory, and stays 0 if none did.
    state.counters["cards"] = double(cards);
}

void abagadaNextLoop(benchmark::State& state)
{
    AbagadaProgressRepository progress(*g_db);
    size_t loopCards = 0;
    timed(
        state,
        [&] { loopCards = progress.nextLoopForLanguage(*g_pack, QStringLiteral("hebrew")).cardIds.size(); },
        {.warmUp = true, .summary = &g_summary, .name = "AbagadaNextLoop"});
    state.counters["loop_cards"] = double(loopCards);
}

void abagadaLoopLoad(benchmark::State& state)
{
    auto packs = std::make_shared<AbagadaCardPackRepository>();
    auto progress = std::make_shared<AbagadaProgressRepository>(*g_db);
    const AbagadaLoopInputs inputs{*GameCatalog::byId(QStringLiteral("abagada")), packs, progress, *g_pack,
                                   QStringLiteral("hebrew"), StudyScope(), std::nullopt};
    // A fixed seed repeats the same sequence of draws from one execution to the next. The
    // generator lives outside the timed body, so it advances from run to run instead of dealing
    // the same loop each time.
    std::mt19937 random(3);
    size_t rounds = 0;
    bool pinned = false;
    timed(
        state,
        [&] {
            AbagadaLoopLoadOptions options;
            options.random = &random;
            const AbagadaLoopLoadResult loop = await(loadAbagadaLoop(inputs, options));
            // Needs the finished loop from the step above, so the two loads run one after the
            // other.
            AbagadaScoringController::Options scoring =
                await(loadAbagadaScoringOptions(inputs, loop, AbagadaScoringSelection::freezeScope(inputs.scope)));
            // Must be read before the next line moves the options into the controller.
            pinned = scoring.inventory.has_value() && scoring.readingProposal.has_value();
            const AbagadaScoringController controller(QStringLiteral("abagada:0"), std::move(scoring));
            // A loop may come back without a challenge; the counter then shows 0 rounds.
            rounds = loop.challenge ? loop.challenge->rounds().size() : 0;
        },
        {.warmUp = true, .summary = &g_summary, .name = "AbagadaLoopLoad"});
    // Checked once after the timing, from what the last run left in the flag.
    if (!pinned)
        state.SkipWithError("the shipped pack is not the pinned edition");
    state.counters["rounds"] = double(rounds);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_abagada", {.useDataDir = true});
    AbagadaCardPackRepository repository;
    g_pack = await(repository.loadPack());
    // Without a pack the program ends with 0, so a machine lacking the content does not count as a
    // failure.
    if (!g_pack) {
        std::printf("bench_abagada: no shipped card pack in %s; nothing to measure.\n", qPrintable(program.dataDir()));
        return 0;
    }
    // 300 stored rows: every card of the pack's Hebrew bands seen, the rest filled with other ids.
    g_db = UserDatabase::openAt(program.homeFile(QStringLiteral("bench.sqlite")));
    AbagadaProgressRepository progress(*g_db);
    const AbagadaDeck all = await(repository.loadAllCards(*g_pack));
    int rows = 0;
    for (const auto& card : all.cards) {
        if (rows >= 300)
            break;
        // The second argument is false for rows 0, 3, 6 and so on, which gives the stored progress
        // a mix of one false to two true.
        progress.recordCardResult(card, rows % 3 != 0, AbagadaPromptMode::audioToOriginal, false);
        ++rows;
    }
    // Continues from the count reached above: if the pack gave 240 cards, ids 5000 to 5059 make up
    // the other 60. With 300 or more cards it adds nothing.
    for (int64_t id = 5000; rows < 300; ++id, ++rows) {
        AbagadaCard filler = all.cards.front();
        filler.id = id;
        progress.recordCardExposure(filler);
    }

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("AbagadaInventoryLoad", abagadaInventoryLoad),
                    benchmark::RegisterBenchmark("AbagadaNextLoop", abagadaNextLoop),
                    benchmark::RegisterBenchmark("AbagadaLoopLoad", abagadaLoopLoad)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_abagada", {"AbagadaInventoryLoad", "AbagadaNextLoop", "AbagadaLoopLoad"});
    // Closes the database while program is still alive; left to static destruction, it would close
    // after main's locals are gone.
    g_db.reset();
    return 0;
}
