/*
 * Gives the search models their text names, reference labels, limits and row decoding. The name
 * functions turn an enumerator into its identifier through a table indexed by the enumerator's
 * value, and the header's fromName reads those same tables backwards, so both directions share one
 * spelling. Word and verse results build their labels through one common formatter, which keeps
 * the two modes alike.
 */
#include "models/search_types.h"

#include "platform/records/row_fields.h"
#include "platform/sqlite/database.h"

#include <algorithm>

namespace zyv {

namespace {

// The index must lie within the table, as nothing checks it here. Each table therefore has to list
// its names in enumerator order, starting at zero, and hold as many as enumValueCount reports,
// since fromName walks up to that count.
template <size_t N>
QString nameAt(const char* const (&names)[N], int index)
{
    return QLatin1String(names[static_cast<size_t>(index)]);
}

} // namespace

QString toName(SearchMode value)
{
    static const char* const names[] = {"verses", "words", "lexicon"};
    return nameAt(names, static_cast<int>(value));
}

QString toName(LexiconSearchField value)
{
    static const char* const names[] = {"all", "strongs", "lemma", "gloss", "morphology", "definition", "contains"};
    return nameAt(names, static_cast<int>(value));
}

QString toName(BibleSearchField value)
{
    static const char* const names[] = {"all", "strongs", "original", "translation", "morphology"};
    return nameAt(names, static_cast<int>(value));
}

QString toName(VerseSearchField value)
{
    static const char* const names[] = {"all", "english", "hebrew", "greek", "strongs"};
    return nameAt(names, static_cast<int>(value));
}

QString toName(BibleSearchMatchMode value)
{
    static const char* const names[] = {"partial", "wholeWord", "everyWord", "exact"};
    return nameAt(names, static_cast<int>(value));
}

QString toName(BibleSearchPatternMode value)
{
    static const char* const names[] = {"plain", "wildcard", "regex"};
    return nameAt(names, static_cast<int>(value));
}

bool BibleSearchOptions::hasStartBound() const
{
    // Tests whether the values are present, not what they are: a verse of 0 still counts as given,
    // while a book and chapter without a verse make no bound.
    return startBookId && startChapter && startVerse;
}

bool BibleSearchOptions::hasEndBound() const
{
    return endBookId && endChapter && endVerse;
}

int BibleSearchOptions::clampedLimit() const
{
    // A limit of 0 or -5 gives 1 and 250 gives 100; the stored limit stays unchanged.
    return std::clamp(limit, 1, 100);
}

QString searchReferenceText(const QString& bookAbbrev, int chapter, int verse)
{
    // "Gen", 1 and 3 give "Gen 1:3".
    return bookAbbrev + QLatin1Char(' ') + QString::number(chapter) + QLatin1Char(':') + QString::number(verse);
}

QString BibleSearchResult::referenceText() const
{
    return searchReferenceText(bookAbbrev, word.chapter, word.verse);
}

VerseReference BibleSearchResult::reference() const
{
    return VerseReference{word.bookId, word.chapter, word.verse, referenceText(), std::nullopt, std::nullopt};
}

QString VerseSearchResult::referenceText() const
{
    return searchReferenceText(bookAbbrev, chapter, verse);
}

VerseReference VerseSearchResult::reference() const
{
    return VerseReference{bookId, chapter, verse, referenceText(), std::nullopt, std::nullopt};
}

VerseSearchResult VerseSearchResult::fromMap(const sql::Row& row, int score)
{
    using namespace rowfields;
    constexpr const char* r = "verse search result";
    VerseSearchResult v;
    v.verseId = requireInteger(row, "verse_id", r);
    v.corpusId = static_cast<int>(requireInteger(row, "corpus_id", r));
    v.bookId = static_cast<int>(requireInteger(row, "book_id", r));
    v.chapter = static_cast<int>(requireInteger(row, "chapter", r));
    v.verse = static_cast<int>(requireInteger(row, "verse", r));
    v.bookAbbrev = requireText(row, "book_abbrev", r);
    (void)requireText(row, "book_name", r);
    // After this a null text and an empty one can no longer be told apart.
    v.webText = optionalText(row, "web_text", r).value_or(QString());
    v.kjvText = optionalText(row, "kjv_text", r).value_or(QString());
    v.originalText = optionalText(row, "original_text", r).value_or(QString());
    // The rank comes from the caller, not from the row.
    v.score = score;
    return v;
}

QString searchCancelledMessage()
{
    return QStringLiteral("Search cancelled");
}

QString searchTooLongMessage()
{
    return QStringLiteral("This search pattern took too long. Simplify it or narrow the search scope.");
}

QString regexTooLongQueryMessage()
{
    return QStringLiteral("Regex search is limited to 120 characters.");
}

SearchSnapshot::SearchSnapshot(SearchMode mode, QString query, int total, bool distinctStrongs)
    : m_mode(mode)
    , m_query(std::move(query))
    , m_total(total)
    , m_distinctStrongs(distinctStrongs)
{
}

// Does not call dispose(), which is a coroutine to be awaited by the owner beforehand.
SearchSnapshot::~SearchSnapshot() = default;

} // namespace zyv
