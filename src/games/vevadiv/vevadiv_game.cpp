/*
 * Turns the words of a passage into a fill-in puzzle and keeps the state of a round.
 * fromVerseWords() sorts and filters words into tokens, and fromPassage() shuffles the token
 * indices once and lets each round hide a longer prefix of that order. The round state then fills
 * the blanks in reading order, whatever order they were hidden in, and judges a tile by its text
 * rather than by the token it came from. A token's index is also its position in the passage's
 * vector, and later code subscripts with it.
 */
#include "games/vevadiv/vevadiv_game.h"

#include "models/book.h"
#include "models/verse_word.h"

#include <algorithm>
#include <tuple>

namespace zyv {

namespace {

const QString kTooFewWords = QStringLiteral("VEVADIV needs at least three words in the selected passage.");

// Skips the second half of each surrogate pair, so a character outside the basic plane counts
// once. Combining marks do count: a Hebrew letter with one vowel point gives 2.
int vevadivCodePoints(const QString& text)
{
    int count = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++count;
    return count;
}

// The blank count in the tile id grows with each round, so ids do not repeat within a puzzle:
// token 4 is "6:4" in a round of six blanks and "9:4" in a round of nine.
VevadivRound vevadivRoundFor(const VevadivPassage& passage, const std::vector<int>& indices, std::mt19937& random)
{
    VevadivRound round;
    round.blanks = indices;
    const QString prefix = QString::number(indices.size()) + QLatin1Char(':');
    round.tiles.reserve(indices.size());
    for (const int i : indices)
        round.tiles.push_back({prefix + QString::number(i), i, passage.tokens[size_t(i)].text});
    std::shuffle(round.tiles.begin(), round.tiles.end(), random);
    return round;
}

} // namespace

std::optional<BiblicalLanguage> textLanguageOf(VevadivDisplayLanguage language)
{
    switch (language) {
    case VevadivDisplayLanguage::hebrew:
        return BiblicalLanguage::hebrew;
    case VevadivDisplayLanguage::aramaic:
        return BiblicalLanguage::aramaic;
    case VevadivDisplayLanguage::greek:
        return BiblicalLanguage::greek;
    case VevadivDisplayLanguage::english:
        break;
    }
    return std::nullopt;
}

VevadivPassage VevadivPassage::fromVerseWords(const std::vector<Book>& books, VevadivDisplayLanguage displayLanguage,
                                              std::vector<VerseWord> words)
{
    if (words.size() < 3)
        throw VevadivBuildException(kTooFewWords);
    std::stable_sort(words.begin(), words.end(), [](const VerseWord& a, const VerseWord& b) {
        return std::tie(a.bookId, a.chapter, a.verse, a.wordNum) < std::tie(b.bookId, b.chapter, b.verse, b.wordNum);
    });
    const VerseWord& first = words.front();
    const VerseWord& last = words.back();
    // A book missing from the list is labelled by its number.
    QString abbrev = QString::number(first.bookId);
    for (const Book& book : books) {
        if (book.bookId == first.bookId) {
            abbrev = book.abbrev;
            break;
        }
    }

    VevadivPassage passage;
    passage.bookId = first.bookId;
    passage.chapter = first.chapter;
    passage.verse = first.verse;
    passage.displayLanguage = displayLanguage;
    const bool english = displayLanguage == VevadivDisplayLanguage::english;
    // English renders a run of words as one fragment repeated on each of them: within a verse a
    // fragment equal to the one kept before it is that run again, as the verse text joins them.
    QString previousFragment;
    std::tuple<int, int, int> previousVerse{-1, -1, -1};
    for (const VerseWord& word : words) {
        const std::tuple<int, int, int> verse{word.bookId, word.chapter, word.verse};
        // Forgetting the fragment at a verse boundary keeps the first fragment of the new verse
        // even when it equals the last one before it.
        if (verse != previousVerse) {
            previousVerse = verse;
            previousFragment.clear();
        }
        const QString text = (english ? word.webFragment.value_or(QString()) : word.originalWord).trimmed();
        // Skipped before previousFragment is touched, so an empty fragment between two equal ones
        // does not split their run.
        if (text.isEmpty())
            continue;
        if (english) {
            const QString folded = text.simplified();
            if (folded == previousFragment)
                continue;
            previousFragment = folded;
        }
        // Counts kept tokens only, so it can differ from the word's own number in the verse.
        const int index = int(passage.tokens.size());
        passage.tokens.push_back({index, text, std::max(3, vevadivCodePoints(text))});
    }
    // The first check counted words; blank and repeated ones have been dropped since, so the count
    // is checked again.
    if (passage.tokens.size() < 3)
        throw VevadivBuildException(QStringLiteral("VEVADIV could not find enough displayable words in this passage."));

    passage.label = abbrev + QLatin1Char(' ') + QString::number(first.chapter) + QLatin1Char(':')
                    + QString::number(first.verse);
    if (last.verse != first.verse)
        passage.label += QLatin1Char('-') + QString::number(last.verse);
    return passage;
}

bool VevadivRound::hides(int tokenIndex) const
{
    return std::find(blanks.begin(), blanks.end(), tokenIndex) != blanks.end();
}

VevadivPuzzle VevadivPuzzle::fromPassage(const VevadivPassage& passage, std::optional<uint32_t> seed)
{
    const int n = int(passage.tokens.size());
    if (n < 3)
        throw VevadivBuildException(kTooFewWords);
    // One engine serves the hiding order and the tile shuffles, so a given seed fixes the whole
    // puzzle.
    std::mt19937 random(seed ? *seed : std::random_device{}());
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), random);

    VevadivPuzzle puzzle;
    puzzle.passage = passage;
    // A fifth of the words, rounded up, is added per round. With 12 words the step is 3, giving
    // rounds of 3, 6 and 9 and a last one of 12; with 3 words it is 1, giving 1, 2 and 3. The loop
    // stops below n, so the full round is added exactly once.
    const int step = std::max(1, (n + 4) / 5);
    for (int b = step; b < n; b += step)
        puzzle.rounds.push_back(vevadivRoundFor(passage, std::vector<int>(order.begin(), order.begin() + b), random));
    puzzle.rounds.push_back(vevadivRoundFor(passage, order, random));
    return puzzle;
}

// m_tiles is copied from m_round, not from the moved-from parameter. This relies on m_round being
// declared first.
VevadivRoundState::VevadivRoundState(VevadivRound round) : m_round(std::move(round)), m_tiles(m_round.tiles)
{
    m_blankOrder = m_round.blanks;
    std::sort(m_blankOrder.begin(), m_blankOrder.end());
}

bool VevadivRoundState::isFilled(int tokenIndex) const
{
    return std::find(m_filled.begin(), m_filled.end(), tokenIndex) != m_filled.end();
}

std::optional<int> VevadivRoundState::nextBlankIndex() const
{
    for (const int index : m_blankOrder)
        if (!isFilled(index))
            return index;
    return std::nullopt;
}

// Equal words are interchangeable: if tokens 1 and 6 are the same word, the tile made for 6 may
// fill blank 1, and the tile made for 1 is then right for blank 6. Whether the tile is still in
// the bank is left to placeTile().
bool VevadivRoundState::isCorrectTile(const VevadivTile& tile) const
{
    const std::optional<int> next = nextBlankIndex();
    if (!next)
        return false;
    for (const VevadivTile& made : m_round.tiles)
        if (made.tokenIndex == *next)
            return made.text == tile.text;
    return false;
}

bool VevadivRoundState::placeTile(const VevadivTile& tile)
{
    // A tile already placed is no longer in the bank and fills nothing.
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const VevadivTile& t) { return t.id == tile.id; });
    if (it == m_tiles.end() || !isCorrectTile(tile))
        return false;
    // Records the blank that was filled, not the tile's own token index, which differs when a twin
    // was used. One blank and one tile go together, so the bank holds as many tiles as there are
    // open blanks.
    m_filled.push_back(*nextBlankIndex());
    m_tiles.erase(it);
    return true;
}

} // namespace zyv
