// The pool builder as the app makes it (its container over a fresh user database, guest storage
// prepared, the installed corpus), drawing the pools the games ask for on the real corpus: warm
// p50/p95 over 20 runs each.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "platform/http/zyv_api_config.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <functional>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Benchmark cases are plain functions that receive nothing but their state, so what main prepares
// reaches them through these globals. The order is fixed: the container, then the deck scope,
// which is built through it, then the run that fills the summary.
std::unique_ptr<ServiceContainer> g_services;
StudyScope g_deckScope;
P95Summary g_summary;

// Looked up in the container on each call, so it may be called just between the creation of
// g_services and its closing in main. The reference stays the container's.
StudyScopePoolBuilder& builder()
{
    return g_services->get<StudyScopePoolBuilder>();
}

// Works on its own copy, so a shared scope passed in keeps its game; withGame({}, "zidiz") is the
// default scope with that one field set.
StudyScope withGame(StudyScope scope, const char* game)
{
    scope.sessionGame = QString::fromLatin1(game);
    return scope;
}

// Takes a function rather than a task because a task is one draw: every timed run calls draw() for
// a new one. The name has to be spelled as in main's print list, which picks the results by it.
void poolCase(benchmark::State& state, const char* name,
              const std::function<QCoro::Task<StudyScopePoolResult>()>& draw)
{
    // Overwritten by each run, so the counter reports the size of the last pool drawn. The number
    // in a case's name is what it deals with, not a promise of that many items.
    size_t items = 0;
    timed(
        state, [&] { items = await(draw()).items.size(); }, {.warmUp = true, .summary = &g_summary, .name = name});
    state.counters["items"] = double(items);
}

void vocabularyPoolAdaptive120(benchmark::State& state)
{
    poolCase(state, "VocabularyPoolAdaptive120",
             [] { return builder().vocabularyStrongPool(withGame({}, "zidiz"), 120, {}, true); });
}

void contextFormPool240(benchmark::State& state)
{
    poolCase(state, "ContextFormPool240", [] { return builder().contextFormPool(withGame({}, "translit"), 240); });
}

void morphologyPool2400(benchmark::State& state)
{
    // Built once and captured by copy, so each draw starts from the same scope and its setup stays
    // out of the time.
    StudyScope scope = withGame({}, "vivevi");
    scope.formSource = StudyFormSource::context;
    scope.difficulty = StudyDifficulty::easy;
    poolCase(state, "MorphologyPool2400", [scope] { return builder().morphologyPool(scope, 2400); });
}

// The 200 is the number of keys in the deck; the draw asks for 120, with the arguments and game of
// the adaptive case. The two cases thus differ in their scope alone.
void deckVocabularyPool200(benchmark::State& state)
{
    poolCase(state, "DeckVocabularyPool200", [] { return builder().vocabularyStrongPool(g_deckScope, 120, {}, true); });
}

void colorPool(benchmark::State& state)
{
    poolCase(state, "ColorPool", [] { return builder().colorVocabularyPool({}); });
}

// A random-mastery deck of 200 keys that occur in the text.
StudyScope makeDeck()
{
    // RANDOM() picks other keys each time the program starts, so this case's times may shift
    // between starts, while all runs within one start share a deck. The keys leave the callback as
    // plain strings.
    const QStringList keys = await(g_services->get<BibleRepository>().runOnCorpus([](sql::Database& db) {
        QStringList out;
        for (const auto& row : db.query(QStringLiteral("SELECT strongs_key FROM strongs_summary WHERE total_frequency > 0 "
                                                       "ORDER BY RANDOM() LIMIT 200")))
            out << row.text(QStringLiteral("strongs_key"));
        return out;
    }));
    auto& decks = g_services->get<VocabDeckRepository>();
    const UtcTime now = UtcTime::now();
    VocabDeck deck;
    deck.deckId = QStringLiteral("bench-deck");
    deck.name = QStringLiteral("Bench deck");
    deck.studyOrderMode = VocabDeckStudyOrderMode::randomMastery;
    deck.createdAt = now;
    deck.updatedAt = now;
    decks.saveDeck(deck);
    std::vector<VocabDeckItem> items;
    // The index serves as both id and order: the first key becomes bench-item-0 with sortOrder 0.
    // With no keys the loop is skipped and an empty list is saved.
    for (int i = 0; i < keys.size(); ++i) {
        VocabDeckItem item;
        item.itemId = QStringLiteral("bench-item-%1").arg(i);
        item.deckId = deck.deckId;
        item.strongsKey = keys.at(i);
        item.sortOrder = i;
        item.createdAt = now;
        item.updatedAt = now;
        items.push_back(item);
    }
    decks.saveItems(items);
    // The scope names the deck by id and carries none of its items, so both saves have to come
    // before any draw with it.
    StudyScope scope;
    scope.source = StudyScopeSource::deck;
    scope.deckId = deck.deckId;
    scope.sessionGame = QStringLiteral("zidiz");
    return scope;
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_pool_builder", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    // Failing here exits with 1, an error, whereas a program that is not ready exits with 0 and
    // counts as skipped.
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    g_deckScope = makeDeck();

    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("VocabularyPoolAdaptive120", vocabularyPoolAdaptive120),
                    benchmark::RegisterBenchmark("ContextFormPool240", contextFormPool240),
                    benchmark::RegisterBenchmark("MorphologyPool2400", morphologyPool2400),
                    benchmark::RegisterBenchmark("DeckVocabularyPool200", deckVocabularyPool200),
                    benchmark::RegisterBenchmark("ColorPool", colorPool)}) {
        // With manual time the library uses the durations that the cases report, not its own
        // clock, and the fixed count stops it from choosing how often to repeat.
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    }
    program.run();
    g_summary.print("bench_pool_builder", {"VocabularyPoolAdaptive120", "ContextFormPool240", "MorphologyPool2400",
                                           "DeckVocabularyPool200", "ColorPool"});
    // Closed while program is still alive. Left to the global's destructor, the container would go
    // after main has returned and its locals are gone.
    closeGuestAppServices(g_services);
    return 0;
}
