/*
 * Builds a puzzle from study material and answers questions about it. Pool items and lexicon
 * entries become pairs; fromPairs shuffles them, picks a set whose texts cannot be confused,
 * repeats that set up to the wanted count, and gives each prompt and answer its own rising slot.
 * What was left out and why goes into the scoring pool beside the layout. A finished puzzle keeps
 * both in a shared constant body, so copies are cheap and do not change.
 */
#include "games/bua_bua/bua_bua_game.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/rounds/answer_similarity.h"
#include "features/play/rounds/lxx_equivalents.h"
#include "features/play/rounds/round_draw.h"

#include <QHash>

#include <algorithm>
#include <set>

namespace zyv {

namespace {

// The copy number starts at 1. The pair pointer leads into the caller's list, so entries must not
// outlive fromPairs.
struct ScheduleEntry {
    int copy = 1;
    const BuaBuaPair* pair = nullptr;
};

// A pair with its two texts prepared once for the confusability checks.
struct Candidate {
    const BuaBuaPair* pair = nullptr;
    GameAnswerSimilarity::Text prompt;
    GameAnswerSimilarity::Text answer;
};

// One confusing side is enough: two different prompts with near-identical answers would still
// leave the player two plausible matches.
bool pairsAreConfusing(const Candidate& a, const Candidate& b)
{
    return GameAnswerSimilarity::areConfusing(a.prompt, b.prompt, a.pair->promptLanguage, b.pair->promptLanguage)
        || GameAnswerSimilarity::areConfusing(a.answer, b.answer, a.pair->answerLanguage, b.pair->answerLanguage);
}

// Both ends are included, so 0 and 3 give four possible values.
int drawInt(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Slots are handed out once; the lowest free one at or after a place.
class SlotBoard {
public:
    // With slots 0, 1 and 4 taken, a search from 0 gives 2 and one from 4 gives 5. A negative
    // start counts as 0.
    int lowestFreeFrom(int from) const
    {
        int slot = std::max(0, from);
        while (m_taken.count(slot))
            ++slot;
        return slot;
    }
    void take(int slot) { m_taken.insert(slot); }

private:
    std::set<int> m_taken;
};

} // namespace

QString toText(BuaBuaBubbleSide side)
{
    return side == BuaBuaBubbleSide::prompt ? QStringLiteral("BuaBuaBubbleSide.prompt")
                                            : QStringLiteral("BuaBuaBubbleSide.answer");
}

QString BuaBuaPuzzle::firstEquivalent(const std::optional<QString>& lxx)
{
    return firstLxxEquivalent(lxx);
}

// Turns entries into pairs of a lemma and its first equivalent. The id prefix keeps them apart
// from pool items with the same key.
std::vector<BuaBuaPair> BuaBuaPuzzle::lxxPairsFromEntries(const std::vector<LexiconEntry>& entries)
{
    std::vector<BuaBuaPair> out;
    QSet<QString> ids;
    for (const LexiconEntry& entry : entries) {
        const QString prompt = entry.lemma.value_or(QString()).trimmed();
        const QString answer = firstEquivalent(entry.lxx);
        // Checked before the id is claimed, so an unusable entry does not block a later usable one
        // with the same id.
        if (prompt.isEmpty() || answer.isEmpty())
            continue;
        const QString id = QStringLiteral("lxx:") + entry.dstr;
        if (ids.contains(id))
            continue;
        ids.insert(id);
        BuaBuaPair pair;
        pair.id = id;
        pair.prompt = prompt;
        pair.answer = answer;
        // The corpus lists Greek equivalents under Hebrew and Aramaic entries: each side is
        // labelled (and drawn) in its own language.
        pair.promptLanguage = lxxLemmaLanguage(entry);
        pair.answerLanguage = lxxEquivalentLanguage(entry);
        pair.source = QStringLiteral("lxx");
        out.push_back(std::move(pair));
    }
    return out;
}

// Pool targets come first and lexicon pairs after them, but fromPairs shuffles the whole list, so
// neither source has precedence.
BuaBuaPuzzle BuaBuaPuzzle::fromPool(const StudyScopePoolResult& pool, const BuaBuaPoolBuildOptions& options)
{
    std::vector<BuaBuaPair> pairs;
    QStringList duplicates;
    QSet<QString> used;
    for (const StudyScopePoolItem& item : pool.targets()) {
        // Items that share a source word's key count as one, whatever their own ids are; without
        // such a key the item's id is used.
        const QString key = item.sourceWord && item.sourceWord->strongsKey ? item.sourceWord->strongsKey->trimmed()
                                                                          : item.id.trimmed();
        const QString prompt = item.prompt.value_or(QString()).trimmed();
        const QString answer = item.answer.value_or(QString()).trimmed();
        if (key.isEmpty() || prompt.isEmpty() || answer.isEmpty())
            continue;
        // The first usable item wins. Later ones are noted in duplicates, which ends up in the
        // scoring pool.
        if (used.contains(key)) {
            duplicates << key;
            continue;
        }
        used.insert(key);
        BuaBuaPair pair;
        pair.id = key;
        pair.prompt = prompt;
        pair.answer = answer;
        pair.promptLanguage = item.language;
        pair.reference = item.detail;
        pair.sourceWord = item.sourceWord;
        pair.source = !item.sourceWord && item.type == StudyScopePoolType::vocabularyStrong
                          ? QStringLiteral("lexical_pool")
                          : QStringLiteral("context_or_word_fallback");
        pairs.push_back(std::move(pair));
    }
    for (BuaBuaPair& pair : lxxPairsFromEntries(options.lxxEntries))
        pairs.push_back(std::move(pair));

    BuaBuaPuzzle puzzle = fromPairs(pairs, options.excludedPairIds, options.pairCount, duplicates,
                                    options.sourceSelectionPayload, options.random);
    // Holds one id per scheduled copy, so a pair used twice is listed twice.
    QStringList scheduled;
    for (const BuaBuaPair& pair : puzzle.pairs())
        scheduled << pair.id;
    pool.requireScheduledTargets(scheduled);
    return puzzle;
}

// Throws when fewer than three pairs are eligible, or fewer than three remain after the
// confusability check. A pairCount below 3 throws as well, since the selection stops at that
// number.
BuaBuaPuzzle BuaBuaPuzzle::fromPairs(const std::vector<BuaBuaPair>& pairs, const QSet<QString>& excludedPairIds,
                                     int pairCount, const QStringList& duplicateSourceIds,
                                     const std::optional<QString>& sourceSelectionPayload, std::mt19937* random)
{
    std::mt19937 own;
    // All the random steps below use this one generator in turn. Adding, removing or reordering a
    // draw changes the puzzle that a given seed produces.
    std::mt19937& draw = roundDraw(random, own);

    // Pointers into the caller's list, valid during this call; the pairs that are used get copied
    // into the layout.
    std::vector<const BuaBuaPair*> eligible;
    for (const BuaBuaPair& pair : pairs) {
        if (!pair.prompt.trimmed().isEmpty() && !pair.answer.trimmed().isEmpty() && !excludedPairIds.contains(pair.id))
            eligible.push_back(&pair);
    }
    std::shuffle(eligible.begin(), eligible.end(), draw);
    if (eligible.size() < 3)
        throw BuaBuaPuzzleBuildException(kTooFewPairs);

    // Greedy fair selection in shuffled order; each text is prepared once.
    json exclusions = json::array();
    std::vector<Candidate> selected;
    for (size_t i = 0; i < eligible.size(); ++i) {
        const BuaBuaPair* pair = eligible[i];
        // Once the set is full, the rest are recorded without preparing their texts. With a
        // pairCount of 5 and eight eligible pairs, if the first five fit, the last three get this
        // reason.
        if (int(selected.size()) >= pairCount) {
            exclusions.push_back(json{{"id", jsonText(pair->id)}, {"reason", "pair_cap_unvisited"}});
            continue;
        }
        Candidate candidate{pair, GameAnswerSimilarity::prepare(pair->prompt), GameAnswerSimilarity::prepare(pair->answer)};
        // Compared with the pairs already chosen, so an earlier pair in the shuffled order wins.
        // The first conflict found is the one recorded.
        const auto conflict = std::find_if(selected.begin(), selected.end(),
                                           [&](const Candidate& chosen) { return pairsAreConfusing(chosen, candidate); });
        if (conflict != selected.end()) {
            exclusions.push_back(json{{"id", jsonText(pair->id)},
                                      {"reason", "legacy_confusability"},
                                      {"conflictsWith", jsonText(conflict->pair->id)}});
            continue;
        }
        selected.push_back(std::move(candidate));
    }
    if (selected.size() < 3)
        throw BuaBuaPuzzleBuildException(kTooFewFairPairs);

    // Copies: every pass is a permutation of the fair pairs, never the same pair twice in a row.
    std::vector<ScheduleEntry> schedule;
    QHash<QString, int> copies;
    QString last;
    // Three fair pairs and a pairCount of 7 give passes of 3, 3 and 1, so the numbers of copies
    // differ by at most one.
    while (int(schedule.size()) < pairCount) {
        std::vector<const BuaBuaPair*> pass;
        for (const Candidate& chosen : selected)
            pass.push_back(chosen.pair);
        std::shuffle(pass.begin(), pass.end(), draw);
        // Only the seam between two passes can repeat a pair. If the last one was B and the new
        // pass is B, A, C, swapping makes it A, B, C.
        if (pass.size() > 1 && pass.front()->id == last) {
            const auto other = std::find_if(pass.begin(), pass.end(), [&](const BuaBuaPair* p) { return p->id != last; });
            if (other != pass.end())
                std::iter_swap(pass.begin(), other);
        }
        for (const BuaBuaPair* pair : pass) {
            if (int(schedule.size()) >= pairCount)
                break;
            // A missing count starts at 0, so the first copy is number 1.
            const int copy = ++copies[pair->id];
            schedule.push_back({copy, pair});
            last = pair->id;
        }
    }

    auto layout = std::make_shared<Layout>();
    SlotBoard taken;
    int cursor = 0;
    for (const ScheduleEntry& entry : schedule) {
        const BuaBuaPair& pair = *entry.pair;
        // The first copy keeps the plain id and later ones get a suffix, such as id#2:prompt, so
        // bubble ids stay distinct. The pair id is the same for all copies.
        const QString copyKey = entry.copy == 1 ? pair.id : pair.id + QLatin1Char('#') + QString::number(entry.copy);
        BuaBuaBubble early{copyKey + QStringLiteral(":prompt"), pair.id, BuaBuaBubbleSide::prompt, pair.prompt,
                           pair.promptLanguage, drawInt(draw, 0, 3), 0};
        BuaBuaBubble late{copyKey + QStringLiteral(":answer"), pair.id, BuaBuaBubbleSide::answer, pair.answer,
                          pair.answerLanguage, drawInt(draw, 0, 3), 0};
        // Either side may rise first.
        if (drawInt(draw, 0, 1) == 1)
            std::swap(early, late);
        // From an empty board, pair one takes 0 and, with a draw of 1, slot 3. Pair two takes 1
        // and, with a draw of 0, finds 3 taken and gets 4. Pair three then starts at 2.
        const int first = taken.lowestFreeFrom(cursor);
        taken.take(first);
        int second = taken.lowestFreeFrom(first + 2 + drawInt(draw, 0, 3));
        // The second side is sought 2 to 5 slots later, but taken slots can push it further. Past
        // 6 it falls back to the nearest free slot from first + 2, so a partner does not drift too
        // far away.
        if (second > first + 6)
            second = taken.lowestFreeFrom(first + 2);
        taken.take(second);
        early.slot = first;
        late.slot = second;
        layout->bubbles.push_back(std::move(early));
        layout->bubbles.push_back(std::move(late));
        // Moves to the next hole, so slots left between earlier partners are filled before the
        // schedule grows longer.
        cursor = taken.lowestFreeFrom(first + 1);
        layout->pairs.push_back(pair);
    }
    // Slots are handed out once, so there are no ties and the order is fully determined.
    std::sort(layout->bubbles.begin(), layout->bubbles.end(),
              [](const BuaBuaBubble& a, const BuaBuaBubble& b) { return a.slot < b.slot; });

    std::vector<BuaBuaPoolTarget> targets;
    // One target per chosen pair, not per copy.
    for (const Candidate& chosen : selected) {
        BuaBuaPoolTarget target;
        target.lexicalId = chosen.pair->id;
        target.languageName = toWireId(chosen.pair->promptLanguage);
        if (chosen.pair->answerLanguage)
            target.answerLanguageName = toWireId(*chosen.pair->answerLanguage);
        targets.push_back(std::move(target));
    }
    QStringList duplicates = duplicateSourceIds;
    QHash<QString, int> idCounts;
    // Counts the list as given, before exclusions. An id that occurs three times adds three
    // entries, on top of the duplicates passed in.
    for (const BuaBuaPair& pair : pairs)
        ++idCounts[pair.id];
    for (const BuaBuaPair& pair : pairs)
        if (idCounts.value(pair.id) > 1)
            duplicates << pair.id;
    QStringList excluded(excludedPairIds.begin(), excludedPairIds.end());
    BuaBuaScoringPool pool =
        BuaBuaScoringPool::capture(duplicates, excluded, exclusions, pairCount, int(pairs.size()),
                                   sourceSelectionPayload, targets, int(eligible.size()));
    return BuaBuaPuzzle(std::make_shared<const Body>(std::move(layout), std::move(pool)));
}

// Compares pair ids and not copies, so a prompt of the first copy matches the answer of the
// second. The first test keeps a bubble from matching itself.
bool BuaBuaPuzzle::isMatchingPair(const BuaBuaBubble& a, const BuaBuaBubble& b)
{
    return a.id != b.id && a.pairId == b.pairId && a.side != b.side;
}

// Repeated copies share an id and the first is returned, which has the same content. Null if the
// id is absent; the pointer lives as long as the puzzle's layout.
const BuaBuaPair* BuaBuaPuzzle::pairById(const QString& id) const
{
    for (const BuaBuaPair& pair : pairs())
        if (pair.id == id)
            return &pair;
    return nullptr;
}

const BuaBuaBubble* BuaBuaPuzzle::bubbleById(const QString& id) const
{
    for (const BuaBuaBubble& bubble : bubbles())
        if (bubble.id == id)
            return &bubble;
    return nullptr;
}

// Takes the lists exactly as given, without sorting or checking, so the caller supplies slots, ids
// and order.
BuaBuaPuzzle BuaBuaPuzzle::fromSchedule(std::vector<BuaBuaPair> pairs, std::vector<BuaBuaBubble> bubbles,
                                        BuaBuaScoringPool pool)
{
    auto layout = std::make_shared<Layout>(Layout{std::move(pairs), std::move(bubbles)});
    return BuaBuaPuzzle(std::make_shared<const Body>(std::move(layout), std::move(pool)));
}

BuaBuaPuzzle BuaBuaPuzzle::withScoringPool(BuaBuaScoringPool pool) const
{
    // The new puzzle shares the layout and this one keeps its own pool, so pointers to pairs and
    // bubbles are the same in both.
    return BuaBuaPuzzle(std::make_shared<const Body>(m_body->layout, std::move(pool)));
}

} // namespace zyv
