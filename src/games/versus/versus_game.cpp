/*
 * Builds rounds that show a verse reference with Hebrew numerals and offer two ordinary references
 * from the same book. fromPool turns the pool's words into shuffled candidates, asks only about
 * verses of target words, and takes the wrong answer from the other candidates of that book. The
 * reference type supplies the id, the answer label and the Hebrew prompt, the last by way of the
 * numeral formatter.
 */
#include "games/versus/versus_game.h"
#include "platform/records/text_presence.h"

#include "features/play/rounds/pool_book_words.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zyv {

namespace {

const QString kNoSameBook = QStringLiteral(
    "VERSUS needs at least two verse references from the same book. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VERSUS could not build rounds from this Study Scope.");

// The text is the pool item's answer, kept for rounds whose verse has no text in the given map.
struct Candidate {
    VerseWord word;
    VersusVerseRef reference;
    QString text;
};

} // namespace

// Takes the largest values first and appends a letter for each. 119 gives qof for 100, yod for 10
// and tet for 9; 415 gives tav for 400 and then the special pair for 15. Numbers below 1 have no
// letters and come out as digits.
QString HebrewReferenceFormatter::number(int n)
{
    if (n < 1)
        return QString::number(n);
    static constexpr std::array<std::pair<int, char16_t>, 3> kHundreds = {
        {{300, u'\u05E9'}, {200, u'\u05E8'}, {100, u'\u05E7'}}};
    static constexpr std::array<std::pair<int, char16_t>, 9> kTens = {
        {{90, u'\u05E6'}, {80, u'\u05E4'}, {70, u'\u05E2'}, {60, u'\u05E1'}, {50, u'\u05E0'}, {40, u'\u05DE'},
         {30, u'\u05DC'}, {20, u'\u05DB'}, {10, u'\u05D9'}}};
    static constexpr std::array<char16_t, 9> kUnits = {u'\u05D0', u'\u05D1', u'\u05D2', u'\u05D3', u'\u05D4',
                                                       u'\u05D5', u'\u05D6', u'\u05D7', u'\u05D8'};
    QString out;
    // Tav is the highest letter used and repeats: 900 becomes tav, tav, qof.
    while (n >= 400) {
        out += QChar(u'\u05EA');
        n -= 400;
    }
    // Needs no break: n is below 400 here, and after one match the rest is below 100.
    for (const auto& [value, letter] : kHundreds)
        if (n >= value) {
            out += QChar(letter);
            n -= value;
        }
    // Written as nine and six, nine and seven, never as spellings of the divine name.
    if (n == 15 || n == 16) {
        out += QChar(u'\u05D8');
        out += QChar(n == 15 ? u'\u05D5' : u'\u05D6');
        // Zero keeps the tens and units below from adding letters. This branch must stand before
        // them, or 15 would come out as ten and five.
        n = 0;
    }
    for (const auto& [value, letter] : kTens)
        if (n >= value) {
            out += QChar(letter);
            n -= value;
            break;
        }
    // What is left is 1 to 9, so the index stays within the nine units.
    if (n > 0)
        out += QChar(kUnits[size_t(n - 1)]);
    return out;
}

// The same form serves the excluded ids and the keys of the verse texts, so changing it breaks
// both lookups.
QString VersusVerseRef::id() const
{
    return QStringLiteral("%1:%2:%3").arg(bookId).arg(chapter).arg(verse);
}

QString VersusVerseRef::label() const
{
    return QStringLiteral("%1 %2:%3").arg(bookAbbrev).arg(chapter).arg(verse);
}

QString VersusVerseRef::hebrew() const
{
    return bookName + QLatin1Char(' ') + HebrewReferenceFormatter::number(chapter) + QLatin1Char(':')
        + HebrewReferenceFormatter::number(verse);
}

QString VersusRound::contentId() const
{
    return QStringLiteral("reference:") + id;
}

// The book is left out, so 3:16 in two different books is the same unit, while contentId keeps the
// two apart.
QString VersusRound::unitId() const
{
    return QStringLiteral("reference-numerals:%1:%2").arg(reference.chapter).arg(reference.verse);
}

std::optional<QString> VersusRound::lexicalKey() const
{
    if (!hasText(word.strongsKey))
        return std::nullopt;
    return word.strongsKey->trimmed();
}

RoundGamePolicy versusRoundPolicy()
{
    RoundGamePolicy policy;
    policy.capture = RoundGamePolicy::Capture::firstTry;
    policy.guard = RoundGamePolicy::Guard::pendingAnswer;
    policy.reveal = RoundGamePolicy::Reveal::never;
    policy.study = {18, 4, 30, std::chrono::milliseconds(250)};
    policy.play = {75, 25, 30, std::chrono::milliseconds(250)};
    policy.couldNotBuildText = kNoRounds;
    policy.activeLanguages = [](const std::vector<BiblicalLanguage>&, const std::vector<BiblicalLanguage>&) {
        return std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew};
    };
    return policy;
}

VersusRoundSet VersusRoundSet::fromPool(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                        const QSet<QString>& excludedIds, const QHash<QString, QString>& verseTextById,
                                        int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<Candidate> candidates;
    for (const PoolBookWord& found : poolBookWords(pool, books)) {
        const VerseWord& word = *found.word;
        const Book& book = *found.book;
        // A book without an original name shows its abbreviation in the Hebrew prompt.
        const QString name = hasText(book.nameOriginal) ? book.nameOriginal->trimmed() : book.abbrev;
        Candidate c{word, {word.bookId, word.chapter, word.verse, book.abbrev, name}, found.item->answer->trimmed()};
        // An excluded verse is lost as a wrong answer too, not only as a question.
        if (excludedIds.contains(c.reference.id()))
            continue;
        candidates.push_back(std::move(c));
    }
    std::shuffle(candidates.begin(), candidates.end(), draw);

    QHash<int, int> perBook;
    for (const Candidate& c : candidates)
        ++perBook[c.reference.bookId];
    if (std::none_of(perBook.cbegin(), perBook.cend(), [](int n) { return n >= 2; }))
        throw VersusRoundBuildException(kNoSameBook);

    // Candidates that are not targets are never asked, but they can still supply the wrong answer.
    QSet<int64_t> targetWords;
    for (const StudyScopePoolItem& item : pool.targets())
        if (item.sourceWord)
            targetWords.insert(item.sourceWord->wordId);

    VersusRoundSet set;
    QSet<QString> asked;
    for (const Candidate& candidate : candidates) {
        const QString id = candidate.reference.id();
        // Several words may come from one verse. The first target word in shuffled order makes the
        // round and the others are passed over.
        if (!targetWords.contains(candidate.word.wordId) || asked.contains(id))
            continue;
        // These point into the candidates, which must not change while the loop runs.
        std::vector<const VersusVerseRef*> others;
        for (const Candidate& other : candidates)
            if (other.reference.bookId == candidate.reference.bookId && other.reference.id() != id)
                others.push_back(&other.reference);
        std::shuffle(others.begin(), others.end(), draw);
        // The candidates of this book may all lie in this one verse, which leaves nothing to set
        // against it.
        if (others.empty())
            continue;
        VersusRound round;
        round.word = candidate.word;
        round.id = id;
        round.reference = candidate.reference;
        round.prompt = candidate.reference.hebrew();
        round.answer = candidate.reference.label();
        // Both labels begin with the same abbreviation, so only chapter and verse tell them apart;
        // the ids differ, so the labels do too.
        round.choices = {round.answer, others.front()->label()};
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        const QString english = verseTextById.value(id).trimmed();
        round.verseText = english.isEmpty() ? candidate.text : english;
        asked.insert(id);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }
    // A word without a Strong's key gives no key here, so its round cannot be matched to a target
    // by key.
    requireRoundsForTargets(set.rounds, VersusRoundBuildException(kNoRounds), pool, &VersusRound::lexicalKey);
    return set;
}

} // namespace zyv
