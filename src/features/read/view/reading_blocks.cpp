/*
 * Expands verse words into the blocks the reading views draw, and builds the labels, copy texts
 * and menu target of a verse. readingBlocksForWords asks readingBlocksForWord for a word's own
 * block and those of its variants; sourceWordsOfBlocks goes the other way and drops the variants
 * again. The text functions build on one another: one helper writes the reference, two collect the
 * original and English texts, and the copy and menu functions combine them. Nothing here keeps
 * state between calls.
 */
#include "features/read/view/reading_blocks.h"

#include "core/links/app_link.h"
#include "models/english_fragments.h"

#include <QStringList>

namespace zyv {

namespace {

bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// Copies the place of the word and leaves the other fields at their defaults, so a variant does
// not inherit the gloss, morphology or transliteration of the word it stands beside; the caller
// fills in the variant's own.
VerseWord variantWord(const VerseWord& word, int64_t id)
{
    VerseWord out;
    out.wordId = id;
    out.corpusId = word.corpusId;
    out.bookId = word.bookId;
    out.chapter = word.chapter;
    out.verse = word.verse;
    out.wordNum = word.wordNum;
    return out;
}

QString verseReferenceText(const QString& abbreviation, int chapter, int verse)
{
    // The abbreviation is joined on after the numbers are filled in, so a percent sign in it
    // cannot be taken for a placeholder.
    return abbreviation + QStringLiteral(" %1:%2").arg(chapter).arg(verse);
}

} // namespace

// Reads entries split by semicolons. "A: b - c; x" gives one variant with code A, form b and gloss
// c; "x" has no colon and is skipped without affecting its neighbours.
std::vector<ShortVariant> parseShortVariants(const VerseWord& word)
{
    std::vector<ShortVariant> out;
    if (blank(word.ketivTransliteration))
        return out;
    const auto parts = word.ketivTransliteration->trimmed().split(QLatin1Char(';'));
    for (const auto& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const auto c = part.indexOf(QLatin1Char(':'));
        // Covers both a missing colon (-1) and an empty code (0).
        if (c <= 0)
            continue;
        // The search starts at the colon, so a dash in the code does not end the form, and the
        // first match wins, so a gloss may contain " - " itself.
        const auto d = part.indexOf(QStringLiteral(" - "), c);
        if (d < 0)
            continue;
        ShortVariant v{part.left(c).trimmed(), part.mid(c + 1, d - c - 1).trimmed(), part.mid(d + 3).trimmed()};
        if (!v.code.isEmpty() && !v.form.isEmpty() && !v.gloss.isEmpty())
            out.push_back(std::move(v));
    }
    return out;
}

std::vector<ReadingBlock> readingBlocksForWord(const VerseWord& word)
{
    std::vector<ReadingBlock> out;
    out.push_back(ReadingBlock{word, word, true, false});
    if (word.corpusId == 1) {
        const QString ketiv = word.ketiv.value_or(QString()).trimmed();
        // Both sides are trimmed, so a ketiv that differs just in outer spaces adds no block.
        if (!ketiv.isEmpty() && ketiv != word.originalWord.trimmed()) {
            // Negating keeps the variant apart from its word: word 120 gets variant id -120.
            VerseWord v = variantWord(word, -word.wordId);
            v.originalWord = ketiv;
            if (!blank(word.ketivTransliteration))
                v.transliteration = word.ketivTransliteration;
            out.push_back(ReadingBlock{std::move(v), std::nullopt, false, true});
        }
    } else if (word.corpusId == 2) {
        // For corpus 2 the ketivTransliteration field holds the list of variants, not a
        // transliteration as in corpus 1.
        const auto variants = parseShortVariants(word);
        for (size_t i = 0; i < variants.size(); ++i) {
            // Leaves room for ten variant ids per word: word 12 yields -121, -122 and so on to
            // -130, and word 13 starts at -131.
            VerseWord v = variantWord(word, word.wordId * -10 - static_cast<int64_t>(i) - 1);
            v.originalWord = QLatin1Char('[') + variants[i].form + QLatin1Char(']');
            v.gloss = variants[i].gloss;
            v.morphology = variants[i].code;
            out.push_back(ReadingBlock{std::move(v), std::nullopt, false, true});
        }
    }
    return out;
}

std::vector<ReadingBlock> readingBlocksForWords(const std::vector<VerseWord>& words)
{
    std::vector<ReadingBlock> out;
    out.reserve(words.size());
    for (const auto& w : words) {
        auto blocks = readingBlocksForWord(w);
        out.insert(out.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    }
    return out;
}

QString wordReferenceLabel(const VerseWord& word, const std::optional<QString>& abbreviation)
{
    const QString abbr = abbreviation.value_or(QString()).trimmed();
    return verseReferenceText(abbr.isEmpty() ? QString::number(word.bookId) : abbr, word.chapter, word.verse);
}

std::optional<int> chapterFromBlocks(const std::vector<ReadingBlock>& blocks)
{
    for (const auto& block : blocks)
        if (block.sourceWord)
            return block.sourceWord->chapter;
    return std::nullopt;
}

std::vector<VerseWord> sourceWordsOfBlocks(const std::vector<ReadingBlock>& blocks)
{
    std::vector<VerseWord> out;
    out.reserve(blocks.size());
    for (const auto& block : blocks)
        if (block.sourceWord)
            out.push_back(*block.sourceWord);
    return out;
}

QString qvlVerseText(const std::vector<VerseWord>& words)
{
    QStringList parts;
    for (const auto& w : words)
        if (const QString t = w.originalWord.trimmed(); !t.isEmpty())
            parts << t;
    return parts.join(QLatin1Char(' '));
}

QString englishTextOfWords(const std::vector<VerseWord>& words)
{
    return joinedWebFragments(words);
}

QString qvlVerseCopyText(const QString& abbreviation, int chapter, int verse, const std::vector<VerseWord>& words)
{
    const QString text = qvlVerseText(words).trimmed();
    return text.isEmpty() ? QString() : verseReferenceText(abbreviation, chapter, verse) + QLatin1Char(' ') + text;
}

QString webVerseCopyText(const QString& abbreviation, int chapter, int verse, const std::vector<VerseWord>& words)
{
    const QString text = englishTextOfWords(words).trimmed();
    return text.isEmpty() ? QString() : verseReferenceText(abbreviation, chapter, verse) + QLatin1Char(' ') + text;
}

std::optional<ContentActionTarget> verseActionTargetForWords(const QString& abbreviation, int bookId, int chapter,
                                                             int verse, const std::vector<VerseWord>& words)
{
    if (bookId <= 0 || chapter <= 0 || verse <= 0)
        return std::nullopt;
    const QString reference = verseReferenceText(abbreviation, chapter, verse);
    const QString original = qvlVerseText(words);
    const QString english = englishTextOfWords(words);
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::verse;
    target.label = reference;
    target.copyText = original.isEmpty() ? reference : reference + QLatin1Char(' ') + original;
    target.appLink = buildVerseAppLink(abbreviation, chapter, verse);
    target.verseReference = VerseReference{bookId, chapter, verse, reference, std::nullopt, std::nullopt};
    target.allowDiscussion = true;
    target.suggestionType = SuggestionType::addLink;
    target.copyOptions.push_back({QStringLiteral("Copy reference"), reference, {}});
    // Blank texts get no entry, so the menu offers no copy that would yield nothing. The original
    // is copied bare, while the English carries its reference.
    if (!original.trimmed().isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy Hebrew/Greek"), original, {}});
    if (!english.trimmed().isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy WEB English"), reference + QLatin1Char(' ') + english, {}});
    return target;
}

} // namespace zyv
