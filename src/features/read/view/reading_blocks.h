#pragma once

#include "models/verse_word.h"
#include "shared/widgets/content_action_target.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// One block the reading views draw: a corpus word, or a written variant of the word before it.
struct ReadingBlock {
    VerseWord word;
    std::optional<VerseWord> sourceWord;   // none for a variant block
    bool actionable = false;               // taps select the word and it carries a menu
    bool variant = false;                  // drawn muted
};

// One variant reading carried by a Greek word ("code:form - gloss").
struct ShortVariant {
    QString code;
    QString form;
    QString gloss;
    friend bool operator==(const ShortVariant&, const ShortVariant&) = default;
};

std::vector<ShortVariant> parseShortVariants(const VerseWord& word);
// The word's own block, then a block per written variant (Hebrew ketiv, Greek short variants).
std::vector<ReadingBlock> readingBlocksForWord(const VerseWord& word);
std::vector<ReadingBlock> readingBlocksForWords(const std::vector<VerseWord>& words);

// "Gen 1:1", or the numeric book id in place of a missing or blank abbreviation ("1 1:1").
QString wordReferenceLabel(const VerseWord& word, const std::optional<QString>& abbreviation);
// The chapter of the first block with a source word.
std::optional<int> chapterFromBlocks(const std::vector<ReadingBlock>& blocks);
// The source words of the blocks, in order.
std::vector<VerseWord> sourceWordsOfBlocks(const std::vector<ReadingBlock>& blocks);

// The words' original forms, trimmed, blanks left out, joined with single spaces.
QString qvlVerseText(const std::vector<VerseWord>& words);
// The words' English fragments that are not blank, each as stored, joined with single spaces.
QString englishTextOfWords(const std::vector<VerseWord>& words);
// "Gen 1:1" + " " + the original text; empty when there is no original text.
QString qvlVerseCopyText(const QString& abbreviation, int chapter, int verse, const std::vector<VerseWord>& words);
// "Gen 1:2" + " " + the English text; empty when there is no English text. Every verse carries
// its full reference, whatever its English fragments begin with.
QString webVerseCopyText(const QString& abbreviation, int chapter, int verse, const std::vector<VerseWord>& words);

// The content menu target of a verse: copy verse, reference, original text and WEB English, its
// link, discussion. None without a book id, chapter or verse to point at.
std::optional<ContentActionTarget> verseActionTargetForWords(const QString& abbreviation, int bookId, int chapter,
                                                             int verse, const std::vector<VerseWord>& words);

} // namespace zyv
