// Study-scope pools and the forms explorer on the real corpus: warm p50/p95 over 20 runs and the
// cold first run of each case. Fails (exit 1) when a pool or forms query plan scans verse_words.
#include "data/forms_explorer_queries.h"
#include "utils/strongs_keys.h"
#include "data/study_scope_queries.h"
#include "data/study_scope_sql.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// The one corpus connection, read-only, used by the timed cases and the plan checks alike. main
// opens it before either.
std::unique_ptr<sql::Database> g_db;
// Up to 200 keys that main draws at random. They differ from one program run to the next, but the
// cold run, the warm runs and the plan checks of one run all use the same ones.
QStringList g_deck;

// Used by the B1 and B4 cases and by their plan checks, so the filter that is timed is also the
// one whose plan is checked.
StudyScopeFilter hebrewQalVerbs()
{
    StudyScopeFilter f;
    f.languageCode = QStringLiteral("H");
    f.partOfSpeechCode = QStringLiteral("V");
    f.stemCode = QStringLiteral("q");
    return f;
}

StudyScopeFilter contextFormsWithoutNames()
{
    StudyScopeFilter f;
    f.useContextForms = true;
    f.excludeProperNouns = true;
    return f;
}

// Limits the books by a corpus range, where hebrewBooks6to26 sets startBook and endBook, so both
// ways of restricting books are measured.
StudyScopeFilter torahNouns()
{
    StudyScopeFilter f;
    f.languageCode = QStringLiteral("H");
    f.partOfSpeechCode = QStringLiteral("N");
    f.corpusRanges = {{1, 5}};
    f.frequencyRanges = {{50, 500}};
    f.useContextForms = true;
    return f;
}

StudyScopeFilter hebrewBooks6to26()
{
    StudyScopeFilter f;
    f.languageCode = QStringLiteral("H");
    f.startBook = 6;
    f.endBook = 26;
    f.frequencyRanges = {{10, 100}};
    return f;
}

StudyScopeFilter keyFilter(const QString& key)
{
    StudyScopeFilter f;
    f.strongsKeys = {key};
    return f;
}

StudyScopeFilter patternFilter(const QString& pattern)
{
    StudyScopeFilter f;
    f.morphologyPattern = pattern;
    return f;
}

// The work behind a deck of keys in three steps: words for each key by its own query, then one
// query for the summaries and one call for the lexicon entries.
void runDeck()
{
    for (const QString& key : g_deck)
        benchmark::DoNotOptimize(scopedVerseWords(*g_db, StudyScopeFilter{}.withStrongsKeys({key}), 24, true));
    // The keys travel as one JSON array in a single bound parameter, which json_each turns back
    // into rows: ["H1","H2"] gives two. The SQL text stays the same for any number of keys.
    json keys = json::array();
    for (const QString& key : g_deck)
        keys.push_back(key.toStdString());
    benchmark::DoNotOptimize(g_db->query(QStringLiteral("SELECT * FROM strongs_summary WHERE strongs_key IN "
                                                        "(SELECT value FROM json_each(?))"),
                                         {QString::fromStdString(keys.dump())}));
    benchmark::DoNotOptimize(lexicalEntriesForStudyScope(*g_db, StudyScopeFilter{}.withStrongsKeys(g_deck),
                                                         static_cast<int>(g_deck.size()), false));
}

// targetMs is only printed beside the cold time. Going over it fails nothing; only a bad query
// plan changes the exit code.
struct Case {
    const char* name;
    std::function<void()> run;
    double targetMs;
};

// Built anew on each call. The functions capture nothing and read g_db and g_deck when run, so
// both must be ready by then. The B numbers match the labels in checkPlans.
std::vector<Case> cases()
{
    return {
        {"B1/scopedVerseWords/hebrew_qal_verbs_2000_random",
         [] { benchmark::DoNotOptimize(scopedVerseWords(*g_db, hebrewQalVerbs(), 2000, true)); }, 100},
        {"B2/scopedWordPoolCount/context_forms_without_proper_names",
         [] { benchmark::DoNotOptimize(scopedWordPoolCount(*g_db, contextFormsWithoutNames())); }, 500},
        {"B2/scopedWordPoolCount/torah_nouns_freq_50_500",
         [] { benchmark::DoNotOptimize(scopedWordPoolCount(*g_db, torahNouns())); }, 150},
        {"B3/scopedWordPoolCount/lexical_hebrew_books_6_26_freq_10_100",
         [] { benchmark::DoNotOptimize(scopedWordPoolCount(*g_db, hebrewBooks6to26())); }, 150},
        {"B4/formsExplorerDetails/H1254A",
         [] { benchmark::DoNotOptimize(formsExplorerDetails(*g_db, keyFilter(QStringLiteral("H1254A")))); }, 100},
        {"B4/formsExplorerDetails/pattern_HVq*",
         [] { benchmark::DoNotOptimize(formsExplorerDetails(*g_db, patternFilter(QStringLiteral("HVq*")))); }, 100},
        {"B4/formsExplorerDetails/hebrew_qal_verbs",
         [] { benchmark::DoNotOptimize(formsExplorerDetails(*g_db, hebrewQalVerbs())); }, 500},
        {"B5/deck_200_keys/24_words_each_then_summaries_and_entries", runDeck, 100},
    };
}

// ---- query plans ---------------------------------------------------------------------------

// A full pass over verse_words (not through an index) under either of its names.
bool scansVerseWords(const QString& detail)
{
    // Matches "SCAN vw" and "SCAN TABLE verse_words", since SQLite versions differ in wording. The
    // word boundary keeps out longer names such as verse_words_x, and a line with USING is a pass
    // through an index, so it doesn't count. SEARCH lines never match.
    static const QRegularExpression scan(QStringLiteral("^SCAN (TABLE )?(verse_words|vw)\\b"));
    return scan.match(detail).hasMatch() && !detail.contains(QStringLiteral("USING"));
}

// Returns how many lines of the statement's plan scan verse_words, 0 when none does. EXPLAIN QUERY
// PLAN only describes the query, so the statement itself isn't run.
int checkPlan(const char* label, const SqlStatementText& statement)
{
    int bad = 0;
    QStringList lines;
    for (const auto& row : g_db->query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.params)) {
        const QString detail = row.text(QStringLiteral("detail"));
        lines << detail;
        bad += scansVerseWords(detail) ? 1 : 0;
    }
    // With this variable set, each plan is printed, whether or not it passes.
    if (qEnvironmentVariableIsSet("ZYV_BENCH_PLANS"))
        std::printf("plan %s:\n  %s\n", label, qPrintable(lines.join(QStringLiteral("\n  "))));
    if (bad) {
        std::fprintf(stderr, "PLAN FAILURE %s scans verse_words:\n  %s\n", label,
                     qPrintable(lines.join(QStringLiteral("\n  "))));
    }
    return bad;
}

// Adds up the results and doesn't stop at the first bad plan, so one run reports all of them.
int checkPlans()
{
    using namespace forms_explorer_sql;
    int bad = 0;
    bad += checkPlan("B1", study_scope_sql::scopedVerseWordsStatement(hebrewQalVerbs(), 2000, true));
    bad += checkPlan("B1 ids", study_scope_sql::scopedVerseWordIdsStatement(hebrewQalVerbs(), 2000, true));
    bad += checkPlan("B2 by codes", study_scope_sql::codeCountStatement(contextFormsWithoutNames(),
                                                                        {QStringLiteral("HNpm")}, false));

    // The explorer's key case works on a family of keys, so the family of H1254A is fetched first
    // and put in place of the single key before the plan is checked.
    QStringList family;
    for (const auto& row : g_db->query(familyStatement(), {*strongsFamilyKey(QStringLiteral("H1254A"))}))
        family << row.text(QStringLiteral("strongs_key"));
    bad += checkPlan("B4 key", formsStatementFor(keyFilter(QStringLiteral("H1254A")).withStrongsKeys(family), true));
    bad += checkPlan("B4 pattern", formsStatementFor(patternFilter(QStringLiteral("HVq*")), false));
    bad += checkPlan("B4 pattern ranked", rankedFormsStatementFor(patternFilter(QStringLiteral("HVq*")), kMaxFormGroups + 1));
    bad += checkPlan("B4 morphology", formsStatementFor(hebrewQalVerbs(), false));
    // The SQL text and its values are put together by hand here; the four values must stay in the
    // order of the statement's placeholders.
    SqlStatementText refs;
    refs.sql = referencesStatement(1, {});
    refs.params = {1, QStringLiteral("H1254A"), QStringLiteral("x"), QStringLiteral("HVqp3ms")};
    bad += checkPlan("B4 references", refs);

    // value(0) gives an empty string for an empty deck, where plain indexing would read out of
    // range.
    bad += checkPlan("B5 words", study_scope_sql::scopedVerseWordsStatement(
                                     StudyScopeFilter{}.withStrongsKeys({g_deck.value(0)}), 24, true));
    bad += checkPlan("B5 entries", study_scope_sql::lexicalEntriesStatement(StudyScopeFilter{}.withStrongsKeys(g_deck),
                                                                            1200, false, false));
    return bad;
}

} // namespace

int main(int argc, char** argv)
{
    // A brief run makes two repetitions; read before the library takes its flags out of argv.
    bool shortRun = false;
    // Tests only the start of each argument, so a form with a value, such as
    // --benchmark_min_time=0.01s, matches as well.
    for (int i = 1; i < argc; ++i)
        shortRun = shortRun || QByteArray(argv[i]).startsWith("--benchmark_min_time");
    const int repetitions = shortRun ? 2 : 20;
    BenchProgram program(argc, argv, "bench_word_pools", {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString path = program.corpusPath();
    sql::initializeSqlite();
    g_db = sql::Database::open(path, {sql::OpenMode::ReadOnly});

    // 200 random keys that occur in the text.
    for (const auto& row : g_db->query(QStringLiteral("SELECT strongs_key FROM strongs_summary "
                                                      "WHERE total_frequency > 0 ORDER BY RANDOM() LIMIT 200")))
        g_deck << row.text(QStringLiteral("strongs_key"));

    // Must follow the filling of g_deck, which the B5 checks read. A bad plan ends the program
    // with 1 before any case is timed.
    if (const int bad = checkPlans()) {
        std::fprintf(stderr, "bench_word_pools: %d query plan(s) scan verse_words\n", bad);
        return 1;
    }

    // The cold first run of each case, before anything has warmed the page cache for it.
    for (const Case& c : cases()) {
        // The cold time is taken with a plain timer around a single call, outside the benchmark
        // library. Dividing nanoseconds by 1e6 gives milliseconds.
        QElapsedTimer timer;
        timer.start();
        c.run();
        std::printf("cold %-64s %8.1f ms (target warm %.0f ms)\n", c.name, timer.nsecsElapsed() / 1e6, c.targetMs);
    }

    for (const Case& c : cases()) {
        // run is copied into the lambda because the vector from cases() is gone when this loop
        // ends, and the benchmarks start only in program.run(). Each repetition makes a single
        // iteration, so p50 and p95 are taken over single runs and not over averages. The cold
        // loop has already run each case once, which leaves these warm.
        benchmark::RegisterBenchmark(c.name, [run = c.run](benchmark::State& state) {
            for (auto _ : state)
                run();
        })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("p50", p50)
            ->ComputeStatistics("p95", p95);
    }
    program.run();
    return 0;
}
