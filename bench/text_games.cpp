// VOV-ADED and DO-DU-DO on the real corpus, warm, p95 over 20 runs. The verse: the default scope's
// morphology pool of 300 context forms and the in-context interpretations drawn once, then the
// build (the books, the candidate's verse read, its parse and gloss rounds, the English text). The
// names: the default scope's proper-name and book pools drawn once at level 1, then ten rounds
// with their tiles and their scheduling.
#include "app/app_component.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/do_du_do/do_du_do_leg.h"
#include "games/do_du_do/mi_ma_mu_game.h"
#include "games/vov_aded/daf_yomi_game.h"
#include "platform/paths/app_paths.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Times the building of game content from pools already drawn, apart from the drawing itself. main
// opens the guest's services, fills g_morphology, g_interpretations and g_names once, and then
// runs the two cases, which only read those pools. Each timed run starts from the same input, so
// differences between runs don't come from a different draw. The sizes of the last results are
// kept in g_words and g_rounds for the counters.
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
StudyScopePoolResult g_morphology;
std::vector<MorphCodeInterpretation> g_interpretations;
std::vector<StudyScopePoolResult> g_names;
size_t g_words = 0;
size_t g_rounds = 0;

// Sets nothing but the game, leaving the other fields at the defaults of StudyScope.
StudyScope defaultScope(const QString& game)
{
    StudyScope scope;
    scope.sessionGame = game;
    return scope;
}

void vovAdedVerseBuild(benchmark::State& state)
{
    // The builder and the scope are made once, outside the timed call, so a run covers only
    // buildFromPool.
    const VovAdedVerseBuilder builder(g_services->get<StudyScopePoolBuilder>());
    const StudyScope scope = defaultScope(QStringLiteral("vov-aded"));
    timed(
        state,
        [&] {
            const VovAdedVerse verse = await(builder.buildFromPool(g_morphology, std::nullopt, g_interpretations, scope));
            g_words = verse.words.size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "VovAdedVerseBuild"});
    state.counters["words"] = double(g_words);
}

void doDuDoRoundsFromPools(benchmark::State& state)
{
    const StudyScope scope = defaultScope(QStringLiteral("do-du-do"));
    const GameHookContext context{*g_services, nullptr};
    timed(
        state,
        [&] {
            const DoDuDoRoundSet set = DoDuDoRoundSet::fromPools(g_names, {}, 10);
            // The leg can differ in length from the ten rounds asked for, so its real size is
            // reported as a counter: a quick time with few rounds is then easy to recognise.
            const std::vector<DoDuDoRound> leg = scheduleAnswerableRounds<DoDuDoRound>(
                context, scope, set.rounds, 10, [](const DoDuDoRound& round) { return round.strongsKey; },
                LanguageSkill::vocabulary);
            g_rounds = leg.size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "DoDuDoRoundsFromPools"});
    state.counters["rounds"] = double(g_rounds);
}

} // namespace

int main(int argc, char** argv)
{
    // useDataDir points the application at the same folder in which the corpus check looks. The
    // constructor does this before guestAppServices builds the services, so they find the data
    // there.
    BenchProgram<QApplication> program(argc, argv, "bench_text_games", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    // Storage that can't be prepared is a failure and ends with 1, unlike an absent corpus, which
    // ends with 0.
    if (!g_services)
        return 1;

    StudyScopePoolBuilder& pools = g_services->get<StudyScopePoolBuilder>();
    StudyScope verseScope = defaultScope(QStringLiteral("vov-aded"));
    verseScope.formSource = StudyFormSource::context;
    g_morphology = await(pools.morphologyPool(verseScope, VovAdedVerseBuilder::kPoolSize));
    g_interpretations = await(pools.morphologyInterpretations(StudyFormSource::context));
    // Level 1 narrows only the scope for the proper names; the book pool below is drawn from the
    // content scope without a level. The order of the two matters to the line printed next, which
    // takes index 0 as the names and index 1 as the books.
    const StudyScope names = pairGameDifficultyScope(doDuDoContentScope(defaultScope(QStringLiteral("do-du-do"))), 1);
    g_names.push_back(await(pools.properNamePool(names)));
    g_names.push_back(await(pools.contextPool(doDuDoContentScope(defaultScope(QStringLiteral("do-du-do"))))));
    std::printf("verse pool: %zu items; names: %zu proper names, %zu books\n", g_morphology.items.size(),
                g_names[0].items.size(), g_names[1].items.size());

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("VovAdedVerseBuild", vovAdedVerseBuild),
                    benchmark::RegisterBenchmark("DoDuDoRoundsFromPools", doDuDoRoundsFromPools)}) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_text_games", {"VovAdedVerseBuild", "DoDuDoRoundsFromPools"});
    // Must come before main returns, since the user database has to be closed while the temporary
    // home still exists.
    closeGuestAppServices(g_services);
    return 0;
}
