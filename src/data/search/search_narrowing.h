#pragma once

#include "data/search/proximity_sql.h"
#include "data/search/search_sql.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "utils/boolean_query.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zyv {

// Conditions of the narrowed plan derived from a query: each lets through at least every row the
// in-memory test accepts, so the results stay those of the plain candidate queries.

// The tokens of one full-text index with the number of rows holding each; read once per
// connection.
struct FtsVocabulary {
    struct Term {
        QString text;
        int64_t rows = 0;
    };
    std::vector<Term> terms;   // in the index's order
    int64_t tableRows = 0;     // rows of the indexed table
    QStringList columns;       // the indexed columns; empty when unknown
    // The terms are in byte order, as the index keeps them: the tokens under one prefix are then
    // neighbours, and a prefix query can stand for them.
    bool sorted = false;

    // The tokens that hold a term, kept once found: the vocabulary never changes, and a walk over
    // every token costs more than the statement it narrows.
    struct Expansion {
        QStringList tokens;
        int64_t rows = 0;   // the rows holding each token, summed
        QStringList phrases;   // the tokens as the index's phrases and prefix queries
    };
    struct Expansions {
        std::mutex mutex;
        std::unordered_map<QString, Expansion> found;
    };
    std::shared_ptr<Expansions> expansions = std::make_shared<Expansions>();
};

// Reads the vocabulary of `ftsTable` (through an fts5vocab table in temp) and the row count of
// `contentTable`.
FtsVocabulary readFtsVocabulary(sql::Database& db, const QString& ftsTable, const QString& contentTable);

// Which full-text indexes a narrowing may use; null when the corpus has none.
struct NarrowingSources {
    std::shared_ptr<const FtsVocabulary> verses;   // bible_verse_fts over bible_verses
    std::shared_ptr<const FtsVocabulary> words;    // verse_word_fts over verse_words
};

// The most tokens one term is expanded to; past it the term is a LIKE test.
inline constexpr int kMaxExpandedTokens = 200;

// A folded, blank-free term (a wildcard one by its pattern) as a condition on an indexed row:
// `rowidExpr IN (SELECT rowid FROM fts WHERE fts MATCH ?)` over the tokens that contain it,
// "0 = 1" when none does, LIKE on `alias.column` past kMaxExpandedTokens or with blanks, none when
// the term is in most rows.
std::optional<SqlWhere> expandedTermCondition(const QString& foldedTerm, bool wildcard, const FtsVocabulary& vocabulary,
                                              const QString& ftsTable, const QString& rowidExpr,
                                              const QString& alias, const QStringList& columns);

// When a narrowing is one full-text condition and nothing else, the statement giving the rowids it
// admits straight from the index ("SELECT rowid FROM <fts> WHERE <fts> MATCH ?"), without a probe
// of the indexed table per row.
std::optional<SqlWhere> fullTextRowids(const SqlWhere& narrowing, const QString& ftsTable, const QString& rowidExpr);

// A Verses-mode boolean query as a condition on `bv`; none when it cannot narrow.
std::optional<SqlWhere> verseQueryNarrowing(const BooleanSearchQuery& query, VerseSearchField field,
                                            const BibleSearchOptions& options, const NarrowingSources& sources);

// A Words-mode boolean query as a condition on `vw`; none when it cannot narrow.
std::optional<SqlWhere> wordQueryNarrowing(const BooleanSearchQuery& query, BibleSearchField field,
                                           const BibleSearchOptions& options, const NarrowingSources& sources);

// A regular-expression search over verse texts (or word fields) as the rows that hold each required
// literal of the pattern; none when it cannot narrow.
std::optional<SqlWhere> verseRegexNarrowing(const QString& pattern, VerseSearchField field,
                                            const NarrowingSources& sources);
std::optional<SqlWhere> wordRegexNarrowing(const QString& pattern, BibleSearchField field,
                                           const NarrowingSources& sources);

// A proximity side's term as the verses (English fragments) or the words (folded original words,
// written with the alias "%1") that can hold it; nothing for a key side or when it cannot narrow.
ProximitySideFilter proximitySideFilter(const QString& term, VerseSearchField field, const BibleSearchOptions& options,
                                        const NarrowingSources& sources);

} // namespace zyv
