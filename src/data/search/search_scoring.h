#pragma once

#include "data/search/search_worker.h"
#include "data/search/term_matching.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "utils/boolean_query.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace zyv {

// Turning a batch of candidate rows into one score (or none: no match) per row. Lower scores rank
// first. Everything but matchRows is pure and runs on the search worker threads.

// A row's score, none when it does not match.
using RowScores = std::vector<std::optional<int>>;

// What the row matcher tests: a field alone, or a field and a boolean query whose leaves are
// tested in that field.
struct SearchFields {
    std::variant<BibleSearchField, VerseSearchField> field;
    std::optional<BooleanSearchQuery> query;
};

struct MatchRowsInput {
    std::vector<sql::Row> rows;
    SearchFields fields;
    std::optional<QString> phrase;
    QStringList terms;
    BibleSearchOptions options;
};

// The worker entry for word and verse rows: 0 for a match through a boolean query or of a Words
// field, the verse score for a Verses field alone.
RowScores matchSearchRows(const MatchRowsInput& input, std::stop_token stop);

// The rows in slices of 1,000, each matched by one worker call; scores in row order.
QCoro::Task<RowScores> matchRows(QPointer<SearchTask> task, MatchRowsInput input);

struct LexiconScoreInput {
    std::vector<sql::Row> rows;
    QString query;   // as typed
    LexiconSearchField field = LexiconSearchField::all;
    BibleSearchOptions options;
};

// The worker entry for lexicon rows: the rank score of each matching entry.
RowScores scoreCompleteLexicon(const LexiconScoreInput& input, std::stop_token stop);

// 0 the key itself, 1 a longer key of that start, 99 no words, 2 lemma or root, 3 a lemma or
// root word begins with the query, 4 gloss words, 5 entry words, 6 the phrase in the entry,
// 20 anything else.
int rankScore(const sql::Row& row, const QString& query);

// 0 exact (or the phrase, partial mode), 10 all terms in one text (whole words, regex), 10 + span
// and 40 + span (one-letter typos) in partial mode, 80 - 4m when only m terms occur.
std::optional<int> verseSearchScore(TermMatchContext& ctx, const sql::Row& row, VerseSearchField field,
                                    const std::optional<QString>& phrase, const QStringList& terms);

// The indexes of the words that match the term (anchors from `^`/`$` or whole-word modes).
std::vector<int> verseTermPositions(TermMatchContext& ctx, const QStringList& words, const QString& term, bool typos);
bool verseTokenMatches(TermMatchContext& ctx, const QString& word, const QString& bareTerm, bool typos, bool endsWord,
                       bool startsWord);
// One insertion, deletion or substitution at most, on UTF-16 code units.
bool editDistanceAtMostOne(const QString& word, const QString& term);
// The smallest window of word positions holding every term: 0 for fewer than two terms, 99 when
// a term has none.
int verseProximityScore(const std::vector<std::vector<int>>& positions);

// 1 when the required key has sense letters and no stored key (comma-separated) is that very key
// and sense; else 0.
int strongPreferenceScore(const std::optional<QString>& storedKeys, const std::optional<QString>& requiredKey);

} // namespace zyv
