#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Row;
class Statement;
}

// Where a statement's result holds each column a VerseWord reads (-1: not there), found once per
// statement so that its rows are read by position.
struct VerseWordColumns {
    static VerseWordColumns of(const sql::Statement& stmt);
    std::array<int, 16> at{};
};

// One word of the Hebrew, Aramaic or Greek text (a row of `verse_words`).
struct VerseWord {
    int64_t wordId = 0;
    int corpusId = 0;
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    int wordNum = 0;   // position of the word in its verse
    QString originalWord;
    std::optional<QString> webFragment;   // this word's piece of the English verse text
    std::optional<QString> ketiv;         // the written form where it differs from the read one
    std::optional<QString> transliteration;
    std::optional<QString> ketivTransliteration;
    std::optional<QString> notes;
    std::optional<QString> strongsKey;
    std::optional<QString> gloss;
    std::optional<QString> morphology;
    std::optional<QString> englishRef;    // the word's verse in English numbering ("3:5", "05")

    static VerseWord fromMap(const sql::Row& row);
    // The same record from the current row of a statement read in place.
    static VerseWord fromStatement(const sql::Statement& stmt, const VerseWordColumns& columns);
};

// A verse address: corpus book, chapter and verse, with its display label.
struct VerseReference {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString label;
    std::optional<QString> versionId;   // the text version a link asked for
    std::optional<int64_t> wordId;      // a word to select when the verse opens
};

// Opens the reader at one word.
struct BibleWordReference {
    int64_t wordId = 0;
    std::optional<QString> versionId;
};

// The words of one verse within a chapter load, in word order.
struct ChapterVerseWords {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    std::vector<VerseWord> words;
};

} // namespace zyv
