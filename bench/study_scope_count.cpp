// The study scope controller on the real corpus, through the corpus worker as the app runs it:
// warm p50/p95 in milliseconds and a "p95_ms" summary line per case. Skips (exit 0) when the real
// corpus is not built.
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/db_worker.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Times two questions put to one StudyScopeController: how large the pool of a scope is, and which
// smallest broadening makes an unplayable scope playable. main builds the chain from the bottom
// up, with the corpus repository, user database, decks and preferences before the controller that
// takes references to them, and resets it in the opposite order. The cases reach it all through
// g_controller.
P95Summary g_summary;
std::unique_ptr<BibleRepository> g_repo;
std::unique_ptr<UserDatabase> g_user;
std::unique_ptr<SqliteVocabDeckRepository> g_decks;
std::unique_ptr<Preferences> g_prefs;
std::unique_ptr<StudyScopeController> g_controller;

void BM_CountDefaultScope(benchmark::State& state)
{
    // Setting the scope is left untimed. Each case sets its own, so neither depends on the other
    // having run when the command line selects just one.
    await(g_controller->update(StudyScope()));
    timed(
        state, [] { await(g_controller->refreshPoolCount()); }, {true, &g_summary, "CountDefaultScope"});
    // Reports -1 when the controller holds no count, which keeps a missing result apart from a
    // pool of 0 items.
    state.counters["items"] = double(g_controller->poolCount().value_or(-1));
}

void BM_BroadenImpossiblePattern(benchmark::State& state)
{
    const auto impossible = StudyScope::fromJson(
        jsonutil::parse(QStringLiteral(R"({"corpus":"torah","partOfSpeechCode":"N","morphologyPattern":"HX*"})")));
    await(g_controller->update(impossible));
    // DoNotOptimize makes the otherwise unused answer count as used, so the compiler can't drop
    // it.
    timed(
        state, [] { benchmark::DoNotOptimize(await(g_controller->minimalPlayableBroadening())); },
        {true, &g_summary, "BroadenImpossiblePattern"});
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_study_scope_count", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    auto worker = std::make_shared<DbWorker>(AppDatabase::openCorpusFile(corpus));
    // ready() wraps the worker in a task that returns it at once, so the repository has no opening
    // of the corpus to wait for.
    g_repo = std::make_unique<BibleRepository>(ready(worker));
    // The user database and the preferences live in the program's throwaway home, so nothing
    // carries over from an earlier run.
    g_user = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
    g_decks = std::make_unique<SqliteVocabDeckRepository>(*g_user);
    g_prefs = std::make_unique<Preferences>(program.homeFile(QStringLiteral("prefs.json")));
    g_controller = std::make_unique<StudyScopeController>(*g_repo, *g_decks, *g_prefs);

    for (auto* b : {benchmark::RegisterBenchmark("CountDefaultScope", BM_CountDefaultScope),
                    benchmark::RegisterBenchmark("BroadenImpossiblePattern", BM_BroadenImpossiblePattern)})
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    program.run();
    g_summary.print("bench_study_scope_count", {"CountDefaultScope", "BroadenImpossiblePattern"});
    // All of this is released while program, declared first in main, still keeps the temporary
    // home and the application object alive.
    g_controller.reset();
    g_prefs.reset();
    g_decks.reset();
    g_user.reset();
    g_repo.reset();
    return 0;
}
