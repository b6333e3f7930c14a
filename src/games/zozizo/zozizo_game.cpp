/*
 * Turns pool items and lexicon entries into pairs of texts, draws a board from them and works out
 * the grid that shows its cards largest. fromPool() joins both kinds of pairs, lets fromPairs()
 * choose and shuffle, and then checks the result against the pool's scheduled targets. Each chosen
 * pair becomes two cards sharing its id, and that shared id is what isMatchingPair() tests. A
 * board has at least three pairs; with fewer, building throws.
 */
#include "games/zozizo/zozizo_game.h"

#include "features/play/rounds/answer_similarity.h"
#include "features/play/rounds/lxx_equivalents.h"
#include "features/play/rounds/round_draw.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// A pair with both texts prepared once for the confusability checks.
struct Candidate {
    // Points into the caller's list of pairs, which must stay unchanged while candidates exist.
    const ZozizoPair* pair = nullptr;
    GameAnswerSimilarity::Text left;
    GameAnswerSimilarity::Text right;
};

// No board holds two words, or two answers, that the answer test takes for each other.
bool pairsAreConfusing(const Candidate& a, const Candidate& b)
{
    // Compares word with word and answer with answer; a word is not compared with another pair's
    // answer.
    return GameAnswerSimilarity::areConfusing(a.left, b.left, a.pair->leftLanguage, b.pair->leftLanguage)
        || GameAnswerSimilarity::areConfusing(a.right, b.right, a.pair->rightLanguage, b.pair->rightLanguage);
}

} // namespace

std::vector<ZozizoPair> ZozizoPuzzle::pairsFromPool(const StudyScopePoolResult& pool)
{
    std::vector<ZozizoPair> out;
    QSet<QString> seen;
    for (const StudyScopePoolItem& item : pool.targets()) {
        const QString key = (item.sourceWord && item.sourceWord->strongsKey ? *item.sourceWord->strongsKey : item.id)
                                .trimmed();
        const QString word = item.prompt.value_or(QString()).trimmed();
        const QString gloss = item.answer.value_or(QString()).trimmed();
        // Of several occurrences of one word the first complete one wins. An incomplete item is
        // skipped before its key is marked as seen, so a later one with the same key can still
        // supply the pair.
        if (key.isEmpty() || word.isEmpty() || gloss.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        ZozizoPair pair;
        pair.id = key;
        pair.kind = ZozizoPairKind::vocabulary;
        pair.leftText = word;
        pair.rightText = gloss;
        // The right side gets no language, so its card uses the interface font.
        pair.leftLanguage = item.language;
        out.push_back(std::move(pair));
    }
    return out;
}

std::vector<ZozizoPair> ZozizoPuzzle::lxxPairsFromEntries(const std::vector<LexiconEntry>& entries)
{
    std::vector<ZozizoPair> out;
    QSet<QString> seen;
    for (const LexiconEntry& entry : entries) {
        const QString lemma = entry.lemma.value_or(QString()).trimmed();
        const QString equivalent = firstLxxEquivalent(entry.lxx);
        // The prefix keeps these ids apart from the vocabulary keys, as both kinds end up in one
        // list.
        const QString id = QStringLiteral("lxx:") + entry.dstr;
        if (lemma.isEmpty() || equivalent.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ZozizoPair pair;
        pair.id = id;
        pair.kind = ZozizoPairKind::lxx;
        pair.leftText = lemma;
        pair.rightText = equivalent;
        // Each side in its own language, so that it is set in its own face and direction.
        pair.leftLanguage = lxxLemmaLanguage(entry);
        pair.rightLanguage = lxxEquivalentLanguage(entry);
        out.push_back(std::move(pair));
    }
    return out;
}

ZozizoPuzzle ZozizoPuzzle::fromPool(const StudyScopePoolResult& pool, const ZozizoPoolBuildOptions& options)
{
    std::vector<ZozizoPair> pairs = pairsFromPool(pool);
    for (ZozizoPair& pair : lxxPairsFromEntries(options.lxxEntries))
        pairs.push_back(std::move(pair));
    ZozizoPuzzle puzzle = fromPairs(pairs, options.excludedPairIds, options.pairCount, options.random);
    QStringList onBoard;
    for (const ZozizoPair& pair : puzzle.pairs)
        onBoard << pair.id;
    // Only after the draw is it known which pairs reached the board, so scheduled targets are
    // checked last.
    pool.requireScheduledTargets(onBoard);
    return puzzle;
}

ZozizoPuzzle ZozizoPuzzle::fromPairs(const std::vector<ZozizoPair>& pairs, const QSet<QString>& excludedPairIds,
                                     int pairCount, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    std::vector<const ZozizoPair*> candidates;
    for (const ZozizoPair& pair : pairs)
        if (!pair.leftText.trimmed().isEmpty() && !pair.rightText.trimmed().isEmpty()
            && !excludedPairIds.contains(pair.id))
            candidates.push_back(&pair);
    std::shuffle(candidates.begin(), candidates.end(), draw);
    // This test finds too few usable pairs at all; the second one below finds too few that can
    // share a board. Each has its own message.
    if (candidates.size() < 3)
        throw ZozizoPuzzleBuildException(kTooFewPairs);

    // Pairs are taken greedily in shuffled order and a choice is never undone, so the board may
    // end up smaller than pairCount. A pairCount below 3 always ends in the exception after the
    // loop.
    std::vector<Candidate> chosen;
    for (const ZozizoPair* pair : candidates) {
        if (int(chosen.size()) >= pairCount)
            break;
        Candidate candidate{pair, GameAnswerSimilarity::prepare(pair->leftText),
                            GameAnswerSimilarity::prepare(pair->rightText)};
        if (std::none_of(chosen.begin(), chosen.end(),
                         [&](const Candidate& c) { return pairsAreConfusing(c, candidate); }))
            chosen.push_back(std::move(candidate));
    }
    if (chosen.size() < 3)
        throw ZozizoPuzzleBuildException(kTooFewFairPairs);

    ZozizoPuzzle puzzle;
    for (const Candidate& c : chosen) {
        const ZozizoPair& pair = *c.pair;
        puzzle.pairs.push_back(pair);
        puzzle.cards.push_back({pair.id + QStringLiteral(":left"), pair.id, pair.leftText, pair.leftLanguage});
        puzzle.cards.push_back({pair.id + QStringLiteral(":right"), pair.id, pair.rightText, pair.rightLanguage});
    }
    // Continues with the generator that chose the pairs, so a given seed repeats both the choice
    // and the layout.
    std::shuffle(puzzle.cards.begin(), puzzle.cards.end(), draw);
    return puzzle;
}

const ZozizoPair* ZozizoPuzzle::pairById(const QString& id) const
{
    // The pointer leads into this puzzle's own list and lasts only as long as that list is
    // unchanged.
    const int index = pairIndex(id);
    return index < 0 ? nullptr : &pairs[size_t(index)];
}

int ZozizoPuzzle::pairIndex(const QString& id) const
{
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].id == id)
            return int(i);
    return -1;
}

bool isMatchingPair(const ZozizoCard& a, const ZozizoCard& b)
{
    // The id test keeps a card tapped twice from matching itself.
    return a.id != b.id && a.pairId == b.pairId;
}

ZozizoGridMetrics ZozizoGridMetrics::forSize(int cardCount, double height, double width)
{
    const int n = std::max(1, cardCount);
    ZozizoGridMetrics best;
    std::optional<double> bestScore;
    double bestW = 0;
    double bestH = 0;
    // Tries up to eight columns. For 12 cards in 600 by 400 with gaps of 10, four columns give
    // cards of 142.5 by 126.7, five give 112 by 126.7 and three 193.3 by 92.5. Four wins on its
    // shorter side, with an aspect ratio of about 1.125.
    for (int c = 1; c <= std::min(n, 8); ++c) {
        const int r = (n + c - 1) / c;
        const double w = (width - (c - 1) * kGap) / c;
        const double h = (height - (r - 1) * kGap) / r;
        if (w <= 0 || h <= 0)
            continue;
        // The longest shorter side first, the larger card next; a tie keeps fewer columns.
        const double score = std::min(w, h) * 1'000'000 + w * h;
        if (!bestScore || score > *bestScore) {
            bestScore = score;
            best.columns = c;
            bestW = w;
            bestH = h;
        }
    }
    if (!bestScore) {
        // Nothing fits: one column, its card as thin as the area makes it.
        bestW = width;
        bestH = (height - (n - 1) * kGap) / n;
    }
    // The fallback sizes can be zero or negative; raising both to at least 1 keeps the ratio
    // positive and the division defined.
    best.aspectRatio = std::max(1.0, bestW) / std::max(1.0, bestH);
    return best;
}

} // namespace zyv
