// Round building of the games on the real corpus, warm, p95 over 20 runs: Zidiz's ten play rounds
// and its answerability walk over a pool of 1,920 Hebrew and Greek lexicon entries; ZOZ'OR's ten
// rounds over the 360 context forms of Genesis the pool builder draws, with their interpretations;
// VIVEVI's ten rounds over the 2,400 context forms it draws from the default scope.
// VERAVED's leg over the 2,400 Hebrew context forms its scope draws: the families' roots and
// glosses read from the corpus, then ten rounds. RIZUZ's leg (the colour pool, its words and 240
// rounds); VIRI's leg over the 2,400 lexical items of the default scope with the built-in word
// recordings (the walk to ten playable words and the rounds).
// Zidiz's verse leg of Psalm 119:176 (book 27 here), whose rings reach into Psalm 120, and the verse card's
// suggestion for the default scope, each with a new passage loader.
// VERSUS's English texts of the verses of 800 Hebrew pool words (one batch lookup and the joins);
// RUZOD's ten heading rounds over 800 headings of the whole headings asset.
#include "core/audio/bundled_word_audio.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/pericope/pericope_headings.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "data/study_scope_queries.h"
#include "features/play/rounds/pool_verse_texts.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/rizuz/rizuz_game.h"
#include "games/ruror/ruror_game.h"
#include "games/ruzod/ruzod_game.h"
#include "games/veraved/veraved_game.h"
#include "games/viri/viri_audio_availability.h"
#include "games/viri/viri_game.h"
#include "games/vivevi/vivevi_game.h"
#include "games/zidiz/zidiz_answerable_support.h"
#include "games/zidiz/zidiz_game.h"
#include "games/zidiz/zidiz_verse_game.h"
#include "models/lexicon_entry.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>

#include <cstdio>
#include <random>

using namespace zyv;
using namespace zyv::bench;

namespace {

constexpr int kPoolSize = 1920;   // what a 240-item adaptive pool fetches
StudyScopePoolResult g_pool;
StudyScopePoolResult g_formPool;
StudyScopePoolResult g_viveviPool;
std::vector<MorphCodeInterpretation> g_interpretations;
P95Summary g_summary;
StudyScopePoolResult g_versePool;
std::vector<PericopeHeading> g_headings;
std::optional<StudyScopePoolBuilder> g_builder;
StudyScopePoolResult g_hebrewForms;
StudyScopePoolResult g_viriPool;
std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<UserDatabase> g_userDb;
std::unique_ptr<SqliteResourceVersionRepository> g_versions;
std::shared_ptr<InstalledAudioPackRepository> g_packs;

// The installed word audio as the game's audio service reads it; nothing here downloads.
class InstalledWordAudio final : public LexiconAudioService {
public:
    explicit InstalledWordAudio(AudioPackRepository& packs) : m_packs(packs) {}
    QCoro::Task<std::optional<LexiconAudioSource>> audioFor(BiblicalLanguage language, QString key) override
    {
        co_return co_await m_packs.lexiconAudioFor(language, key);
    }
    QCoro::Task<QSet<QString>> coverage(BiblicalLanguage language) override
    {
        co_return co_await m_packs.lexiconCoverage(language);
    }

private:
    AudioPackRepository& m_packs;
};
std::shared_ptr<InstalledWordAudio> g_audio;
std::shared_ptr<BibleRepository> g_verseRepository;

// The vocabulary pool the pool builder makes from lexicon entries, cut to the first kPoolSize
// items. The draw is shuffled with a fixed seed, so every run measures the same pool.
StudyScopePoolResult lexiconPool(sql::Database& db)
{
    StudyScopeFilter filter;
    filter.languageCodes = {QStringLiteral("H"), QStringLiteral("G")};
    auto entries = lexicalEntriesForStudyScope(db, filter, 100000, false);
    std::mt19937 draw(46);
    std::shuffle(entries.begin(), entries.end(), draw);
    StudyScopePoolResult result = StudyScopePoolBuilder::lexiconVocabularyPool(entries);
    if (result.items.size() > size_t(kPoolSize))
        result.items.resize(kPoolSize);
    return result;
}

// The morphology pool of Genesis in context forms, as the game asks for it, and the interpreter
// rows of the verses' codes.
void loadFormPool(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    StudyScopePoolDependencies deps;
    deps.repository = std::make_shared<BibleRepository>(ready(worker));
    deps.seed = 46;
    StudyScopePoolBuilder builder(deps);
    StudyScope scope;
    scope.corpus = StudyCorpus::custom;
    scope.customStartBook = 1;
    scope.customEndBook = 1;
    scope.difficulty = StudyDifficulty::easy;
    scope.formSource = StudyFormSource::context;
    scope.sessionGame = QStringLiteral("ruror");
    g_formPool = await(builder.morphologyPool(scope, 360));
    g_interpretations = await(builder.morphologyInterpretations(StudyFormSource::context));
    StudyScope vivevi;
    vivevi.difficulty = StudyDifficulty::easy;
    vivevi.formSource = StudyFormSource::context;
    vivevi.sessionGame = QStringLiteral("vivevi");
    g_viveviPool = await(builder.morphologyPool(vivevi, 2400));
}

void viveviRoundsFromPool(benchmark::State& state)
{
    timed(
        state,
        [] {
            std::mt19937 random(7);
            benchmark::DoNotOptimize(ViveviRoundSet::fromPool(g_viveviPool, {}, 10, &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "ViveviRoundsFromPool"});
}

void rurorRoundsFromPool(benchmark::State& state)
{
    timed(
        state,
        [] {
            std::mt19937 random(7);
            benchmark::DoNotOptimize(RurorRoundSet::fromPool(g_formPool, {}, g_interpretations, 10, &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "RurorRoundsFromPool"});
}

void zidizRoundsFromPool(benchmark::State& state)
{
    timed(
        state,
        [] {
            std::mt19937 random(7);
            benchmark::DoNotOptimize(ZidizRoundSet::fromPool(g_pool, {}, 10, {.random = &random}));
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZidizRoundsFromPool"});
}

// The built-in word packs recorded as installed, as the application does at its first start.
void loadViri(const QString& dataFolder)
{
    g_home = std::make_unique<QTemporaryDir>();
    g_userDb = UserDatabase::openAt(g_home->filePath(QStringLiteral("user.sqlite")));
    g_versions = std::make_unique<SqliteResourceVersionRepository>(*g_userDb);
    recordBundledWordAudio(*g_versions, dataFolder);
    g_packs = std::make_shared<InstalledAudioPackRepository>(*g_versions, QStringList{g_home->filePath(QStringLiteral("none"))});
    g_audio = std::make_shared<InstalledWordAudio>(*g_packs);
    StudyScope scope;
    scope.formSource = StudyFormSource::lexical;
    scope.sessionGame = QStringLiteral("viri");
    g_viriPool = await(g_builder->vocabularyStrongPool(scope, 2400));
}

void rizuzLegBuild(benchmark::State& state)
{
    timed(
        state,
        [] {
            StudyScope scope;
            scope.formSource = StudyFormSource::lexical;
            const auto pool = await(g_builder->colorVocabularyPool(scope));
            std::mt19937 random(7);
            benchmark::DoNotOptimize(RizuzRoundSet::fromWords(RizuzRoundSet::wordsFromPool(pool), 1, {}, &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "RizuzLegBuild"});
}

void viriLegBuild(benchmark::State& state)
{
    timed(
        state,
        [] {
            // A new screen each time: only the pack indexes are warm.
            auto availability = std::make_shared<ViriAudioAvailability>(g_audio);
            const QSet<QString> available =
                await(ViriAudioAvailability::availableCorrectAnswerIds(availability, g_viriPool, {}, 10, {}));
            std::mt19937 random(7);
            benchmark::DoNotOptimize(ViriRoundSet::fromPool(
                g_viriPool, [&available](const StudyScopePoolItem& i) { return available.contains(i.id); }, {}, 10,
                &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "ViriLegBuild"});
}

void zidizEnumerate(benchmark::State& state)
{
    timed(state, [] { benchmark::DoNotOptimize(ZidizAnswerableSupport::enumerate(g_pool, {})); },
          {.warmUp = true, .summary = &g_summary, .name = "ZidizEnumerate"});
}

// The pool VERAVED's leg asks for: every corpus, Hebrew, context forms, the easiest level.
void loadHebrewForms(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    StudyScopePoolDependencies deps;
    deps.repository = std::make_shared<BibleRepository>(ready(worker));
    deps.seed = 46;
    g_builder.emplace(deps);
    StudyScope scope;
    scope.languageCode = QStringLiteral("H");
    scope.difficulty = StudyDifficulty::easy;
    scope.formSource = StudyFormSource::context;
    scope.sessionGame = QStringLiteral("veraved");
    g_hebrewForms = await(g_builder->morphologyPool(scope, 2400));
}

void veravedLegBuild(benchmark::State& state)
{
    timed(
        state,
        [] {
            const auto roots = await(g_builder->strongRootsFor(g_hebrewForms));
            const auto glosses = await(g_builder->strongGlossesFor(g_hebrewForms));
            std::mt19937 random(7);
            benchmark::DoNotOptimize(VeravedRoundSet::fromPool(g_hebrewForms, {}, glosses, roots, 10, &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "VeravedLegBuild"});
}

// VERSUS's pool: 800 Hebrew words in context, randomly drawn (after loadHebrewForms).
void loadVersePool()
{
    StudyScope hebrew;
    hebrew.languageCode = QStringLiteral("H");
    hebrew.formSource = StudyFormSource::context;
    hebrew.sessionGame = QStringLiteral("versus");
    g_versePool = await(g_builder->comprehensionVersePool(hebrew, 800, true));
}

// 800 headings of the whole asset, shuffled with a fixed seed.
void loadHeadings(const QString& dataFolder)
{
    QFile file(dataFolder + QStringLiteral("/") + PericopeHeadingRepository::kAssetKey);
    if (!file.open(QIODevice::ReadOnly))
        return;
    g_headings = parsePericopeHeadings(file.readAll());
    std::mt19937 draw(46);
    std::shuffle(g_headings.begin(), g_headings.end(), draw);
    if (g_headings.size() > 800)
        g_headings.resize(800);
}

void versusVerseTexts(benchmark::State& state)
{
    timed(
        state,
        [] {
            const auto& corpus = g_builder->dependencies().repository;
            const auto verses = await(corpus->verseWordsForReferences(poolVerses(g_versePool)));
            benchmark::DoNotOptimize(englishVerseTexts(verses));
        },
        {.warmUp = true, .summary = &g_summary, .name = "VersusVerseTexts800"});
}

void ruzodHeadingRounds(benchmark::State& state)
{
    timed(
        state,
        [] {
            std::mt19937 random(7);
            benchmark::DoNotOptimize(RuzodRoundSet::fromHeadings(g_headings, {}, {}, 10, &random));
        },
        {.warmUp = true, .summary = &g_summary, .name = "RuzodHeadingRounds"});
}

void zidizVerseLeg(benchmark::State& state)
{
    timed(
        state,
        [] {
            StudyScope hebrew;
            hebrew.languageCodes = {QStringLiteral("H")};
            VersePassageLoader loader(g_verseRepository, hebrew);
            std::mt19937 random(7);
            benchmark::DoNotOptimize(await(ZidizVerseBuilder(loader, &random).build(PassageReference{27, 119, 176})));
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZidizVerseLeg"});
}

// What the card reads for "Suggest verse": the books, the suggestion, its chapters, verses and words.
void zidizVerseSuggest(benchmark::State& state)
{
    timed(
        state,
        [] {
            VersePassageLoader loader(g_verseRepository, StudyScope());
            benchmark::DoNotOptimize(await(loader.books()));
            const auto suggestion = await(loader.suggest());
            if (!suggestion)
                return;
            benchmark::DoNotOptimize(await(loader.chapters(suggestion->bookId)));
            benchmark::DoNotOptimize(await(loader.verses(suggestion->bookId, suggestion->chapter)));
            benchmark::DoNotOptimize(await(loader.words(*suggestion)));
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZidizVerseSuggest"});
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_game_rounds", {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString path = program.corpusPath();
    sql::initializeSqlite();
    {
        auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
        g_pool = lexiconPool(*db);
    }
    const auto support = ZidizAnswerableSupport::enumerate(g_pool, {});
    std::printf("pool: %zu items, %zu candidates, %zu answerable\n", g_pool.items.size(), support.candidates.size(),
                support.answerable.size());
    loadFormPool(path);
    std::printf("forms: %zu items, %zu interpretations\n", g_formPool.items.size(), g_interpretations.size());
    std::printf("VIVEVI forms: %zu items\n", g_viveviPool.items.size());

    loadHebrewForms(path);
    std::printf("hebrew forms: %zu items\n", g_hebrewForms.items.size());
    loadViri(program.dataDir());
    std::printf("viri: %zu items\n", g_viriPool.items.size());
    loadVersePool();
    loadHeadings(program.dataDir());
    std::printf("verse pool: %zu items, %zu verses; headings: %zu\n", g_versePool.items.size(),
                poolVerses(g_versePool).size(), g_headings.size());

    g_verseRepository = std::make_shared<BibleRepository>(
        ready(std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}))));

    const int repetitions = runs(20);
    benchmark::RegisterBenchmark("ZidizRoundsFromPool", zidizRoundsFromPool)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("ZidizEnumerate", zidizEnumerate)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("RurorRoundsFromPool", rurorRoundsFromPool)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("ViveviRoundsFromPool", viveviRoundsFromPool)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("VeravedLegBuild", veravedLegBuild)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("VersusVerseTexts800", versusVerseTexts)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("RuzodHeadingRounds", ruzodHeadingRounds)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("ZidizVerseLeg", zidizVerseLeg)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("ZidizVerseSuggest", zidizVerseSuggest)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("RizuzLegBuild", rizuzLegBuild)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RegisterBenchmark("ViriLegBuild", viriLegBuild)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_game_rounds", {"ZidizRoundsFromPool", "ZidizEnumerate", "RurorRoundsFromPool", "ViveviRoundsFromPool", "VeravedLegBuild",
                                            "VersusVerseTexts800", "RuzodHeadingRounds", "ZidizVerseLeg", "ZidizVerseSuggest", "RizuzLegBuild", "ViriLegBuild"});
    return 0;
}
