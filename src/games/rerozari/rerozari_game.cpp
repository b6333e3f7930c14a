/*
 * Builds crossword grids from Hebrew, Aramaic or Greek study words and plays them. A pool is
 * narrowed to a word bank of bare letters, a seeded search lays those words in the grid, and
 * fromEntries checks the result and turns it into cells. Cells are numbered row by row, and the
 * language decides whether an across word runs to lower or higher columns, so laying, checking and
 * playing must all use the same step. During play the puzzle is a value: selecting, placing a
 * letter and asking for a hint each return a new puzzle and leave the old one unchanged.
 */
#include "games/rerozari/rerozari_game.h"

#include "features/play/rounds/seeded_draw.h"

#include <QChar>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

// One maqaf at the end of a word is cut off; one inside a word stays and causes the whole text to
// be refused.
constexpr char32_t kMaqaf = 0x05BE;
constexpr char32_t kSofPasuq = 0x05C3;

// Column change from one letter to the next in an across word. The stored column is always that of
// the first letter, so for a right-to-left word it is the right end.
int acrossStep(BiblicalLanguage language)
{
    return language == BiblicalLanguage::greek ? 1 : -1;
}

bool isHebrewFamily(BiblicalLanguage language)
{
    return language == BiblicalLanguage::hebrew || language == BiblicalLanguage::aramaic;
}

// Accents, vowel points, meteg, rafe, the shin and sin dots, the upper and lower dots, qamats qatan.
bool isHebrewMark(char32_t c)
{
    // The code points skipped between these ranges are punctuation, not marks on a letter.
    // normalizeHebrewFamily handles maqaf and sof pasuq itself and refuses a word that holds one
    // of the others.
    return (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5
           || c == 0x05C7;
}

// The range includes the five final forms as letters of their own, so a final mem does not cross
// with an ordinary mem.
bool isHebrewLetter(char32_t c)
{
    return c >= 0x05D0 && c <= 0x05EA;
}

// U+03A2 is unassigned, hence the gap in the capitals. Case is kept and final sigma counts as its
// own letter, so such pairs do not match at a crossing.
bool isGreekLetter(char32_t c)
{
    return (c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03A9) || (c >= 0x03B1 && c <= 0x03C9);
}

// The first code point of the canonical decomposition, followed down to a base that no longer
// decomposes (ΐ → ϊ + tonos → ι + dialytika).
char32_t canonicalBase(char32_t c)
{
    // The bound guarantees an end; real decomposition chains are far shorter.
    for (int depth = 0; depth < 8; ++depth) {
        // Compatibility forms stop here too. The beta symbol U+03D0, for example, is returned as
        // it is and then dropped by isGreekLetter.
        if (QChar::decompositionTag(c) != QChar::Canonical)
            return c;
        const QList<uint> parts = QChar::decomposition(c).toUcs4();
        if (parts.isEmpty())
            return c;
        c = char32_t(parts.front());
    }
    return c;
}

// Reduces a Hebrew or Aramaic word to its bare consonants, or gives no value when something other
// than a letter remains.
std::optional<QString> normalizeHebrewFamily(const QString& text)
{
    QList<uint> kept;
    for (const uint c : text.trimmed().toUcs4())
        if (!isHebrewMark(c) && c != kSofPasuq)
            kept.push_back(c);
    // The second trim removes a space that stood before a dropped sof pasuq, which would otherwise
    // cause the word to be refused below.
    QString out = QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).trimmed();
    if (out.endsWith(QChar(kMaqaf)))
        out.chop(1);
    // A joined phrase never becomes an answer; nor does anything a cell's keyboard cannot offer
    // (a space, a grapheme joiner, punctuation).
    for (const uint c : out.toUcs4())
        if (!isHebrewLetter(c))
            return std::nullopt;
    // Text made only of marks arrives here as an empty string, not as no value, so callers must
    // still check the length.
    return out;
}

// Works on the base letter of each code point, so a precomposed accented alpha and an alpha
// followed by a combining accent both give a plain alpha. What has no Greek base letter is
// dropped, where the Hebrew path refuses the whole text.
QString stripGreekDiacritics(const QString& text)
{
    QList<uint> kept;
    for (const uint c : text.trimmed().toUcs4()) {
        const char32_t base = canonicalBase(c);
        if (isGreekLetter(base))
            kept.push_back(base);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

// One grid cell holds one code point, while QString::size() counts UTF-16 units.
int codePointCount(const QString& text)
{
    return int(text.toUcs4().size());
}

// The occupied cells of a grid under construction: each cell's letter and the directions that use it.
struct Occupancy {
    // Meaningful only where directions is not zero, which is why fits tests directions first.
    std::array<char32_t, RerozariPuzzle::kCells> letter{};
    std::array<uint8_t, RerozariPuzzle::kCells> directions{};   // bit 0 across, bit 1 down

    static uint8_t bit(RerozariDirection d) { return d == RerozariDirection::across ? 1 : 2; }

    // word and cells run in parallel, so word must be at least as long as cells. The bits are
    // combined, so a crossing of an across and a down word ends up as 3.
    void add(const std::vector<char32_t>& word, const std::vector<int>& cells, RerozariDirection d)
    {
        for (size_t i = 0; i < cells.size(); ++i) {
            const int c = cells[i];
            if (c < 0 || c >= RerozariPuzzle::kCells)
                continue;
            letter[size_t(c)] = word[i];
            directions[size_t(c)] |= bit(d);
        }
    }
};

// The cells of a word laid from (row, column); empty when any letter leaves its row or column.
bool cellsFor(int length, int row, int column, RerozariDirection direction, int step, std::array<int, 16>& out)
{
    // out has room for 16 letters, so callers check the length before calling.
    for (int i = 0; i < length; ++i) {
        const int r = direction == RerozariDirection::down ? row + i : row;
        const int c = direction == RerozariDirection::across ? column + step * i : column;
        // Cells before the failing one are already written, so out is usable only after a true
        // result.
        if (r < 0 || r >= RerozariPuzzle::kRows || c < 0 || c >= RerozariPuzzle::kColumns)
            return false;
        out[size_t(i)] = r * RerozariPuzzle::kColumns + c;
    }
    return true;
}

// Whether a word fits: crossings on equal letters of the other direction only, no new letter beside
// a foreign one, and at least one crossing once anything is placed.
bool fits(const Occupancy& grid, bool anyPlaced, const std::vector<char32_t>& word, int row, int column,
          RerozariDirection direction, int step, int* crossingsOut)
{
    const int length = int(word.size());
    if (length < 1 || length > 16)
        return false;
    std::array<int, 16> cells{};
    if (!cellsFor(length, row, column, direction, step, cells))
        return false;
    // A neighbour that is occupied and also lies under this word is one of its own crossings.
    // Without this test, the letters on either side of a crossing would be refused.
    const auto own = [&](int index) {
        for (int i = 0; i < length; ++i)
            if (cells[size_t(i)] == index)
                return true;
        return false;
    };
    int crossings = 0;
    for (int i = 0; i < length; ++i) {
        const size_t c = size_t(cells[size_t(i)]);
        if (grid.directions[c]) {
            // An occupied cell is usable only by a word in the other direction, so two words never
            // overlap along the same line.
            if (grid.letter[c] != word[size_t(i)] || (grid.directions[c] & Occupancy::bit(direction)))
                return false;
            // The neighbour test is skipped for a crossing, since the cells beside it normally
            // belong to the word being crossed.
            ++crossings;
            continue;
        }
        const int r = int(c) / RerozariPuzzle::kColumns;
        const int col = int(c) % RerozariPuzzle::kColumns;
        // A new letter touching another word would form a run of letters that is no entry and has
        // no clue.
        const std::array<std::pair<int, int>, 4> around{{{r - 1, col}, {r + 1, col}, {r, col - 1}, {r, col + 1}}};
        for (const auto& [nr, nc] : around) {
            if (nr < 0 || nr >= RerozariPuzzle::kRows || nc < 0 || nc >= RerozariPuzzle::kColumns)
                continue;
            const int n = nr * RerozariPuzzle::kColumns + nc;
            if (grid.directions[size_t(n)] && !own(n))
                return false;
        }
    }
    if (crossingsOut)
        *crossingsOut = crossings;
    // The first word may stand alone; each later one must cross something, which keeps the grid in
    // one connected piece.
    return !anyPlaced || crossings > 0;
}

std::vector<char32_t> codePoints(const QString& text)
{
    std::vector<char32_t> out;
    for (const uint c : text.toUcs4())
        out.push_back(char32_t(c));
    return out;
}

struct Placement {
    int row = 0;
    int column = 0;
    RerozariDirection direction = RerozariDirection::across;
};

} // namespace

QString toText(RerozariDirection direction)
{
    return direction == RerozariDirection::across ? QStringLiteral("RerozariDirection.across")
                                                  : QStringLiteral("RerozariDirection.down");
}

// Gives the cells in letter order, without checking bounds. Three letters across from row 0,
// column 4 give 4, 3, 2 in Hebrew and 4, 5, 6 in Greek.
std::vector<int> RerozariEntry::indexes(BiblicalLanguage language) const
{
    const int step = acrossStep(language);
    std::vector<int> out;
    const int length = codePointCount(answer);
    out.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        if (direction == RerozariDirection::down)
            out.push_back((row + i) * RerozariPuzzle::kColumns + column);
        else
            out.push_back(row * RerozariPuzzle::kColumns + column + step * i);
    }
    return out;
}

// Here no value clears the cell, unlike RerozariPuzzle::copyWith, where it means keep what is
// there.
RerozariCell RerozariCell::copyWith(std::optional<QString> newValue) const
{
    RerozariCell out = *this;
    out.value = std::move(newValue);
    return out;
}

// Solutions and keyboard letters are both split this way, so they can be compared directly as
// strings.
QStringList RerozariPuzzle::characters(const QString& text)
{
    QStringList out;
    for (const uint c : text.toUcs4()) {
        const char32_t point = char32_t(c);
        out << QString::fromUcs4(&point, 1);
    }
    return out;
}

std::optional<QString> RerozariPuzzle::normalizedAnswer(const QString& text, BiblicalLanguage language)
{
    if (isHebrewFamily(language))
        return normalizeHebrewFamily(text);
    if (language == BiblicalLanguage::greek)
        return stripGreekDiacritics(text);
    return std::nullopt;
}

// The key on the source word comes first; a blank one counts as missing and the item's id is
// searched instead.
std::optional<QString> RerozariPuzzle::strongsKeyForPoolItem(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey) {
        const QString key = item.sourceWord->strongsKey->trimmed();
        if (!key.isEmpty())
            return key;
    }
    // The pattern is not anchored, so the key may sit inside a longer id. It is returned as
    // spelled there: "word-g3056" gives "g3056", in lower case.
    static const QRegularExpression pattern(QStringLiteral("[HGA][0-9]{1,5}[A-Z]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(item.id.trimmed());
    if (match.hasMatch())
        return match.captured(0);
    return std::nullopt;
}

// Applies the length and clue conditions of wordBank to a single item, in the item's own language
// and without looking for duplicates.
bool RerozariPuzzle::isPlayableItem(const StudyScopePoolItem& item)
{
    const std::optional<QString> answer = normalizedAnswer(item.prompt.value_or(QString()), item.language);
    if (!answer)
        return false;
    const int length = codePointCount(answer->trimmed());
    return length >= kMinimumLength && length <= kMaximumLength && !item.answer.value_or(QString()).trimmed().isEmpty();
}

// Keeps the order of the pool's targets, which the seeded shuffle later depends on. Duplicates are
// judged after normalizing, so two words that differ only in vowel points count as one and the
// first one's clue is kept.
std::vector<RerozariWord> RerozariPuzzle::wordBank(const StudyScopePoolResult& pool, BiblicalLanguage language)
{
    std::vector<RerozariWord> bank;
    QSet<QString> seen;
    for (const StudyScopePoolItem& item : pool.targets()) {
        if (item.language != language)
            continue;
        const std::optional<QString> answer = normalizedAnswer(item.prompt.value_or(QString()), language);
        if (!answer || answer->trimmed().isEmpty())
            continue;
        const QString gloss = item.answer.value_or(QString());
        if (gloss.trimmed().isEmpty())
            continue;
        const int length = codePointCount(*answer);
        if (length < kMinimumLength || length > kMaximumLength || seen.contains(*answer))
            continue;
        seen.insert(*answer);
        bank.push_back({*answer, gloss, strongsKeyForPoolItem(item)});
    }
    return bank;
}

// Rebuilds the occupancy from the placed entries and applies the same rule as the generator. The
// placed entries are not checked against each other, and an answer already in the grid is refused
// wherever it would go.
bool RerozariPuzzle::canPlaceEntry(const RerozariEntry& candidate, const std::vector<RerozariEntry>& placed,
                                   BiblicalLanguage language)
{
    Occupancy grid;
    for (const RerozariEntry& entry : placed) {
        if (entry.answer == candidate.answer)
            return false;
        grid.add(codePoints(entry.answer), entry.indexes(language), entry.direction);
    }
    return fits(grid, !placed.empty(), codePoints(candidate.answer), candidate.row, candidate.column,
                candidate.direction, acrossStep(language), nullptr);
}

// Makes up to kMaxAttempts independent attempts and keeps the one with the most words, stopping
// early once kTargetEntries is reached. The same bank order, language and seed give the same
// puzzle, so adding, removing or moving a draw changes the puzzles of existing seeds.
RerozariPuzzle RerozariPuzzle::generated(const std::vector<RerozariWord>& bank, BiblicalLanguage language,
                                         int64_t seed, GenerationStats* stats)
{
    const QString bankId = QStringLiteral("rerozari-scope-") + toWireId(language);
    const int step = acrossStep(language);
    const QString seedText = QString::number(seed);
    std::vector<RerozariEntry> best;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (stats)
            stats->attempts = attempt + 1;
        // 64-bit wrapping arithmetic: the same seeds on every machine.
        SeededDraw draw(uint64_t(seed) + kAttemptSeedStep * uint64_t(attempt));
        // Each attempt shuffles a fresh copy, so its result depends on the seed and attempt number
        // and not on earlier attempts.
        std::vector<RerozariWord> shuffled = bank;
        draw.shuffle(shuffled);
        std::vector<RerozariEntry> placed;
        QSet<QString> used;
        Occupancy grid;
        bool progressed = true;
        // A word that found no place may fit once more letters are down, so the passes repeat
        // until one places nothing or the target is reached.
        while (progressed && int(placed.size()) < kTargetEntries) {
            progressed = false;
            for (const RerozariWord& word : shuffled) {
                if (int(placed.size()) >= kTargetEntries)
                    break;
                if (used.contains(word.answer))
                    continue;
                const std::vector<char32_t> letters = codePoints(word.answer);
                const int length = int(letters.size());
                std::vector<Placement> placements;
                for (int row = 0; row < kRows; ++row) {
                    if (step < 0) {
                        // A right-to-left word needs length - 1 columns to the left of its first
                        // letter, so a four-letter word starts at column 3 or higher.
                        for (int column = length - 1; column < kColumns; ++column)
                            placements.push_back({row, column, RerozariDirection::across});
                    } else {
                        for (int column = 0; column <= kColumns - length; ++column)
                            placements.push_back({row, column, RerozariDirection::across});
                    }
                }
                // A word longer than the grid is high gets no down placements, because the loop
                // does not run.
                for (int row = 0; row <= kRows - length; ++row)
                    for (int column = 0; column < kColumns; ++column)
                        placements.push_back({row, column, RerozariDirection::down});
                draw.shuffle(placements);
                std::vector<std::pair<Placement, int>> kept;
                for (const Placement& p : placements) {
                    int crossings = 0;
                    if (fits(grid, !placed.empty(), letters, p.row, p.column, p.direction, step, &crossings))
                        kept.push_back({p, crossings});
                }
                // This count is added to and not reset here, while attempts is overwritten, so
                // start with fresh stats for each call.
                if (stats)
                    stats->placementTests += int64_t(placements.size());
                if (kept.empty())
                    continue;
                // Stable, so that equal counts keep the shuffled order everywhere.
                std::stable_sort(kept.begin(), kept.end(),
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
                // Picks among the three placements with the most crossings, or fewer if fewer fit.
                // With counts 2, 1, 1, 1, 0 the choice is between the 2 and the first two 1s,
                // which keeps grids dense but varied.
                const Placement& chosen = kept[size_t(draw.below(std::min<uint64_t>(3, kept.size())))].first;
                RerozariEntry entry;
                // The number of words already placed makes the id unique within the puzzle. With
                // seed 42, the fourth word of the first attempt, across from row 5, column 2, has
                // an id ending in 42-0-3-a-5-2.
                entry.id = bankId + QLatin1Char('-') + seedText + QLatin1Char('-') + QString::number(attempt)
                           + QLatin1Char('-') + QString::number(placed.size())
                           + (chosen.direction == RerozariDirection::across ? QStringLiteral("-a-")
                                                                            : QStringLiteral("-d-"))
                           + QString::number(chosen.row) + QLatin1Char('-') + QString::number(chosen.column);
                entry.clue = word.clue;
                entry.answer = word.answer;
                entry.row = chosen.row;
                entry.column = chosen.column;
                entry.direction = chosen.direction;
                entry.strongsKey = word.strongsKey;
                // Must come before the move below, since indexes reads the entry's answer.
                grid.add(letters, entry.indexes(language), entry.direction);
                used.insert(word.answer);
                placed.push_back(std::move(entry));
                progressed = true;
            }
        }
        // Strictly more words are needed to replace the best, so the earliest attempt wins a tie.
        if (placed.size() > best.size())
            best = std::move(placed);
        if (int(best.size()) >= kTargetEntries)
            break;
    }
    if (int(best.size()) < kMinimumEntries)
        throw RerozariPuzzleBuildException(kCouldNotPlace);
    return fromEntries(std::move(best), bankId + QLatin1Char('-') + seedText, language);
}

RerozariPuzzle RerozariPuzzle::fromPool(const StudyScopePoolResult& pool, BiblicalLanguage language, int64_t seed)
{
    const std::vector<RerozariWord> bank = wordBank(pool, language);
    if (int(bank.size()) < kMinimumWords)
        throw RerozariPuzzleBuildException(kTooFewWords);
    RerozariPuzzle puzzle = generated(bank, language, seed);
    // Only words that reached the grid are reported, not the whole bank; entries without a key are
    // left out.
    QStringList keys;
    for (const RerozariEntry& entry : puzzle.entries())
        if (entry.strongsKey)
            keys << *entry.strongsKey;
    pool.requireScheduledTargets(keys);
    return puzzle;
}

RerozariPuzzle RerozariPuzzle::fromAvailableLanguages(const StudyScopePoolResult& pool, int64_t seed)
{
    // Languages are listed in order of first appearance, so the seeded shuffle starts from the
    // same order for the same pool.
    std::vector<BiblicalLanguage> languages;
    for (const StudyScopePoolItem& item : pool.items)
        if (std::find(languages.begin(), languages.end(), item.language) == languages.end())
            languages.push_back(item.language);
    SeededDraw draw{uint64_t(seed)};
    draw.shuffle(languages);
    for (const BiblicalLanguage language : languages) {
        // Only a failed build moves on to the next language; other exception types reach the
        // caller.
        try {
            return fromPool(pool, language, seed);
        } catch (const RerozariPuzzleBuildException&) {
            // The next language may have enough words.
        }
    }
    throw RerozariPuzzleBuildException(kNoLanguage);
}

// Refuses words that leave the grid, disagree at a crossing or share a cell in the same direction.
// It does not require words to be connected or kept apart, which fits does for generated grids.
RerozariPuzzle RerozariPuzzle::fromEntries(std::vector<RerozariEntry> entries, QString id, BiblicalLanguage language)
{
    std::array<std::optional<QString>, kCells> letters;
    std::array<QStringList, kCells> ids;
    std::array<uint8_t, kCells> directions{};
    const int step = acrossStep(language);
    for (const RerozariEntry& entry : entries) {
        const QStringList chars = characters(entry.answer);
        std::array<int, 16> cells{};
        // The size test must come first, because cellsFor writes into only 16 slots.
        if (chars.size() > 16 || !cellsFor(int(chars.size()), entry.row, entry.column, entry.direction, step, cells))
            throw RerozariPuzzleBuildException(kOutsideGrid);
        for (int i = 0; i < chars.size(); ++i) {
            const size_t c = size_t(cells[size_t(i)]);
            if (letters[c] && *letters[c] != chars[i])
                throw RerozariPuzzleBuildException(kCrossingMismatch);
            if (directions[c] & Occupancy::bit(entry.direction))
                throw RerozariPuzzleBuildException(kSameDirection);
            letters[c] = chars[i];
            // After the direction check above, a cell holds at most two ids: one across and one
            // down.
            ids[c] << entry.id;
            directions[c] |= Occupancy::bit(entry.direction);
        }
    }
    RerozariPuzzle puzzle;
    puzzle.m_id = std::move(id);
    puzzle.m_language = language;
    puzzle.m_cells.reserve(kCells);
    // Cells are stored in index order, which lets the other methods use a cell index directly as a
    // position in m_cells.
    for (int i = 0; i < kCells; ++i)
        puzzle.m_cells.push_back(RerozariCell{i, letters[size_t(i)], std::nullopt, ids[size_t(i)]});
    // Play starts on the first letter of the first entry; without entries there is neither a
    // selection nor a focus.
    if (!entries.empty()) {
        puzzle.m_selectedIndex = entries.front().indexes(language).front();
        puzzle.m_focusEntryId = entries.front().id;
    }
    puzzle.m_entries = std::move(entries);
    return puzzle;
}

// No value means keep the current one, so this cannot clear the focus or the selection.
RerozariPuzzle RerozariPuzzle::copyWith(std::optional<std::vector<RerozariCell>> cells,
                                        std::optional<QString> focusEntryId, std::optional<int> selectedIndex) const
{
    RerozariPuzzle out = *this;
    if (cells)
        out.m_cells = std::move(*cells);
    if (focusEntryId)
        out.m_focusEntryId = std::move(focusEntryId);
    if (selectedIndex)
        out.m_selectedIndex = selectedIndex;
    return out;
}

// The pointer refers into this puzzle's own entries, so it must not outlive the puzzle; null when
// no entry has the id.
const RerozariEntry* RerozariPuzzle::entryById(const QString& id) const
{
    for (const RerozariEntry& entry : m_entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

const RerozariEntry* RerozariPuzzle::focusEntry() const
{
    return m_focusEntryId ? entryById(*m_focusEntryId) : nullptr;
}

QSet<int> RerozariPuzzle::focusIndexes() const
{
    QSet<int> out;
    if (const RerozariEntry* entry = focusEntry())
        for (const int index : entry->indexes(m_language))
            out.insert(index);
    return out;
}

bool RerozariPuzzle::isSolved() const
{
    return std::all_of(m_cells.begin(), m_cells.end(), [](const RerozariCell& c) { return c.isSolved(); });
}

int RerozariPuzzle::openCellCount() const
{
    return int(std::count_if(m_cells.begin(), m_cells.end(), [](const RerozariCell& c) { return !c.isBlock(); }));
}

// Blocks must be left out first: a cell with neither value nor solution would otherwise compare as
// equal and be counted.
int RerozariPuzzle::solvedCellCount() const
{
    return int(std::count_if(m_cells.begin(), m_cells.end(),
                             [](const RerozariCell& c) { return !c.isBlock() && c.value == c.solution; }));
}

// The entry comes from the caller and need not belong to this puzzle, hence the bounds check.
bool RerozariPuzzle::isEntrySolved(const RerozariEntry& entry) const
{
    for (const int index : entry.indexes(m_language))
        if (index < 0 || index >= kCells || !m_cells[size_t(index)].isSolved())
            return false;
    return true;
}

// Offers the letters of the focused answer, filled up with other letters of the grid to at least
// eight where the grid has enough. A four-letter answer with one repeated letter has three
// distinct ones, so up to five are added.
QStringList RerozariPuzzle::keyboardLetters() const
{
    const RerozariEntry* focus = focusEntry();
    if (!focus)
        return {};
    const QStringList focusLetters = characters(focus->answer);
    QSet<QString> set(focusLetters.begin(), focusLetters.end());
    QSet<QString> otherSet;
    for (const RerozariCell& cell : m_cells)
        if (cell.solution && !set.contains(*cell.solution))
            otherSet.insert(*cell.solution);
    QStringList others(otherSet.begin(), otherSet.end());
    // The order of a QSet is not fixed, so sorting here makes the choice of extra letters
    // repeatable.
    std::sort(others.begin(), others.end());
    const qsizetype wanted = std::max<qsizetype>(8, focusLetters.size());
    for (const QString& letter : others) {
        if (set.size() >= wanted)
            break;
        set.insert(letter);
    }
    QStringList out(set.begin(), set.end());
    // Sorting also keeps the keys from showing the order of the letters in the answer.
    std::sort(out.begin(), out.end());
    return out;
}

// Only tests a letter and changes nothing; a cell outside the grid or without a solution gives
// false.
bool RerozariPuzzle::isCorrectLetter(int index, const QString& letter) const
{
    if (index < 0 || index >= kCells)
        return false;
    const RerozariCell& cell = m_cells[size_t(index)];
    return cell.solution && *cell.solution == letter;
}

RerozariPuzzle RerozariPuzzle::selectCell(int index) const
{
    if (index < 0 || index >= kCells || m_cells[size_t(index)].isBlock())
        return *this;
    const QStringList& ids = m_cells[size_t(index)].entryIds;
    QString next = ids.front();
    // When the focused word runs through the tapped cell, focus passes to the other word there.
    // With ids A and B, focus on A moves to B and the next tap returns to A. In a cell with one
    // word the focus stays.
    if (ids.size() > 1 && m_focusEntryId) {
        const qsizetype at = ids.indexOf(*m_focusEntryId);
        if (at >= 0)
            next = ids[(at + 1) % ids.size()];
    }
    return copyWith(std::nullopt, next, index);
}

// Stores the letter whether it is right or wrong, replacing what was there, and then moves the
// selection on. Without a selected open cell nothing changes.
RerozariPuzzle RerozariPuzzle::placeLetter(const QString& letter) const
{
    if (!m_selectedIndex || m_cells[size_t(*m_selectedIndex)].isBlock())
        return *this;
    std::vector<RerozariCell> cells = m_cells;
    cells[size_t(*m_selectedIndex)] = cells[size_t(*m_selectedIndex)].copyWith(letter);
    return copyWith(std::move(cells), std::nullopt, std::nullopt).advanceFocus();
}

// Looks for an unsolved cell after the selection in the focused word, then through all entries
// from the first. With word cells 4, 3, 2 and 3 selected, only 2 is tried before the wider search,
// which may come back to 4.
RerozariPuzzle RerozariPuzzle::advanceFocus() const
{
    if (const RerozariEntry* focus = focusEntry()) {
        const std::vector<int> indexes = focus->indexes(m_language);
        size_t from = 0;
        if (m_selectedIndex) {
            const auto at = std::find(indexes.begin(), indexes.end(), *m_selectedIndex);
            // If the selection is not in the focused word, from stays 0 and the whole word is
            // searched.
            if (at != indexes.end())
                from = size_t(at - indexes.begin()) + 1;
        }
        for (size_t i = from; i < indexes.size(); ++i)
            if (!m_cells[size_t(indexes[i])].isSolved())
                return copyWith(std::nullopt, std::nullopt, indexes[i]);
    }
    for (const RerozariEntry& entry : m_entries)
        for (const int index : entry.indexes(m_language))
            if (!m_cells[size_t(index)].isSolved())
                return copyWith(std::nullopt, entry.id, index);
    // Nothing is left to solve, so the selection stays where it is.
    return *this;
}

// Fills the first unsolved cell of the focused word, counted from its start and not from the
// selection. The selection goes to the filled cell and does not advance as it does after
// placeLetter.
RerozariPuzzle RerozariPuzzle::hint() const
{
    const RerozariEntry* focus = focusEntry();
    if (!focus)
        return *this;
    const std::vector<int> indexes = focus->indexes(m_language);
    std::optional<int> target;
    for (const int index : indexes)
        if (!m_cells[size_t(index)].isSolved()) {
            target = index;
            break;
        }
    // The focused word is already solved, so the hint falls back to the selected cell, or to the
    // word's first cell.
    if (!target)
        target = m_selectedIndex ? *m_selectedIndex : indexes.front();
    std::vector<RerozariCell> cells = m_cells;
    RerozariCell& cell = cells[size_t(*target)];
    // Writes the solution over whatever the cell held, including a wrong letter.
    cell = cell.copyWith(cell.solution);
    return copyWith(std::move(cells), std::nullopt, *target);
}

} // namespace zyv
