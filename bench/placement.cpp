// Placement questions as the test page makes them: the app's pool builder (its container over a
// fresh user database, guest storage prepared, the installed corpus) behind a round builder,
// warm, p50/p95 over 20 runs each. The first round of a segment loads the segment's pool; a
// later round is built from the items already loaded.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_database.h"
#include "features/play/placement/placement_round_builder.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/http/zyv_api_config.h"
#include "platform/paths/app_paths.h"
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

std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
size_t g_choices = 0;

StudyScopePoolBuilder& pools()
{
    return g_services->get<StudyScopePoolBuilder>();
}

// A new run's builder each time, so that every call loads the Hebrew reading pool afresh. Level 2
// is where a learner without a score starts.
void firstRoundHebrewReading(benchmark::State& state)
{
    timed(
        state,
        [] {
            PlacementRoundBuilder builder(pools());
            g_choices = size_t(await(builder.nextRound(BiblicalLanguage::hebrew, 2, LanguageSkill::reading)).choices.size());
        },
        {.warmUp = true, .summary = &g_summary, .name = "FirstRoundHebrewReading"});
    state.counters["choices"] = double(g_choices);
}

// One builder whose vocabulary items are loaded by the warm-up round; every timed round is built
// from them. The asked prompts are let go after each fourteen rounds, as a retaken segment does,
// so that no run ever draws from a nearly spent segment.
void nextRoundHebrewVocabulary(benchmark::State& state)
{
    PlacementRoundBuilder builder(pools());
    int asked = 0;
    timed(
        state,
        [&] {
            if (++asked % 14 == 0)
                builder.resetSegment(BiblicalLanguage::hebrew, LanguageSkill::vocabulary);
            benchmark::DoNotOptimize(
                await(builder.nextRound(BiblicalLanguage::hebrew, 1 + asked % 5, LanguageSkill::vocabulary)));
        },
        {.warmUp = true, .summary = &g_summary, .name = "NextRoundHebrewVocabulary"});
    const auto items = await(builder.itemsFor(BiblicalLanguage::hebrew, LanguageSkill::vocabulary));
    state.counters["items"] = double(items->size());
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_placement", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("FirstRoundHebrewReading", firstRoundHebrewReading),
                    benchmark::RegisterBenchmark("NextRoundHebrewVocabulary", nextRoundHebrewVocabulary)}) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_placement", {"FirstRoundHebrewReading", "NextRoundHebrewVocabulary"});
    closeGuestAppServices(g_services);
    return 0;
}
