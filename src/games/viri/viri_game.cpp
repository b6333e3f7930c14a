/*
 * Turns a pool of words into listening questions with four written choices. fromPool narrows the
 * items in two steps: those with text fill a word table per language, and those that are also
 * wanted, not excluded and playable become answers. Answers and distractors are both read from the
 * tables, keyed by normalizedWrittenWord, so one word never appears twice among the choices in two
 * spellings. The shuffles share one generator, so a seeded one repeats the same rounds.
 */
#include "games/viri/viri_game.h"
#include "platform/records/text_presence.h"

#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

const QString kTooFewChoices =
    QStringLiteral("VIRI needs at least four audio-recognition choices. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VIRI could not build rounds from this Study Scope.");
constexpr int kChoices = 4;

// The written words of one language: normalised form → the first spelling met, in first-met order.
struct WordTable {
    std::vector<std::pair<QString, QString>> words;
    // Holds each word's position in `words`. Rounds walk the vector rather than this hash, whose
    // order is not fixed and would make seeded draws differ.
    QHash<QString, size_t> index;

    void add(const QString& normalized, const QString& display)
    {
        if (index.contains(normalized))
            return;
        index.insert(normalized, words.size());
        words.emplace_back(normalized, display);
    }
};

} // namespace

QString ViriRoundSet::normalizedWrittenWord(const QString& text)
{
    static const QRegularExpression marks(QStringLiteral("[\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out = text.trimmed();
    out.remove(marks);
    // Trimmed a second time because a mark can shield a blank: with a mark, a space and a word,
    // the first trim stops at the mark, and removing it leaves the space in front.
    out = out.trimmed();
    out.replace(blanks, QStringLiteral(" "));
    return out;
}

QString ViriRoundSet::audioKeyOf(const StudyScopePoolItem& item)
{
    if (item.sourceWord && item.sourceWord->strongsKey && !item.sourceWord->strongsKey->trimmed().isEmpty())
        return *item.sourceWord->strongsKey;
    return item.id;
}

ViriRoundSet ViriRoundSet::fromPool(const StudyScopePoolResult& result,
                                    const std::function<bool(const StudyScopePoolItem&)>& isAvailable,
                                    const QSet<QString>& excludedIds, int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    std::vector<const StudyScopePoolItem*> eligible;
    for (const auto& item : result.items)
        if (hasText(item.prompt) && hasText(item.answer))
            eligible.push_back(&item);

    std::vector<const StudyScopePoolItem*> candidates;
    for (const auto* item : eligible) {
        if (result.targetIds && !result.targetIds->contains(item->id))
            continue;
        // An empty `isAvailable` lets every item pass.
        if (excludedIds.contains(item->id) || (isAvailable && !isAvailable(*item)))
            continue;
        candidates.push_back(item);
    }
    std::shuffle(candidates.begin(), candidates.end(), draw);

    // Distractors come from every eligible word of the language, playable or not, excluded or not.
    std::array<WordTable, 3> tables;   // by language
    for (const auto* item : eligible)
        tables[size_t(item->language)].add(normalizedWrittenWord(*item->prompt), item->prompt->trimmed());
    // One language with four different words is enough to go on; candidates of a language with
    // fewer are skipped in the loop below.
    const bool anyFull = std::any_of(tables.cbegin(), tables.cend(),
                                     [](const WordTable& t) { return t.words.size() >= size_t(kChoices); });
    if (!anyFull)
        throw ViriRoundBuildException(kTooFewChoices);

    ViriRoundSet set;
    for (const auto* item : candidates) {
        const WordTable& table = tables[size_t(item->language)];
        if (table.words.size() < size_t(kChoices))
            continue;
        const QString normalized = normalizedWrittenWord(*item->prompt);
        ViriRound round;
        // Takes the table's spelling, not the prompt's own, because isCorrect compares strings
        // exactly. The lookup cannot miss: each candidate is also eligible, so its word was added
        // above.
        round.answer = table.words[table.index.value(normalized)].second;
        // Choices of the answer's word count first: a two-word name beside one-word choices gives
        // itself away. Others fill in only where the table has too few.
        const qsizetype words = normalized.count(QLatin1Char(' ')) + 1;
        QStringList alike;
        QStringList others;
        for (const auto& [word, display] : table.words)
            if (word != normalized)
                (word.count(QLatin1Char(' ')) + 1 == words ? alike : others) << display;
        std::shuffle(alike.begin(), alike.end(), draw);
        std::shuffle(others.begin(), others.end(), draw);
        // With one word alike and ten others, the answer gets that one and two of the others. The
        // table has at least four words, so three distractors are always there.
        alike += others;
        round.choices = QStringList{round.answer} + alike.mid(0, kChoices - 1);
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        round.id = item->id;
        round.gloss = item->answer->trimmed();
        round.language = item->language;
        round.strongKey = audioKeyOf(*item);
        round.reference = item->detail;
        round.sourceWord = item->sourceWord;
        set.rounds.push_back(std::move(round));
        // Tested after the round is added, which is why a count of 0 still yields one round.
        if (int(set.rounds.size()) >= count)
            break;
    }
    requireRoundsForTargets(set.rounds, ViriRoundBuildException(kNoRounds), result, &ViriRound::strongKey);
    return set;
}

} // namespace zyv
