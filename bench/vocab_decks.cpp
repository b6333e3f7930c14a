// The deck services on the real corpus, warm: importing 2,000 real keys from CSV into a new deck
// (every row checked against the lexicon), planning 20 cards of an 8,000-card deck of which half
// have progress, exporting that deck, and the deck library's load (every deck's progress, then its
// cards) over 20 decks holding 8,000 cards, half with progress. Each case reports its p50 and p95
// in milliseconds.
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "data/bible_repository.h"
#include "features/vocab_decks/deck_library_data.h"
#include "platform/sqlite/database.h"

#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zyv;

namespace {

// The services and test data the benchmarks share. Later members are built from references to
// earlier ones, and members are destroyed in reverse order, so the services go before the
// repositories and each repository before its database. Keep that order when adding a member.
struct World {
    std::unique_ptr<UserDatabase> database;
    std::unique_ptr<SqliteVocabDeckRepository> decks;
    std::unique_ptr<SqliteVocabMasteryRepository> mastery;
    std::unique_ptr<BibleVocabDeckLexiconLookup> lookup;
    std::unique_ptr<VocabDeckCsvService> csv;
    std::unique_ptr<VocabDeckStudyPlanner> planner;
    std::unique_ptr<UserDatabase> libraryDatabase;
    std::unique_ptr<SqliteVocabDeckRepository> library;
    QString importText;   // 2,000 real keys
    // fillBigDeck saves the deck under this id, and the planning and export benchmarks ask for it
    // by the same id.
    QString bigDeckId = QStringLiteral("big-deck");
};

// The benchmark functions receive only a State, so they reach the data through this pointer. It
// doesn't own the World, which is a local of main; main sets it just before the run and clears it
// after.
World* g_world = nullptr;
bench::P95Summary g_summary;

// percentiles may give no value for the samples; then nothing is recorded under this name.
void report(benchmark::State& state, const char* name, const std::vector<double>& samples)
{
    if (const auto p95 = bench::percentiles(state, samples))
        g_summary.record(name, *p95);
}

// 2,000 distinct deck keys of the corpus lexicon, in lexicon order, with their glosses left to
// the lexicon.
QString importTextFrom(const QString& corpus)
{
    // A separate read-only connection, closed when the function returns; the lookup service gets
    // its own in main.
    auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
    QStringList lines{QStringLiteral("strongs_key,notes")};
    QSet<QString> seen;
    for (const auto& row : db->query(QStringLiteral("SELECT dstr FROM lexicon_entries ORDER BY lexicon_id"))) {
        const auto key = normalizeVocabStrongsKey(row.optText(QStringLiteral("dstr")));
        // Rows without a usable key are skipped, and so are rows whose key, once normalized, has
        // been taken already. The set, not the row count, therefore decides when 2,000 is reached.
        if (!key || seen.contains(*key))
            continue;
        seen.insert(*key);
        lines << *key + QStringLiteral(",imported");
        // A lexicon with fewer distinct keys simply gives a shorter text, since the loop then ends
        // with the rows.
        if (seen.size() == 2000)
            break;
    }
    // The separator goes between lines only: the header, then one line for each key, with no line
    // break after the last.
    return lines.join(QStringLiteral("\r\n"));
}

// 8,000 cards; the first 4,000 have vocabulary progress, one in four of those mastered.
void fillBigDeck(World& w)
{
    // One time is used for the deck, its cards and their progress, so no row differs from another
    // by its timestamp.
    const UtcTime now = UtcTime::now();
    VocabDeck deck;
    deck.deckId = w.bigDeckId;
    deck.name = QStringLiteral("Everything");
    deck.createdAt = now;
    deck.updatedAt = now;
    // The deck is saved before its cards, which refer to it by deckId.
    w.decks->saveDeck(deck);
    std::vector<VocabDeckItem> items;
    for (int i = 0; i < 8000; ++i) {
        VocabDeckItem item;
        item.itemId = QStringLiteral("item-%1").arg(i);
        item.deckId = deck.deckId;
        // Keys alternate between the two prefixes and stay distinct: i = 0 gives H1, i = 1 gives
        // G2, i = 7999 gives G8000.
        item.strongsKey = (i % 2 ? QStringLiteral("G%1") : QStringLiteral("H%1")).arg(i + 1);
        item.lemma = QStringLiteral("lemma %1").arg(i);
        // The comma here, and the quotes and line break in the notes, are characters that CSV must
        // quote, so the export has to do its escaping on each card.
        item.gloss = QStringLiteral("gloss, with a comma %1").arg(i);
        item.notes = QStringLiteral("a \"note\"\nover two lines");
        item.sortOrder = i;
        item.addedFrom = QStringLiteral("csv_import");
        item.createdAt = now;
        item.updatedAt = now;
        items.push_back(std::move(item));
    }
    w.decks->saveItems(items);
    // Progress is written with plain SQL on the same database, not through the mastery repository.
    // The column names here must therefore follow the table's schema.
    sql::Database& db = w.database->database();
    // One transaction holds the 4,000 inserts. Without it SQLite would commit each row on its own,
    // which is far slower.
    db.transaction([&] {
        // The skill is fixed to 'vocabulary', the one BM_PlanItems8000 plans for. Nine
        // placeholders remain, and bindAll below must give its values in the same order.
        auto stmt = db.prepare(QStringLiteral(
            "INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, exposure_count, "
            "correct_count, mastered, updated_at, skill, qualifying_successes) VALUES (?,?,?,'lexical',?,?,?,?,?,'vocabulary',?)"));
        for (int i = 0; i < 4000; ++i) {
            // i = 0, 4, 8 and so on are mastered: 1,000 of the 4,000 rows, with the other 3,000
            // still learning.
            const bool mastered = i % 4 == 0;
            // SQLite refuses new bindings on a statement that has been stepped until it is reset,
            // so this comes first in each pass.
            stmt.reset();
            // The key is taken from the saved card, so each progress row belongs to a card in the
            // deck. Exposures run from 3 to 7 and so never fall below the 2 correct answers.
            stmt.bindAll({QStringLiteral("p-%1").arg(i), deck.deckId, items[size_t(i)].strongsKey,
                          mastered ? QStringLiteral("mastered") : QStringLiteral("learning"), qlonglong(3 + i % 5),
                          qlonglong(2), qlonglong(mastered ? 1 : 0), now.toIso(), qlonglong(mastered ? 3 : 1)});
            stmt.exec();
        }
    });
}

// 20 decks of 400 cards; the first 200 cards of each have vocabulary progress, one in four mastered.
void fillLibrary(World& w)
{
    // Decks, cards and progress all go into the library database, apart from the big deck's.
    const UtcTime now = UtcTime::now();
    sql::Database& db = w.libraryDatabase->database();
    for (int d = 0; d < 20; ++d) {
        VocabDeck deck;
        deck.deckId = QStringLiteral("deck-%1").arg(d);
        deck.name = QStringLiteral("Deck %1").arg(d);
        deck.language = BiblicalLanguage::hebrew;
        deck.createdAt = now;
        // Each deck is one second newer than the one before, so the update times are distinct and
        // deck-19 is the latest.
        deck.updatedAt = now.addSeconds(d);
        w.library->saveDeck(deck);
        std::vector<VocabDeckItem> items;
        for (int i = 0; i < 400; ++i) {
            VocabDeckItem item;
            // The deck number is part of the id because the decks share the same keys, H1 to H400;
            // the card number alone would repeat from deck to deck.
            item.itemId = QStringLiteral("d%1-i%2").arg(d).arg(i);
            item.deckId = deck.deckId;
            item.strongsKey = QStringLiteral("H%1").arg(i + 1);
            item.lemma = QStringLiteral("lemma %1").arg(i);
            item.gloss = QStringLiteral("gloss %1").arg(i);
            // Verses cycle through the 31 of Genesis 1: i = 30 gives 1:31 and i = 31 starts again
            // at 1:1.
            item.sampleReference = QStringLiteral("Gen 1:%1").arg(i % 31 + 1);
            item.sortOrder = i;
            item.createdAt = now;
            item.updatedAt = now;
            items.push_back(std::move(item));
        }
        w.library->saveItems(items);
        // One transaction for each deck's 200 inserts, opened after its cards are saved.
        db.transaction([&] {
            auto stmt = db.prepare(QStringLiteral(
                "INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, "
                "exposure_count, correct_count, mastered, updated_at, skill, qualifying_successes) "
                "VALUES (?,?,?,'lexical',?,?,?,?,?,'vocabulary',?)"));
            for (int i = 0; i < 200; ++i) {
                // 50 of each deck's 200 rows are mastered, so the whole library has 4,000 progress
                // rows and 1,000 of them mastered.
                const bool mastered = i % 4 == 0;
                stmt.reset();
                stmt.bindAll({QStringLiteral("lp-%1-%2").arg(d).arg(i), deck.deckId, items[size_t(i)].strongsKey,
                              mastered ? QStringLiteral("mastered") : QStringLiteral("learning"), qlonglong(3),
                              qlonglong(2), qlonglong(mastered ? 1 : 0), now.toIso(), qlonglong(mastered ? 3 : 1)});
                stmt.exec();
            }
        });
    }
}

// Times the library load alone. The lap is taken before the cards are counted, so the counting
// stays out of the sample.
void BM_DeckLibraryLoad(benchmark::State& state)
{
    // One load before timing warms the statements and the page cache.
    loadDeckLibrary(*g_world->library);
    std::vector<double> samples;
    size_t cards = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const DeckLibraryData data = loadDeckLibrary(*g_world->library);
        bench::lap(state, samples, start);
        // Reset on each pass, so the counter reports the cards of one load and not a running
        // total.
        cards = 0;
        for (const auto& [id, items] : data.items)
            cards += items.size();
    }
    state.counters["cards"] = double(cards);
    report(state, "DeckLibraryLoad", samples);
}

// Each pass, the warm-up included, imports the same text with createDeck and no deck id. Nothing
// here removes the imported decks, so the user database grows while the benchmark runs.
void BM_ImportCsv2000(benchmark::State& state)
{
    // One import before timing warms the lexicon cache and the statements.
    bench::await(g_world->csv->importCsv(g_world->importText, std::nullopt, VocabDeckCsvImportMode::createDeck));
    std::vector<double> samples;
    int added = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // await waits for the import to finish, so the sample covers the whole of it and not just
        // its start.
        const auto result =
            bench::await(g_world->csv->importCsv(g_world->importText, std::nullopt, VocabDeckCsvImportMode::createDeck));
        bench::lap(state, samples, start);
        added = result.addedCount;
    }
    state.counters["cards"] = added;
    report(state, "ImportCsv2000", samples);
}

void BM_PlanItems8000(benchmark::State& state)
{
    std::vector<double> samples;
    size_t planned = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Asks for 20 cards; the counter shows how many the planner really gave, so a short plan
        // is visible beside its time.
        planned = g_world->planner->planItems(g_world->bigDeckId, 20, LanguageSkill::vocabulary).size();
        bench::lap(state, samples, start);
    }
    state.counters["planned"] = double(planned);
    report(state, "PlanItems8000", samples);
}

void BM_ExportDeck8000(benchmark::State& state)
{
    std::vector<double> samples;
    qsizetype size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Only the size of the export is kept. It becomes the chars counter, which shows whether
        // two runs exported the same amount.
        size = g_world->csv->exportDeck(g_world->bigDeckId).size();
        bench::lap(state, samples, start);
    }
    state.counters["chars"] = double(size);
    report(state, "ExportDeck8000", samples);
}

} // namespace

// These lines register the benchmarks before main starts, when g_world is still null. That works
// because the functions run only inside program.run(), after main has set it.
BENCHMARK(BM_ImportCsv2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(10));
BENCHMARK(BM_PlanItems8000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(40));
BENCHMARK(BM_ExportDeck8000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));
BENCHMARK(BM_DeckLibraryLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));

int main(int argc, char** argv)
{
    bench::BenchProgram program(argc, argv, "vocab_decks", {.needsCorpus = true});
    // Ends with exit code 0 when the program isn't ready, so this doesn't count as a failed run.
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();

    World world;
    world.database = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
    world.decks = std::make_unique<SqliteVocabDeckRepository>(*world.database);
    world.mastery = std::make_unique<SqliteVocabMasteryRepository>(*world.database);
    // The lexicon lookup reads the corpus through its own read-only connection, held by this
    // worker.
    auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
    world.lookup = std::make_unique<BibleVocabDeckLexiconLookup>(std::make_shared<BibleRepository>(bench::ready(worker)));
    world.csv = std::make_unique<VocabDeckCsvService>(*world.decks, *world.lookup);
    world.planner = std::make_unique<VocabDeckStudyPlanner>(*world.decks, *world.mastery);
    world.importText = importTextFrom(corpus);
    // Needs world.decks and world.database, so it must follow their creation.
    fillBigDeck(world);
    // The library has a database of its own. In the first one its load would also pick up the big
    // deck and the decks left by the imports, and no longer measure 20 decks.
    world.libraryDatabase = UserDatabase::openAt(program.homeFile(QStringLiteral("library.sqlite")));
    world.library = std::make_unique<SqliteVocabDeckRepository>(*world.libraryDatabase);
    fillLibrary(world);
    // Set only once both databases are filled, since the benchmarks expect the data to be there.
    g_world = &world;

    program.run();
    g_summary.print("vocab_decks", {"ImportCsv2000", "PlanItems8000", "ExportDeck8000", "DeckLibraryLoad"});
    // Cleared before world goes out of scope, so the pointer never outlives what it points to.
    g_world = nullptr;
    return 0;
}
