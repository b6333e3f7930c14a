#include "models/verse_word.h"

#include "models/corpus_row.h"

namespace zyv {

VerseWord VerseWord::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "verse_words";
    VerseWord w;
    w.wordId = requireInteger(row, r, "word_id");
    w.corpusId = static_cast<int>(requireInteger(row, r, "corpus_id"));
    w.bookId = static_cast<int>(requireInteger(row, r, "book_id"));
    w.chapter = static_cast<int>(requireInteger(row, r, "chapter"));
    w.verse = static_cast<int>(requireInteger(row, r, "verse"));
    w.wordNum = static_cast<int>(requireInteger(row, r, "word_num"));
    w.originalWord = requireText(row, r, "original_word");
    w.webFragment = optionalText(row, r, "web_fragment");
    w.ketiv = optionalText(row, r, "ketiv");
    w.transliteration = optionalText(row, r, "transliteration");
    w.ketivTransliteration = optionalText(row, r, "ketiv_transliteration");
    w.notes = optionalText(row, r, "notes");
    w.strongsKey = optionalText(row, r, "strongs_key");
    w.gloss = optionalText(row, r, "gloss");
    w.morphology = optionalText(row, r, "morphology");
    w.englishRef = optionalText(row, r, "english_ref");
    return w;
}

} // namespace zyv
