// DIK-DUK's rounds on the real corpus, warm, p95 over 20 runs: the 240 context forms of the
// default scope, drawn once through the pool builder with their interpretations, made into rounds
// with the whole pool's support enumerated (as a leg does when scoring evidence is recorded), over
// one resolver of the interpretations kept from leg to leg as the play screen keeps it.
// Then the scoring layer: the pinned proposal and census loaded and verified, and the diagnostic
// of every step of those candidate rounds. Last, one whole study leg as the play screen builds it
// on the app's services under a Hebrew context scope, with the evidence service registered and
// the proposal already loaded: the pool, the rounds with their support, the answerable support
// and the practice ordering.
#include "app/app_component.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "games/dik_duk/dik_duk_legs.h"
#include "features/play/parse_steps/dik_duk_morphology_proposal.h"
#include "platform/paths/app_paths.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <random>

using namespace zyv;
using namespace zyv::bench;

namespace {

StudyScopePoolResult g_pool;
std::vector<MorphCodeInterpretation> g_interpretations;
std::unique_ptr<MorphLabelResolver> g_resolver;
P95Summary g_summary;
std::vector<DikDukRound> g_candidates;
std::shared_ptr<const DikDukMorphologyProposal> g_proposal;
std::unique_ptr<ServiceContainer> g_services;
size_t g_legRounds = 0;

std::shared_ptr<const DikDukMorphologyProposal> loadProposal()
{
    return await(DikDukMorphologyProposal::loadInstalled());
}

void loadPool(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    StudyScopePoolDependencies deps;
    deps.repository = std::make_shared<BibleRepository>(ready(worker));
    deps.seed = 46;
    StudyScopePoolBuilder builder(deps);
    StudyScope scope;
    scope.formSource = StudyFormSource::context;
    scope.sessionGame = QStringLiteral("dik-duk");
    g_pool = await(builder.morphologyPool(scope, 240));
    g_interpretations = await(builder.morphologyInterpretations(StudyFormSource::context));
    g_resolver = std::make_unique<MorphLabelResolver>(g_interpretations);
}

void dikDukRoundsFromPool(benchmark::State& state)
{
    timed(
        state,
        [] {
            std::mt19937 random(7);
            DikDukRoundOptions options;
            options.enumerateSupport = true;
            options.random = &random;
            benchmark::DoNotOptimize(DikDukRoundSet::fromPool(g_pool, *g_resolver, std::nullopt, false,
                                                              int(g_pool.targets().size()), options));
        },
        {.warmUp = true, .summary = &g_summary, .name = "DikDukRoundsFromPool240"});
}

void dikDukProposalLoad(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(loadProposal()); },
          {.warmUp = true, .summary = &g_summary, .name = "DikDukProposalLoad"});
}

void dikDukStepDiagnostics(benchmark::State& state)
{
    timed(
        state,
        [] {
            for (const auto& round : g_candidates) {
                for (int i = 0; i < int(round.steps.size()); ++i)
                    benchmark::DoNotOptimize(
                        DikDukMorphologyDiagnostic::forStep(round, i, StudyFormSource::context, g_proposal.get()));
            }
        },
        {.warmUp = true, .summary = &g_summary, .name = "DikDukStepDiagnostics240"});
}

void dikDukLegBuild(benchmark::State& state)
{
    DikDukLegs::Options options;
    options.loadProposal = []() -> QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> { co_return g_proposal; };
    const DikDukLegs legs(*g_services, options);
    StudyScope scope;
    scope.formSource = StudyFormSource::context;
    scope.languageCode = QStringLiteral("H");
    scope.languageCodes = {QStringLiteral("H")};
    scope.sessionGame = QStringLiteral("dik-duk");
    const GameHookContext context{*g_services, nullptr};
    timed(
        state,
        [&] {
            const DikDukLeg leg = await(legs.build(context, std::nullopt, scope, {}));
            g_legRounds = leg.roundSet.rounds.size();
            benchmark::DoNotOptimize(leg.support);
        },
        {.warmUp = true, .summary = &g_summary, .name = "DikDukLegBuild"});
    state.counters["rounds"] = double(g_legRounds);
}

} // namespace

int main(int argc, char** argv)
{
    // A fresh user database for the app's services, in the program's throwaway home.
    BenchProgram<QApplication> program(argc, argv, "bench_dik_duk", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString path = program.corpusPath();
    sql::initializeSqlite();
    loadPool(path);
    std::mt19937 random(7);
    DikDukRoundOptions options;
    options.enumerateSupport = true;
    options.random = &random;
    const auto set =
        DikDukRoundSet::fromPool(g_pool, g_interpretations, std::nullopt, false, int(g_pool.targets().size()), options);
    std::printf("pool: %zu items, %zu interpretations, %zu rounds, %zu unparsed\n", g_pool.items.size(),
                g_interpretations.size(), set.rounds.size(), set.unparsed.size());
    AppPaths::setDataDirOverride(program.dataDir());
    g_candidates = set.support->candidateRounds;
    g_proposal = loadProposal();
    if (!g_proposal || !g_proposal->sourceIdentities()) {
        std::fprintf(stderr, "bench_dik_duk: the pinned morphology proposal or census did not load\n");
        return 1;
    }
    int steps = 0, measurable = 0;
    for (const auto& round : g_candidates) {
        for (int i = 0; i < int(round.steps.size()); ++i, ++steps)
            measurable += DikDukMorphologyDiagnostic::forStep(round, i, StudyFormSource::context, g_proposal.get())
                              .isMeasurable();
    }
    std::printf("diagnostics: %d steps of %zu candidate rounds, %d measurable\n", steps, g_candidates.size(),
                measurable);

    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;

    benchmark::RegisterBenchmark("DikDukRoundsFromPool240", dikDukRoundsFromPool)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runs(20));
    benchmark::RegisterBenchmark("DikDukProposalLoad", dikDukProposalLoad)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runs(20));
    benchmark::RegisterBenchmark("DikDukStepDiagnostics240", dikDukStepDiagnostics)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runs(20));
    benchmark::RegisterBenchmark("DikDukLegBuild", dikDukLegBuild)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(runs(20));
    program.run();
    g_summary.print("bench_dik_duk",
                    {"DikDukRoundsFromPool240", "DikDukProposalLoad", "DikDukStepDiagnostics240", "DikDukLegBuild"});
    closeGuestAppServices(g_services);
    return 0;
}
