/*
 * Chooses which cards of a deck to study next, mixing cards not yet mastered with a small share of
 * mastered ones. The choice runs on light card references: duplicates are dropped, progress marks
 * split the rest into fresh and review cards, and the chosen few are then read in full. Curriculum
 * decks take fresh cards in deck order, other decks in random order. A session plans its targets
 * first and then draws mastered support cards around them. One random generator is handed through
 * all the shuffles, so the order of the draws is part of what a seed reproduces.
 */
#include "core/user_data/vocab_deck_study_planner.h"

#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_mastery_repository.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

// A given seed repeats the same draws over the same data; without one, Qt's global generator
// supplies a new seed.
std::mt19937 generatorFor(std::optional<uint32_t> seed)
{
    return std::mt19937(seed ? *seed : QRandomGenerator::global()->generate());
}

// A plan chooses among the light card list, each card with its member identity worked out once;
// only the cards it returns are read in full.
struct Card {
    // Points into the list of references, which must outlive the card and must not be resized
    // meanwhile.
    const VocabDeckItemRef* ref;
    QString identity;
};
using Cards = std::vector<const Card*>;

std::vector<Card> cardsOf(const std::vector<VocabDeckItemRef>& refs)
{
    std::vector<Card> cards;
    cards.reserve(refs.size());
    for (const auto& ref : refs)
        cards.push_back({&ref, deckMemberIdentity(ref.strongsKey)});
    return cards;
}

using ProgressMarks = QHash<QString, VocabDeckProgressMark>;

// Asks for the marks of all the cards in one call, rather than one call per card.
ProgressMarks progressForItems(VocabMasteryRepository& mastery, const QString& deckId, const Cards& cards,
                               LanguageSkill skill)
{
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(cards.size()));
    for (const auto* card : cards)
        keys << card->ref->strongsKey;
    return mastery.deckProgressMarks(deckId, keys, skill);
}

// The marks must be keyed by normalized key for this lookup to hit. Null means no recorded
// progress, which the planner treats as not mastered. The pointer is good only while the hash
// lives unchanged.
const VocabDeckProgressMark* progressOf(const ProgressMarks& progress, const Card& card)
{
    const auto it = progress.constFind(normalizeStrongsKey(card.ref->strongsKey));
    return it == progress.constEnd() ? nullptr : &*it;
}

// No set means no restriction, whereas an empty set removes all the cards.
void keepEligible(Cards& cards, const std::optional<QSet<QString>>& eligible)
{
    if (!eligible)
        return;
    std::erase_if(cards, [&](const Card* card) { return !eligible->contains(card->identity); });
}

// Relies on itemsWithIds() returning cards in the order of the ids, which carries the planned
// order through to the caller.
std::vector<VocabDeckItem> fullCards(VocabDeckRepository& decks, const QString& deckId, const Cards& cards)
{
    if (cards.empty())
        return {};
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(cards.size()));
    for (const auto* card : cards)
        ids << card->ref->itemId;
    return decks.itemsWithIds(deckId, ids);
}

} // namespace

VocabDeckStudyPlanner::VocabDeckStudyPlanner(VocabDeckRepository& decks, VocabMasteryRepository& mastery)
    : m_decks(decks), m_mastery(mastery)
{
}

std::vector<VocabDeckItem> VocabDeckStudyPlanner::planItems(const QString& deckId, int limit, LanguageSkill skill,
                                                            const Options& options)
{
    std::mt19937 random = generatorFor(options.seed);
    return plan(deckId, limit, skill, options, random);
}

std::vector<VocabDeckItem> VocabDeckStudyPlanner::plan(const QString& deckId, int limit, LanguageSkill skill,
                                                       const Options& options, std::mt19937& random)
{
    const auto deck = m_decks.deck(deckId);
    if (!deck || deck->isDeleted() || limit < 1)
        return {};
    const bool curriculum = deck->studyOrderMode == VocabDeckStudyOrderMode::curriculum;
    // Eligible keys are turned into member identities, the same form the cards are compared in.
    std::optional<QSet<QString>> eligible;
    if (options.eligibleKeys) {
        eligible.emplace();
        for (const QString& key : *options.eligibleKeys)
            eligible->insert(deckMemberIdentity(key));
    }

    const std::vector<VocabDeckItemRef> refs = m_decks.itemRefs(deckId);
    const std::vector<Card> all = cardsOf(refs);
    Cards cards;
    cards.reserve(all.size());
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(all.size()));
    // The first card of an identity wins. The references arrive by sort order, so the earliest
    // placed duplicate stays.
    for (const auto& card : all) {
        if (seen.contains(card.identity))
            continue;
        seen.insert(card.identity);
        cards.push_back(&card);
    }
    // The item id settles equal sort orders, giving the shuffles a fixed starting order; without
    // that a seed would not repeat a plan.
    std::stable_sort(cards.begin(), cards.end(), [](const Card* a, const Card* b) {
        if (a->ref->sortOrder != b->ref->sortOrder)
            return a->ref->sortOrder < b->ref->sortOrder;
        return a->ref->itemId < b->ref->itemId;
    });
    // A curriculum deck keeps its ineligible cards for now, so that a blocked next card is
    // reported further down instead of being silently skipped.
    if (!curriculum)
        keepEligible(cards, eligible);

    const auto progress = progressForItems(m_mastery, deckId, cards, skill);
    Cards fresh;
    Cards review;
    int64_t totalExposure = 0;
    for (const auto* card : cards) {
        const auto* p = progressOf(progress, *card);
        if (p)
            totalExposure += p->exposureCount;
        if (p && p->mastered)
            review.push_back(card);
        else
            fresh.push_back(card);
    }

    // With nothing left to learn, the plan is a random pick of eligible mastered cards, up to the
    // limit. An empty deck also ends here, with an empty plan.
    if (fresh.empty()) {
        keepEligible(review, eligible);
        std::shuffle(review.begin(), review.end(), random);
        if (review.size() > static_cast<size_t>(limit))
            review.resize(static_cast<size_t>(limit));
        return fullCards(m_decks, deckId, review);
    }
    if (!curriculum)
        std::shuffle(fresh.begin(), fresh.end(), random);
    keepEligible(review, eligible);
    std::shuffle(review.begin(), review.end(), random);

    const int64_t freshTaken = std::min<int64_t>(limit, static_cast<int64_t>(fresh.size()));
    // Roughly one place in ten goes to a mastered card, and the exposure total spreads the
    // rounding over time. With 5 fresh cards taken, a total of 34 gives (5 + 4) / 10 = 0 and a
    // total of 37 gives (5 + 7) / 10 = 1. At limit 1 a total ending in 9 gives the sole place to
    // review.
    const int64_t share =
        review.empty() ? 0 : std::min<int64_t>(static_cast<int64_t>(review.size()), (freshTaken + totalExposure % 10) / 10);
    Cards planned;
    std::optional<int64_t> frontier;
    for (int64_t i = 0; i < std::min<int64_t>(limit - share, static_cast<int64_t>(fresh.size())); ++i) {
        const auto* card = fresh[static_cast<size_t>(i)];
        planned.push_back(card);
        // The frontier is the highest sort order among the fresh cards taken. Starting from the
        // first card's own order, not 0, keeps it right for negative orders too.
        frontier = std::max(frontier.value_or(card->ref->sortOrder), card->ref->sortOrder);
    }
    for (int64_t i = 0; i < share; ++i)
        planned.push_back(review[static_cast<size_t>(i)]);

    // Review cards were filtered already, so a card found here is a fresh one. The whole plan is
    // refused, with the blocked keys listed in planned order.
    if (curriculum && eligible) {
        QStringList blocked;
        for (const auto* card : planned) {
            if (!eligible->contains(card->identity))
                blocked << card->ref->strongsKey;
        }
        if (!blocked.isEmpty())
            throw VocabDeckPlanBlocked(blocked);
    }

    // The minimum is capped by the limit. With 3 cards planned, a minimum of 5 and a limit of 10,
    // up to 2 more mastered cards are added.
    const size_t target = static_cast<size_t>(std::max(0, std::min(limit, options.minimumTargetCount)));
    QSet<QString> plannedIdentities;
    for (const auto* card : planned)
        plannedIdentities.insert(card->identity);
    for (const auto* card : review) {
        if (planned.size() >= target)
            break;
        // Topping up must not reach past the point the learner has got to in the curriculum.
        if (curriculum && frontier && card->ref->sortOrder > *frontier)
            continue;
        if (plannedIdentities.contains(card->identity))
            continue;
        plannedIdentities.insert(card->identity);
        planned.push_back(card);
    }
    return fullCards(m_decks, deckId, planned);
}

VocabDeckStudyPlanner::Session VocabDeckStudyPlanner::planSession(const QString& deckId, int limit, LanguageSkill skill,
                                                                  std::optional<uint32_t> seed)
{
    std::mt19937 random = generatorFor(seed);
    Session session;
    // Default options set no eligible keys, so this plan cannot be refused as blocked.
    session.targets = plan(deckId, limit, skill, {}, random);
    const auto deck = m_decks.deck(deckId);
    // Starting from the targets' identities keeps a card from being both target and support.
    QSet<QString> collected;
    std::optional<int64_t> frontier;
    for (const auto& card : session.targets) {
        collected.insert(deckMemberIdentity(card.strongsKey));
        // Unlike the frontier in plan(), this one counts mastered targets as well.
        frontier = std::max(frontier.value_or(card.sortOrder), card.sortOrder);
    }
    const bool curriculumFrontier = deck && deck->studyOrderMode == VocabDeckStudyOrderMode::curriculum && frontier;
    const std::vector<VocabDeckItemRef> refs = m_decks.itemRefs(deckId);
    const std::vector<Card> all = cardsOf(refs);
    Cards candidates;
    for (const auto& card : all) {
        if (collected.contains(card.identity))
            continue;
        collected.insert(card.identity);
        if (curriculumFrontier && card.ref->sortOrder > *frontier)
            continue;
        candidates.push_back(&card);
    }
    const auto progress = progressForItems(m_mastery, deckId, candidates, skill);
    Cards support;
    for (const auto* card : candidates) {
        const auto* p = progressOf(progress, *card);
        // Support is made of mastered cards alone; a card without progress is left out.
        if (p && p->mastered)
            support.push_back(card);
    }
    std::shuffle(support.begin(), support.end(), random);
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // size and leave the list uncut.
    if (support.size() > static_cast<size_t>(std::max(0, limit)))
        support.resize(static_cast<size_t>(std::max(0, limit)));
    session.support = fullCards(m_decks, deckId, support);
    return session;
}

} // namespace zyv
