#pragma once

#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Row;
}

// The order of every enumeration below is relied on wherever the engine compares or switches.

enum class SearchMode { verses, words, lexicon };
enum class LexiconSearchField { all, strongs, lemma, gloss, morphology, definition, contains };
// The field of a Words-mode search.
enum class BibleSearchField { all, strongs, original, translation, morphology };
// The field of a Verses-mode search.
enum class VerseSearchField { all, english, hebrew, greek, strongs };
enum class BibleSearchMatchMode { partial, wholeWord, everyWord, exact };
enum class BibleSearchPatternMode { plain, wildcard, regex };

// Each value's text name is its identifier ("verses", "wholeWord" ...).
QString toName(SearchMode value);
QString toName(LexiconSearchField value);
QString toName(BibleSearchField value);
QString toName(VerseSearchField value);
QString toName(BibleSearchMatchMode value);
QString toName(BibleSearchPatternMode value);

// The number of values of each enumeration.
constexpr int enumValueCount(SearchMode) { return 3; }
constexpr int enumValueCount(LexiconSearchField) { return 7; }
constexpr int enumValueCount(BibleSearchField) { return 5; }
constexpr int enumValueCount(VerseSearchField) { return 5; }
constexpr int enumValueCount(BibleSearchMatchMode) { return 4; }
constexpr int enumValueCount(BibleSearchPatternMode) { return 3; }

// The value with that exact name, or none.
template <typename Enum>
std::optional<Enum> fromName(const QString& name)
{
    for (int i = 0; i < enumValueCount(Enum{}); ++i)
        if (toName(static_cast<Enum>(i)) == name)
            return static_cast<Enum>(i);
    return std::nullopt;
}

// How a search is scoped and how its terms are read.
struct BibleSearchOptions {
    std::optional<int> corpusId;   // 1 Old Testament (Hebrew, Aramaic), 2 New Testament (Greek)
    std::optional<int> startBookId;
    std::optional<int> startChapter;
    std::optional<int> startVerse;
    std::optional<int> endBookId;
    std::optional<int> endChapter;
    std::optional<int> endVerse;
    BibleSearchMatchMode matchMode = BibleSearchMatchMode::partial;
    BibleSearchPatternMode patternMode = BibleSearchPatternMode::wildcard;
    bool wordStart = false;   // carried to the server only
    bool wordEnd = false;     // carried to the server only
    bool distinctStrongs = false;   // Words mode: one result per Strong's family
    int limit = 100;

    // A bound counts only when book, chapter and verse are all given.
    bool hasStartBound() const;
    bool hasEndBound() const;
    // `limit` held to 1..100.
    int clampedLimit() const;
};

// One search request. `query` is exactly as typed; all three field selectors are always present
// and the engine reads the one of the mode.
struct SearchQuery {
    QString query;
    SearchMode mode = SearchMode::verses;
    LexiconSearchField lexiconField = LexiconSearchField::all;
    BibleSearchField bibleField = BibleSearchField::all;
    VerseSearchField verseField = VerseSearchField::all;
    BibleSearchOptions options;
};

// Book abbreviation, a blank, chapter ":" verse; numbers never padded.
QString searchReferenceText(const QString& bookAbbrev, int chapter, int verse);

// One word occurrence found by a Words-mode search.
struct BibleSearchResult {
    VerseWord word;
    QString bookAbbrev;

    QString referenceText() const;
    VerseReference reference() const;   // labelled with referenceText; no version, no word
};

// One verse found by a Verses-mode search; a lower score ranks first.
struct VerseSearchResult {
    int64_t verseId = 0;
    int corpusId = 0;
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString bookAbbrev;
    QString webText;
    QString kjvText;
    QString originalText;
    int score = 0;

    QString referenceText() const;
    VerseReference reference() const;

    // Integer keys verse_id, corpus_id, book_id, chapter, verse; text book_abbrev and book_name
    // (checked, not kept); web_text, kjv_text, original_text text or null (null reads as empty).
    // Anything else fails with RecordError.
    static VerseSearchResult fromMap(const sql::Row& row, int score);
};

// One page of a snapshot: only the list of the snapshot's mode is filled.
struct SearchPage {
    std::vector<BibleSearchResult> words;
    std::vector<VerseSearchResult> verses;
    std::vector<LexiconEntry> lexicon;
};

// The result set of one search, read a page at a time. Whoever asked for it owns it and disposes
// it; it can be handed back to the engine as the scope of a further search.
class SearchSnapshot {
public:
    static constexpr int kPageSize = 100;

    SearchSnapshot(SearchMode mode, QString query, int total, bool distinctStrongs);
    virtual ~SearchSnapshot();
    SearchSnapshot(const SearchSnapshot&) = delete;
    SearchSnapshot& operator=(const SearchSnapshot&) = delete;

    SearchMode mode() const { return m_mode; }
    const QString& query() const { return m_query; }   // as typed
    // Matched rows, or with distinctStrongs the number of distinct Strong's families.
    int total() const { return m_total; }
    bool distinctStrongs() const { return m_distinctStrongs; }

    // At most kPageSize rows from `offset`, in the snapshot's fixed order.
    virtual QCoro::Task<SearchPage> page(int offset = 0) = 0;
    // Releases the snapshot's storage; a second call does nothing.
    virtual QCoro::Task<> dispose() = 0;

private:
    SearchMode m_mode;
    QString m_query;
    int m_total;
    bool m_distinctStrongs;
};

// The three kinds of search failure; callers tell them apart by type.
// Query syntax, patterns, typed passage scopes, patterns that take too long.
class SearchFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};
// Results stale, closed or cancelled.
class SearchStateError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};
// An invalid page request.
class SearchArgumentError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The engine's own failure texts.
QString searchCancelledMessage();        // "Search cancelled"
QString searchTooLongMessage();          // a pattern or batch that ran out of time
QString regexTooLongQueryMessage();      // a regular expression over 120 characters

} // namespace zyv
