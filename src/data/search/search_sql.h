#pragma once

#include "models/search_types.h"
#include "platform/sqlite/database.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

// The SQL that narrows the candidate rows of a search. Pure functions: no connection, only the
// options and the table and column names handed in. A condition may let through rows that do not
// match; the in-memory term tests decide.

// How the collectors read their candidates. `narrowed` (the default) adds the conditions derived
// from the query that let SQLite use its indexes; `asWritten` runs the plain candidate queries.
// Both give the same ids and scores.
enum class SearchPlan { narrowed, asWritten };
SearchPlan searchPlan();
void setSearchPlan(SearchPlan plan);

// A condition text and its positional parameters, in the order of its `?` marks.
struct SqlWhere {
    QString sql;
    std::vector<sql::Value> params;

    static SqlWhere always() { return {QStringLiteral("1 = 1"), {}}; }
    bool operator==(const SqlWhere&) const = default;
};

// The Strong's key of a column with the first letter upper-cased and leading zeros of the number
// dropped; anything after the number stays as written. `column` is the code's own expression.
QString searchStrongSql(const QString& column);

// Backslash doubled, then `%` and `_` escaped, for LIKE ... ESCAPE '\'.
QString escapeSqlLike(const QString& text);

// Stands in for the LIKE test of one bare term over `vw.` columns with a condition that admits
// the same rows (none keeps the LIKE test).
using LikeTermExpander = std::function<std::optional<SqlWhere>(const QString& bareTerm, const QStringList& columns)>;

// Every term (bare form) occurs in at least one of the `vw.` columns; none in regex mode, without
// columns, or when no term is left.
std::optional<SqlWhere> andTermLikeWhere(const QStringList& terms, const BibleSearchOptions& options,
                                         const QStringList& columns, const LikeTermExpander* expander = nullptr);

// GLOB patterns of every sense of a key-shaped query ("430" -> H430[A-Z]*, H0430[A-Z]*, G...).
QStringList strongKeyDescendantGlobPatterns(const QString& query);

// Key condition on `column`: the exact sense in exact mode with a sense letter, otherwise the
// candidates and the descendant patterns. The narrowed plan compares the column as stored (the
// corpus keeps keys upper-case), which lets SQLite use its key index.
std::optional<SqlWhere> strongKeySqlWhere(const QString& column, const QString& query,
                                          const BibleSearchOptions& options = {},
                                          SearchPlan plan = SearchPlan::asWritten);

// The corpus and passage restriction of a `vw` (verse_words) row, with optional keyset bound,
// narrowing and inferred corpus.
SqlWhere bibleSearchWhere(const BibleSearchOptions& options, std::optional<int64_t> lastWordId = std::nullopt,
                          const std::optional<SqlWhere>& search = std::nullopt,
                          std::optional<int> inferredCorpusId = std::nullopt);
// The same restriction for a `bv` (bible_verses) row; no inferred corpus.
SqlWhere verseSearchWhere(const BibleSearchOptions& options);

// The narrowing of a Words-mode search and the corpus it implies.
struct BibleWordSearchStrategy {
    std::optional<SqlWhere> search;
    std::optional<int> inferredCorpusId;

    BibleWordSearchStrategy copyWith(std::optional<int> corpusId) const
    {
        return {search, corpusId ? corpusId : inferredCorpusId};
    }
};

// A full-text column filter whose prefix tokens must all occur; none in regex mode, without
// columns, for wildcard terms or when no token is left.
std::optional<QString> wordFtsQuery(const std::optional<QString>& phrase, const QStringList& terms,
                                    const BibleSearchOptions& options, const QStringList& ftsColumns);

// The Words-mode strategy for a text in one field. `tables` are the connection's tables and views,
// `wordColumns` the columns of verse_words. The narrowed plan compares keys as stored and selects
// the full-text index's rowid (the word id) instead of reading word_id from the content table.
BibleWordSearchStrategy bibleWordSearchStrategy(const QString& text, BibleSearchField field,
                                                const std::optional<QString>& phrase, const QStringList& terms,
                                                const BibleSearchOptions& options, const QSet<QString>& tables,
                                                const QSet<QString>& wordColumns,
                                                SearchPlan plan = SearchPlan::asWritten,
                                                const LikeTermExpander* expander = nullptr);

bool containsHebrewOrAramaic(const QString& text);
bool containsGreek(const QString& text);
// 1 for Hebrew or Aramaic letters, else 2 for Greek ones, else none.
std::optional<int> inferredOriginalLanguageCorpusId(const QString& text);
bool looksLikeStrongKeyQuery(const QString& text);
bool looksLikeMorphologyQuery(const QString& text);
bool looksLikeSimpleEnglishQuery(const QString& text, const BibleSearchOptions& options);
bool canUseMorphologyFts(const std::optional<QString>& phrase, const QStringList& terms);

} // namespace zyv
