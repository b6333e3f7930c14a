/*
 * Turns rows of verse_words into VerseWord records by two routes that fill the same sixteen
 * fields. For a statement read in place, VerseWordColumns::of looks the positions up once and
 * fromStatement then reads each row by them; fromMap reads a Row by column name instead. The first
 * route holds together only while kColumns, the size of VerseWordColumns::at and the index numbers
 * in fromStatement agree, so a new column has to be added to all three and to fromMap.
 */
#include "models/verse_word.h"

#include "platform/records/row_fields.h"

namespace zyv {

namespace {

// In the order of VerseWordColumns::at.
constexpr const char* kColumns[] = {
    "word_id", "corpus_id", "book_id", "chapter", "verse", "word_num", "original_word", "web_fragment", "ketiv",
    "transliteration", "ketiv_transliteration", "notes", "strongs_key", "gloss", "morphology", "english_ref"};
// Only the counts are compared: two names swapped in kColumns would still compile and land in each
// other's fields.
static_assert(std::size(kColumns) == std::tuple_size_v<decltype(VerseWordColumns::at)>);

} // namespace

VerseWordColumns VerseWordColumns::of(const sql::Statement& stmt)
{
    VerseWordColumns out;
    // The slot number ties the steps together: slot 7 receives the position of web_fragment, which
    // text(7) reads later.
    for (size_t i = 0; i < out.at.size(); ++i)
        out.at[i] = stmt.columnIndex(QLatin1String(kColumns[i]));
    return out;
}

// The columns must have been found on this same statement, as another select list may hold them in
// another order.
VerseWord VerseWord::fromStatement(const sql::Statement& stmt, const VerseWordColumns& columns)
{
    using namespace rowfields;
    constexpr const char* r = "verse_words";
    const auto& at = columns.at;
    // One index picks both position and name, so integer(3) reads at[3] under the name chapter.
    const auto integer = [&](size_t i) { return requireInteger(stmt, at[i], kColumns[i], r); };
    const auto text = [&](size_t i) { return optionalText(stmt, at[i], kColumns[i], r); };
    VerseWord w;
    w.wordId = integer(0);
    w.corpusId = static_cast<int>(integer(1));
    w.bookId = static_cast<int>(integer(2));
    w.chapter = static_cast<int>(integer(3));
    w.verse = static_cast<int>(integer(4));
    w.wordNum = static_cast<int>(integer(5));
    // The one text column that is required; slots 7 to 15 are read as optional.
    w.originalWord = requireText(stmt, at[6], kColumns[6], r);
    w.webFragment = text(7);
    w.ketiv = text(8);
    w.transliteration = text(9);
    w.ketivTransliteration = text(10);
    w.notes = text(11);
    w.strongsKey = text(12);
    w.gloss = text(13);
    w.morphology = text(14);
    w.englishRef = text(15);
    return w;
}

VerseWord VerseWord::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "verse_words";
    VerseWord w;
    w.wordId = requireInteger(row, "word_id", r);
    w.corpusId = static_cast<int>(requireInteger(row, "corpus_id", r));
    w.bookId = static_cast<int>(requireInteger(row, "book_id", r));
    w.chapter = static_cast<int>(requireInteger(row, "chapter", r));
    w.verse = static_cast<int>(requireInteger(row, "verse", r));
    w.wordNum = static_cast<int>(requireInteger(row, "word_num", r));
    w.originalWord = requireText(row, "original_word", r);
    w.webFragment = optionalText(row, "web_fragment", r);
    w.ketiv = optionalText(row, "ketiv", r);
    w.transliteration = optionalText(row, "transliteration", r);
    w.ketivTransliteration = optionalText(row, "ketiv_transliteration", r);
    w.notes = optionalText(row, "notes", r);
    w.strongsKey = optionalText(row, "strongs_key", r);
    w.gloss = optionalText(row, "gloss", r);
    w.morphology = optionalText(row, "morphology", r);
    w.englishRef = optionalText(row, "english_ref", r);
    return w;
}

} // namespace zyv
