// In-memory matching on the real corpus, warm: one search worker call that applies the term tests
// to 1,000 verse rows (a boolean, a wildcard and a regular-expression query) or to 500 lexicon
// rows, and the fold of every English verse text. Each case reports its p95 in milliseconds and
// the program ends with one line per case, "search_matching <case> p95_ms=<x>". Skips (exit 0)
// when the real corpus is not built.
#include "data/search/search_worker.h"
#include "data/search/term_matching.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "utils/boolean_query.h"
#include "utils/search_text.h"

#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace zyv;
using namespace zyv::bench;

namespace {

const int kRuns = bench::runs(20);

std::vector<sql::Row> g_verses;    // 1,000 verse rows as the verses collector reads them
std::vector<sql::Row> g_lexicon;   // 500 lexicon rows
std::vector<QString> g_webTexts;   // every web_text
P95Summary g_summary;

// The job owns its rows. Building it inside the timed call copies g_verses, so each sample
// includes that copy as well as the matching.
struct VerseJob {
    std::vector<sql::Row> rows;
    std::optional<BooleanSearchQuery> query;   // none: the whole text is one term
    QString text;
    BibleSearchOptions options;
};

// What the verses collector hands the worker: one flag per row.
std::vector<char> matchVerses(const VerseJob& job, std::stop_token stop)
{
    // One context serves every row of the call, so whatever it prepares for the options is not set
    // up again for each verse.
    TermMatchContext ctx(job.options);
    std::vector<char> out;
    out.reserve(job.rows.size());
    for (const auto& row : job.rows) {
        // A stop is noticed between rows, and the result then has fewer flags than the job has
        // rows. Flags line up with rows by position, so a short result covers only the first ones.
        if (stop.stop_requested())
            break;
        // Built once per verse and shared by all the terms tested on it.
        VerseRowTexts texts(row, VerseSearchField::all);
        // With a parsed query, the lambda answers for single terms and evaluate combines the
        // answers: "light AND darkness" hits only when both terms do. Without one, the whole text
        // is tested as a single term.
        const bool hit = job.query ? job.query->evaluate([&](const QString& term) {
            return verseBooleanTermTest(ctx, texts, term);
        })
                                   : matchesVerseBooleanTerm(ctx, texts, job.text);
        out.push_back(hit ? 1 : 0);
    }
    return out;
}

// Shared body of the three verse benchmarks. They differ only in text and pattern mode, and run
// over the same rows, so their times can be compared.
void verseCase(benchmark::State& state, const char* name, const QString& text, BibleSearchPatternMode mode)
{
    BibleSearchOptions options;
    options.patternMode = mode;
    // A regular expression is never parsed as a boolean query, so "lov(e|ed)" reaches the matcher
    // whole, with its parentheses and bar intact. Parsing happens once, before the timing.
    const auto query = mode == BibleSearchPatternMode::regex ? std::nullopt : BooleanSearchQuery::tryParse(text, true);
    size_t hits = 0;
    timed(state, [&] {
        // The sample covers the whole round trip: building the job, handing it to the worker,
        // matching, and waiting for the flags. Counting the hits adds one pass over at most 1,000
        // flags.
        const auto flags = await(runSearchWorker(nullptr, matchVerses, VerseJob{g_verses, query, text, options}));
        hits = size_t(std::count(flags.begin(), flags.end(), 1));
    }, {.warmUp = true, .summary = &g_summary, .name = name});
    // The hit count comes from the last run. It shows that the case really matched something,
    // since a time over rows without hits would mean little.
    state.SetLabel(std::to_string(hits) + " of " + std::to_string(g_verses.size()) + " match");
}

void BM_VersesBoolean(benchmark::State& state)
{
    verseCase(state, "verses_boolean", QStringLiteral("light AND darkness"), BibleSearchPatternMode::wildcard);
}

void BM_VersesWildcard(benchmark::State& state)
{
    verseCase(state, "verses_wildcard", QStringLiteral("lov* god"), BibleSearchPatternMode::wildcard);
}

void BM_VersesRegex(benchmark::State& state)
{
    verseCase(state, "verses_regex", QStringLiteral("lov(e|ed)"), BibleSearchPatternMode::regex);
}

// Like VerseJob but with no parsed query: the text is always tested as one term.
struct LexiconJob {
    std::vector<sql::Row> rows;
    QString text;
    BibleSearchOptions options;
};

void BM_LexiconAll(benchmark::State& state)
{
    size_t hits = 0;
    timed(state, [&] {
        // Follows the same course as matchVerses, with one context for the call, a stop check
        // before each row and one flag per row, but tests lexicon rows across all their fields.
        const auto flags = await(runSearchWorker(
            nullptr,
            [](const LexiconJob& job, std::stop_token stop) {
                TermMatchContext ctx(job.options);
                std::vector<char> out;
                for (const auto& row : job.rows) {
                    if (stop.stop_requested())
                        break;
                    out.push_back(matchesLexiconTerm(ctx, row, job.text, LexiconSearchField::all) ? 1 : 0);
                }
                return out;
            },
            LexiconJob{g_lexicon, QStringLiteral("love"), {}}));
        hits = size_t(std::count(flags.begin(), flags.end(), 1));
    }, {.warmUp = true, .summary = &g_summary, .name = "lexicon_all"});
    state.SetLabel(std::to_string(hits) + " of " + std::to_string(g_lexicon.size()) + " match");
}

void BM_FoldWeb(benchmark::State& state)
{
    timed(state, [] {
        // The folded lengths are summed and passed to DoNotOptimize, so the compiler cannot drop
        // the folding as unused work. Unlike the other cases, this one runs directly in the timed
        // call, without a search worker.
        size_t length = 0;
        for (const QString& text : g_webTexts)
            length += size_t(normalizeSearchText(text).size());
        benchmark::DoNotOptimize(length);
    }, {.warmUp = true, .summary = &g_summary, .name = "fold_web"});
    state.SetLabel(std::to_string(g_webTexts.size()) + " texts");
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_search_matching", {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    {
        // The corpus is opened read-only and closed after this block. The cases then use only the
        // rows held in memory, so no SQL is timed.
        auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
        // Ordering by id before the limit picks the same 1,000 verses on every run over the same
        // corpus. The join adds the book's abbreviation and name to each row.
        g_verses = db->query(QStringLiteral(
            "SELECT v.verse_id, v.corpus_id, v.book_id, v.chapter, v.verse, b.abbrev AS book_abbrev, b.name_en AS book_name, "
            "v.web_text, v.kjv_text, v.original_text, v.normalized_web, v.normalized_kjv, v.normalized_original "
            "FROM bible_verses v JOIN books b ON b.book_id = v.book_id ORDER BY v.verse_id LIMIT 1000"));
        g_lexicon = db->query(QStringLiteral("SELECT * FROM lexicon_entries ORDER BY lexicon_id LIMIT 500"));
        // No limit here: the fold case needs the text of every verse, not only the 1,000 above.
        for (const auto& row : db->query(QStringLiteral("SELECT web_text FROM bible_verses")))
            g_webTexts.push_back(row.text(QStringLiteral("web_text")));
    }

    for (auto* b : {benchmark::RegisterBenchmark("verses_boolean", BM_VersesBoolean),
                    benchmark::RegisterBenchmark("verses_wildcard", BM_VersesWildcard),
                    benchmark::RegisterBenchmark("verses_regex", BM_VersesRegex),
                    benchmark::RegisterBenchmark("lexicon_all", BM_LexiconAll),
                    benchmark::RegisterBenchmark("fold_web", BM_FoldWeb)}) {
        // Manual time makes the benchmark library report the durations measured in timed, and the
        // fixed iteration count gives each p95 the same number of samples.
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    }
    program.run();
    // The list sets which cases are printed, so a new case needs its name here as well as in its
    // timed call.
    g_summary.print("search_matching", {"verses_boolean", "verses_wildcard", "verses_regex", "lexicon_all", "fold_web"});
    return 0;
}
