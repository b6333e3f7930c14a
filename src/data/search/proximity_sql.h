#pragma once

#include "data/search/search_sql.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// Verses where two terms occur within a number of words (nearw) or verses (nearv) of each other,
// answered by one statement over verse_words that also computes the score. Pure builders.

enum class ProximityKind { word, verse };

struct ProximitySearchQuery {
    QString left;
    QString right;
    ProximityKind kind = ProximityKind::word;
    int distance = 3;   // 1..100

    // "left nearw2 right", "left NEARV right" ... after the field-syntax rewrite; none for any
    // other text, a distance of 0 or digits that do not fit an integer.
    static std::optional<ProximitySearchQuery> tryParse(const QString& text);
    bool operator==(const ProximitySearchQuery&) const = default;
};

// The SQL of one side: its where clause and the 0/1/3 score of one word row.
struct ProximityTermSql {
    SqlWhere where;
    QString scoreSql;
    std::vector<sql::Value> scoreArgs;
};

// The text without one pair of enclosing double quotes (inside trimmed).
QString stripOuterQuotes(const QString& text);
// The LIKE pattern of a folded term: a wildcard pattern as it stands in wildcard mode, else the
// term anywhere.
QString proximityLikePattern(const QString& term, const BibleSearchOptions& options);
// The narrowed plan leaves out the LOWER copies where the comparison ignores ASCII case anyway
// (LIKE, and NOCASE against a term without capitals): the same rows, without a string per test.
std::optional<ProximityTermSql> textProximityTermSql(const QString& alias, const QString& term,
                                                     const BibleSearchOptions& options, const QStringList& columns,
                                                     std::optional<int> corpusId = std::nullopt,
                                                     SearchPlan plan = SearchPlan::asWritten);
// Strong's keys by key, original-language terms on the folded word columns of their corpus,
// other terms on the English fragments; none when the term and the field contradict.
std::optional<ProximityTermSql> proximityTermSql(const QString& alias, const QString& term, VerseSearchField field,
                                                 const BibleSearchOptions& options,
                                                 SearchPlan plan = SearchPlan::asWritten);
// The corpus, earlier-results scope and passage of one side.
SqlWhere verseWordScopeWhere(const QString& alias, const BibleSearchOptions& options,
                             const std::optional<QString>& scopeTable);

// Extra narrowing of a side for the narrowed plan: the verses (or words) a full-text or key
// condition admits. Filled by the collector from the connection's full-text vocabulary.
struct ProximitySideFilter {
    std::optional<SqlWhere> verses;   // on `bible_verses bv2`: the side's verses lie among them
    std::optional<SqlWhere> words;    // on the side's word row, written with the alias "%1"
};

struct ProximityStatementOptions {
    std::optional<QString> scopeTable;   // earlier results
    int64_t limit = 100;
    SearchPlan plan = SearchPlan::asWritten;
    ProximitySideFilter left;
    ProximitySideFilter right;
    // Narrowed near-verse statements read a temp table `search_verse_order(ord, verse_id, book_id,
    // chapter, verse)` instead of numbering every verse each time.
    bool verseOrderTable = false;
};

// The statement of a proximity query; none when a side gives no SQL.
std::optional<SqlWhere> proximityStatement(const ProximitySearchQuery& query, VerseSearchField field,
                                           const BibleSearchOptions& options, const ProximityStatementOptions& how);

// The statement that builds the verse-order table (run once per connection).
QString verseOrderTableSql();

} // namespace zyv
