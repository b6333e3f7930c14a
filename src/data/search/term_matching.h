#pragma once

#include "models/search_types.h"
#include "utils/search_regex.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace zyv {

namespace sql {
class Row;
}

// Whether one copied corpus row satisfies one term, in each search mode. Pure functions over rows
// (a missing or null column is empty text): they run on the search worker threads and touch no
// connection. Rows are lexicon entries (lexicon_entries), words (verse_words) and verses
// (bible_verses, with the collectors' strongs_keys, hebrew_words, aramaic_words and
// morphology_keys); pre-folded normalized_* columns are read where a row has them.

// A term's phrase and terms, cut once.
struct TermParts {
    std::optional<QString> phrase;   // the inside of a quoted phrase
    QStringList terms;               // bibleSearchTerms of the phrase, or else of the text
    QString valueText;               // the phrase, or else the text (for Strong's and prefix tests)
};

// The state of one batch of term tests: the request's options, the patterns compiled for the
// batch and the terms already cut. Build one per worker job; never share it between threads.
class TermMatchContext {
public:
    explicit TermMatchContext(BibleSearchOptions options = {});

    const BibleSearchOptions& options() const { return m_options; }
    BibleSearchMatchMode matchMode() const { return m_options.matchMode; }
    BibleSearchPatternMode patternMode() const { return m_options.patternMode; }

    // Compiled case-insensitive in Unicode mode, once per batch.
    SearchRegex& regex(const QString& pattern);
    // quotedPhrase and bibleSearchTerms of `text`, once per batch. May fail like bibleSearchTerms.
    const TermParts& parts(const QString& text);
    // bibleSearchTerms of `text` alone, once per batch.
    const QStringList& terms(const QString& text);
    // normalizeSearchText of a term text, once per batch.
    const QString& folded(const QString& text);
    // normalizeStrongKeyQuery and the upper-cased strongKeyCandidates of a term, once per batch.
    const std::optional<QString>& strongKey(const QString& term);
    const QStringList& strongCandidates(const QString& term);

    // The term test of one term against a folded text: a regular expression in regex mode;
    // otherwise the bare term with its anchors (both on in wholeWord and everyWord), a wildcard
    // pattern when it holds `?` or `*`, a plain substring when it has no anchor.
    bool termTest(const QString& foldedText, const QString& term);

private:
    struct TermPlan {
        SearchRegex* regex = nullptr;   // else the substring test on `needle`
        QString needle;
    };
    const TermPlan& plan(const QString& term);

    BibleSearchOptions m_options;
    SearchRegexCache m_regexes;
    std::unordered_map<QString, TermParts> m_parts;
    std::unordered_map<QString, QStringList> m_terms;
    std::unordered_map<QString, QString> m_folded;
    std::unordered_map<QString, std::optional<QString>> m_strongKeys;
    std::unordered_map<QString, QStringList> m_strongCandidates;
    std::unordered_map<QString, TermPlan> m_plans;
};

// True when every term passes the term test against the text, folded first unless `normalized`.
bool matchesTerms(TermMatchContext& ctx, const QString& text, const QStringList& terms, bool normalized = false);

// The exact-match test of a whole value against a phrase or the terms.
bool matchesExactBibleField(TermMatchContext& ctx, const QString& value, const std::optional<QString>& phrase,
                            const QStringList& terms, bool normalized = false);

// True when any of the comma-separated stored keys matches the term (leading zeros, sense
// letters and descendant senses count; see strongKeyMatchesQuery).
bool matchesStrongTerm(TermMatchContext& ctx, const std::optional<QString>& storedKeys, const QString& term);
// One stored key against a key-shaped term: "H430" matches "H0430", "h430", "H430A", not "H4300".
bool strongKeyMatchesQuery(TermMatchContext& ctx, QStringView key, const QString& term);
// `pattern` is a key followed by "[A-Z]*": the key with one or more letters A to Z after it.
bool strongGlobPatternMatches(const QString& upperKey, const QString& pattern);
// Exact match mode and a term with sense letters ("H430A"): only that very sense matches.
bool exactSuffixedStrongQuery(const QString& term, const BibleSearchOptions& options);
// The key of the first `strongs:` term that the query requires (as typed); none when the query
// holds OR, NOT or XOR.
std::optional<QString> positiveQualifiedStrongTerm(const QString& query);

// A term with or without a field (`gloss:light`; none means field "all") in one search mode.
bool matchesQualifiedSearchTerm(TermMatchContext& ctx, const sql::Row& row, const QString& term, SearchMode mode);

// A word row against a Words-mode field, its phrase and terms.
bool matchesBibleRow(TermMatchContext& ctx, const sql::Row& row, BibleSearchField field,
                     const std::optional<QString>& phrase, const QStringList& terms);

// The folded texts a Verses-mode field reads (hebrew and greek only in their corpus); empty
// ones dropped.
QStringList verseFieldTexts(const sql::Row& row, VerseSearchField field);

// One verse row in a Verses-mode field while a boolean query tests its terms: the field's folded
// texts are read on the first term that needs them and kept for the others.
class VerseRowTexts {
public:
    VerseRowTexts(const sql::Row& row, VerseSearchField field) : m_row(row), m_field(field) {}
    const sql::Row& row() const { return m_row; }
    VerseSearchField field() const { return m_field; }
    const QStringList& texts();

private:
    const sql::Row& m_row;
    VerseSearchField m_field;
    std::optional<QStringList> m_texts;
};

// A verse row against one term of a boolean query in a Verses-mode field.
bool matchesVerseBooleanTerm(TermMatchContext& ctx, VerseRowTexts& row, const QString& term);

// A lexicon row against one term in a lexicon field (`contains` reads as `all`).
bool matchesLexiconTerm(TermMatchContext& ctx, const sql::Row& row, const QString& term, LexiconSearchField field);

// The term tests for one leaf of a boolean query, by mode: qualified terms go to
// matchesQualifiedSearchTerm, the rest to the mode's own test.
bool wordBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, BibleSearchField field, const QString& term);
bool verseBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, VerseSearchField field, const QString& term);
bool verseBooleanTermTest(TermMatchContext& ctx, VerseRowTexts& row, const QString& term);
bool lexiconBooleanTermTest(TermMatchContext& ctx, const sql::Row& row, LexiconSearchField field, const QString& term);

// The qualified field names each mode accepts (the engine refuses others before it searches).
bool isQualifiedFieldAccepted(const QString& field, SearchMode mode);

} // namespace zyv
