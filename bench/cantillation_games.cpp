// DIVEVE on the real corpus, warm, p95 over 20 runs: one leg from the default scope's pool of 180
// context forms (drawn once; the verse reads, the rounds and the scheduling at level 5), and one
// offscreen paint of the word grid for Esther 8:9 (43 words, every phrase found) 1,280 px wide.
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/diveve/diveve_legs.h"
#include "games/diveve/diveve_word_grid.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Prepares a repository, the list of books, a scope, a pool and one round for Esther 8:9, then
// times the building of a leg and the painting of a word grid. Both cases work only from these
// globals, so main has to fill them in order: the books and the scope come before the pool, and
// the round is checked before anything runs. The leg case reuses the same pool in each call, which
// leaves the draw out of its figure.
P95Summary g_summary;
std::shared_ptr<BibleRepository> g_repository;
std::vector<Book> g_books;
StudyScope g_scope;
StudyScopePoolResult g_pool;
std::unique_ptr<ServiceContainer> g_services;
std::optional<DiveveRound> g_esther;

void diveveLegFromPool(benchmark::State& state)
{
    timed(
        state,
        [] {
            // The books, scope and pool are passed in ready-made, so the timing starts after the
            // draw. Reading the size gives the result a use, so that the compiler cannot drop it.
            const auto rounds = await(buildDiveveLeg(GameHookContext{*g_services, nullptr}, g_repository, g_books,
                                                     g_scope, g_pool, 5, {}));
            benchmark::DoNotOptimize(rounds.size());
        },
        {.warmUp = true, .summary = &g_summary, .name = "DiveveLegFromPool"});
}

void diveveGridPaint(benchmark::State& state)
{
    DiveveWordGrid grid;
    grid.setScreenWidth(1280);
    grid.setTargets(g_esther->targets());
    QSet<QString> found;
    // Gathers the ids of the targets that carry a mark and passes them as found. Words without a
    // mark are left out.
    for (const DiveveWordTarget& t : g_esther->targets())
        if (t.mark)
            found.insert(t.id);
    grid.setMarks(found, {}, {});
    // The height is derived from the width, so it is asked for after the targets and marks are
    // set. The image below then takes the grid's final size.
    grid.resize(1280, grid.heightForWidth(1280));
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    timed(
        state,
        [&] {
            // Rendering draws over what the image already holds, so the last paint is cleared
            // first. The clearing is part of the measured time.
            image.fill(Qt::transparent);
            grid.render(&image);
        },
        {.warmUp = true, .summary = &g_summary, .name = "DiveveGridPaint"});
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_cantillation_games",
                                       {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString path = program.corpusPath();
    sql::initializeSqlite();
    g_services = std::make_unique<ServiceContainer>();
    g_repository = std::make_shared<BibleRepository>(
        ready(std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}))));
    StudyScopePoolDependencies deps;
    deps.repository = g_repository;
    // A constant seed rather than one that changes with each start of the program.
    deps.seed = 71;
    const StudyScopePoolBuilder pools(deps);
    // Set before the pool is drawn, because the same scope goes both to the draw here and to the
    // leg build in the timed case.
    g_scope.sessionGame = QStringLiteral("diveve");
    g_books = await(g_repository->books());
    g_pool = await(diveveLegPool(pools, g_scope));
    std::printf("pool: %zu items, %zu verses\n", g_pool.items.size(), diveveLegVerses(g_pool, g_books).size());
    // Stays 0 if no book has this English name; the verse is then asked for under book 0, and the
    // check on the round below decides whether to go on.
    int esther = 0;
    for (const Book& b : g_books)
        if (b.nameEn == QStringLiteral("Esther"))
            esther = b.bookId;
    QHash<int, QString> abbreviations;
    for (const Book& b : g_books)
        abbreviations.insert(b.bookId, b.abbrev);
    // The result is optional. It is tested here because the paint case dereferences it without a
    // check of its own; an empty one ends the program with exit code 1.
    g_esther = DiveveRound::fromVerseWords(await(g_repository->verseWords(esther, 8, 9)), abbreviations, 5);
    if (!g_esther) {
        std::printf("bench_cantillation_games: Esther 8:9 gave no round\n");
        return 1;
    }
    std::printf("Esther 8:9: %zu words\n", g_esther->targets().size());

    const int repetitions = runs(20);
    benchmark::RegisterBenchmark("DiveveLegFromPool", diveveLegFromPool)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("DiveveGridPaint", diveveGridPaint)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_cantillation_games", {"DiveveLegFromPool", "DiveveGridPaint"});
    return 0;
}
