#include "models/verse_word.h"

#include "platform/records/row_fields.h"

namespace zyv {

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
