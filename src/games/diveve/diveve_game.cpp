/*
 * Turns the words of a study pool into playable verse rounds. diveveLegCandidates walks the pool's
 * source words, drops the ones playable rejects, builds each verse once through fromVerseWords and
 * anchors a copy to the word. fromVerseWords finds the accent on each word, ranks it and derives
 * the phrase it closes, and the distinct accent levels become the round's phases. Copies of a
 * round share one target list, which the queries by level and by id read.
 */
#include "games/diveve/diveve_game.h"

#include "features/play/services/study_scope_pool_result.h"

#include <algorithm>
#include <array>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kMaqaf(0x05BE);

// Per highest level (1 to 5) the accents allowed, the two-mark accent first, else registry order.
const std::vector<const DizoVizMark*>& detectionOrder(int highestLevel)
{
    // Built once, on the first call. Rows are cumulative: the row for level 3 holds the accents of
    // levels 1, 2 and 3.
    static const std::array<std::vector<const DizoVizMark*>, 5> orders = [] {
        std::array<std::vector<const DizoVizMark*>, 5> out;
        for (int level = 1; level <= 5; ++level) {
            auto& rows = out[size_t(level - 1)];
            for (const DizoVizMark& mark : dizoVizMarks())
                if (mark.level <= level)
                    rows.push_back(&mark);
            // Longer mark strings go first, so a word that carries both marks of a pair is not
            // taken for an accent that needs just one of them. The stable sort keeps registry
            // order among equals.
            std::stable_sort(rows.begin(), rows.end(), [](const DizoVizMark* a, const DizoVizMark* b) {
                return a->marks.size() > b->marks.size();
            });
        }
        return out;
    }();
    static const std::vector<const DizoVizMark*> none;
    if (highestLevel < 1)
        return none;
    // A level above 5 uses the last row: 7 gives min(7, 5) - 1 = 4.
    return orders[size_t(std::min(highestLevel, 5) - 1)];
}

// Looks for each code point on its own, so the marks may sit on different letters of the word and
// in any order.
bool containsEveryMark(const QString& text, const DizoVizMark& mark)
{
    for (const char32_t cp : dizoVizCodePoints(mark.marks))
        if (!text.contains(QString::fromUcs4(&cp, 1)))
            return false;
    return true;
}

} // namespace

DiveveRoundBuildException::DiveveRoundBuildException() : UserFacingError(kMessage) {}

std::optional<DizoVizMark> DiveveRound::markForWord(const QString& text, int highestLevel)
{
    for (const DizoVizMark* mark : detectionOrder(highestLevel))
        if (containsEveryMark(text, *mark))
            return *mark;
    return std::nullopt;
}

// The three accents named here share rank 2 whatever their level, so in phraseSpan each of them
// ends the phrase of another.
int DiveveRound::phraseRank(const DizoVizMark& mark)
{
    if (mark.id == u"zakef-katan"_s || mark.id == u"zakef-gadol"_s || mark.id == u"tifcha"_s)
        return 2;
    return mark.level;
}

// Example without maqafs: with ranks 3, none, 2, none, 3, the word at index 4 stops at the 2 and
// gets 3 to 4, while the word at index 2 passes over the weaker 3 and gets 0 to 2.
std::pair<int, int> DiveveRound::phraseSpan(const std::vector<std::optional<int>>& ranks,
                                            const std::vector<bool>& maqafs, int index, int rank)
{
    // A maqaf at the end of a word joins it to the next one.
    int groupStart = index;
    while (groupStart > 0 && maqafs[size_t(groupStart - 1)])
        --groupStart;
    if (rank >= 5)
        return {groupStart, index};   // a conjunctive covers only its maqaf group
    int start = 0;
    for (int i = index - 1; i >= 0; --i) {
        if (ranks[size_t(i)] && *ranks[size_t(i)] <= rank) {
            start = i + 1;
            break;
        }
    }
    // The earlier accent may stand on a word joined by maqaf to this one. Taking the smaller start
    // keeps the joined group whole.
    return {std::min(start, groupStart), index};
}

std::optional<DiveveRound> DiveveRound::fromVerseWords(std::vector<VerseWord> words,
                                                       const QHash<int, QString>& bookAbbreviations, int highestLevel)
{
    if (words.size() < 4)
        return std::nullopt;
    // Target indexes and the backward walk in phraseSpan both go by position, so the words must be
    // in verse order before anything is derived from them.
    std::stable_sort(words.begin(), words.end(),
                     [](const VerseWord& a, const VerseWord& b) { return a.wordNum < b.wordNum; });
    DiveveRound round;
    round.bookId = words.front().bookId;
    round.chapter = words.front().chapter;
    round.verse = words.front().verse;
    // verseKey reads the book, chapter and verse, so those are set first. The target ids below are
    // built from this unanchored key.
    round.key = round.verseKey();
    const QString abbreviation = bookAbbreviations.value(round.bookId).trimmed();
    round.reference = (abbreviation.isEmpty() ? QString::number(round.bookId) : abbreviation)
        + QStringLiteral(" %1:%2").arg(round.chapter).arg(round.verse);

    const size_t n = words.size();
    std::vector<std::optional<DizoVizMark>> marks(n);
    std::vector<std::optional<int>> ranks(n);
    std::vector<bool> maqafs(n);
    std::vector<int> levels;
    for (size_t j = 0; j < n; ++j) {
        marks[j] = markForWord(words[j].originalWord, highestLevel);
        maqafs[j] = words[j].originalWord.contains(kMaqaf);
        if (marks[j]) {
            ranks[j] = phraseRank(*marks[j]);
            if (std::find(levels.begin(), levels.end(), marks[j]->level) == levels.end())
                levels.push_back(marks[j]->level);
        }
    }
    // Without a level the round would have no phase to play.
    if (levels.empty())
        return std::nullopt;
    // Phases run in this order, from the lowest level up.
    std::sort(levels.begin(), levels.end());

    auto targets = std::make_shared<std::vector<DiveveWordTarget>>();
    targets->reserve(n);
    // A second pass, because phraseSpan reads the filled rank and maqaf lists.
    for (size_t j = 0; j < n; ++j) {
        DiveveWordTarget t;
        t.id = round.key + u':' + QString::number(words[j].wordNum);
        t.text = words[j].originalWord;
        t.index = int(j);
        t.mark = marks[j];
        if (marks[j]) {
            const auto [start, end] = phraseSpan(ranks, maqafs, int(j), *ranks[j]);
            t.phraseStart = start;
            t.phraseEnd = end;
        }
        targets->push_back(std::move(t));
    }
    round.m_targets = std::move(targets);
    round.m_levels = std::make_shared<const std::vector<int>>(std::move(levels));
    return round;
}

QStringList DiveveRound::expectedIdsForLevel(int level) const
{
    QStringList ids;
    for (const DiveveWordTarget& t : targets())
        if (t.answersLevel(level))
            ids << t.id;
    return ids;
}

std::chrono::milliseconds DiveveRound::phaseDurationForLevel(int level) const
{
    const qsizetype expected = std::max<qsizetype>(1, expectedIdsForLevel(level).size());
    // Three expected words give 2 * (6600 + 2800) = 18800 ms at level 1 and 2 * (6600 + 3800) =
    // 20800 ms at the other levels. With no expected word the time is that for one.
    return std::chrono::milliseconds(2 * (2200 * expected + (level == 1 ? 2800 : 3800)));
}

bool DiveveRound::isCompleteSelection(int level, const QSet<QString>& selected) const
{
    const QStringList expected = expectedIdsForLevel(level);
    // With equal sizes, finding each selected id among the expected ones is enough to show that
    // the two sets match.
    if (selected.size() != expected.size())
        return false;
    for (const QString& id : selected)
        if (!expected.contains(id))
            return false;
    return true;
}

// The copy keeps the same target list, so target ids still begin with the plain verse key. Only
// `key` changes, for example from "1:1:3" to "1:1:3:origin-812".
DiveveRound DiveveRound::withAnchor(const VerseWord& word) const
{
    DiveveRound copy = *this;
    copy.anchor = word;
    copy.key = verseKey() + QStringLiteral(":origin-") + QString::number(word.wordId);
    return copy;
}

QString DiveveRound::verseKey() const
{
    return QStringLiteral("%1:%2:%3").arg(bookId).arg(chapter).arg(verse);
}

std::optional<QString> DiveveRound::anchorTargetId() const
{
    if (!anchor)
        return std::nullopt;
    // Uses verseKey and not `key`, because an anchored key would match no target id.
    return verseKey() + u':' + QString::number(anchor->wordNum);
}

const DiveveWordTarget* DiveveRound::target(const QString& id) const
{
    for (const DiveveWordTarget& t : targets())
        if (t.id == id)
            return &t;
    return nullptr;
}

bool diveveIsEmetBook(const Book& book)
{
    const QString name = book.nameEn.trimmed().toLower();
    const QString abbreviation = book.abbrev.trimmed().toLower();
    static const QStringList names = {u"psalms"_s, u"proverbs"_s, u"job"_s};
    static const QStringList abbreviations = {u"psa"_s, u"ps"_s, u"pro"_s, u"prov"_s, u"job"_s};
    return names.contains(name) || abbreviations.contains(abbreviation);
}

namespace {

// The pool's target items' source words, in pool order.
std::vector<VerseWord> sourceWords(const StudyScopePoolResult& pool)
{
    std::vector<VerseWord> out;
    for (const StudyScopePoolItem& item : pool.items) {
        // A pool without target ids lets each item through.
        if (pool.targetIds && !pool.targetIds->contains(item.id))
            continue;
        if (item.sourceWord)
            out.push_back(*item.sourceWord);
    }
    return out;
}

bool playable(const VerseWord& word, const QSet<int>& excludedBooks)
{
    return word.corpusId == 1 && !excludedBooks.contains(word.bookId);
}

QSet<int> emetBooks(const std::vector<Book>& books)
{
    QSet<int> out;
    for (const Book& book : books)
        if (diveveIsEmetBook(book))
            out.insert(book.bookId);
    return out;
}

} // namespace

std::vector<VerseCoordinates> diveveLegVerses(const StudyScopePoolResult& pool, const std::vector<Book>& books)
{
    const QSet<int> excludedBooks = emetBooks(books);
    std::vector<VerseCoordinates> out;
    QSet<QString> seen;
    for (const VerseWord& word : sourceWords(pool)) {
        if (!playable(word, excludedBooks))
            continue;
        if (seen.contains(VerseWordsByReference::keyFor(word.bookId, word.chapter, word.verse)))
            continue;
        seen.insert(VerseWordsByReference::keyFor(word.bookId, word.chapter, word.verse));
        out.push_back({word.bookId, word.chapter, word.verse});
    }
    return out;
}

std::vector<DiveveRound> diveveLegCandidates(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                             const VerseWordsByReference& verses, int highestLevel,
                                             const QSet<QString>& skippedVerseKeys)
{
    QHash<int, QString> abbreviations;
    for (const Book& book : books)
        abbreviations.insert(book.bookId, book.abbrev);
    const QSet<int> excluded = emetBooks(books);
    // Each verse is built once however many pool words point into it.
    QHash<QString, std::optional<DiveveRound>> built;
    std::vector<DiveveRound> out;
    for (const VerseWord& word : sourceWords(pool)) {
        if (!playable(word, excluded))
            continue;
        const QString verseKey = VerseWordsByReference::keyFor(word.bookId, word.chapter, word.verse);
        auto it = built.find(verseKey);
        if (it == built.end()) {
            const std::vector<VerseWord>* words = verses.find(word.bookId, word.chapter, word.verse);
            // A verse that is absent or gives no round is stored as an empty result, so later pool
            // words from it do not try again.
            it = built.insert(verseKey, words ? DiveveRound::fromVerseWords(*words, abbreviations, highestLevel)
                                              : std::nullopt);
        }
        if (!*it || skippedVerseKeys.contains(verseKey))
            continue;
        // Two pool words of one verse give two rounds, with different anchors.
        out.push_back((*it)->withAnchor(word));
    }
    return out;
}

} // namespace zyv
