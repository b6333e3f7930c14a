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

std::mt19937 generatorFor(std::optional<uint32_t> seed)
{
    return std::mt19937(seed ? *seed : QRandomGenerator::global()->generate());
}

// Cards are handled through pointers into the one card list: a plan copies only the cards it
// returns.
using Cards = std::vector<const VocabDeckItem*>;

QHash<QString, VocabDeckItemProgress> progressForItems(VocabMasteryRepository& mastery, const QString& deckId,
                                                       const Cards& cards, LanguageSkill skill)
{
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(cards.size()));
    for (const auto* card : cards)
        keys << card->strongsKey;
    return mastery.deckProgressForItems(deckId, keys, skill);
}

const VocabDeckItemProgress* progressOf(const QHash<QString, VocabDeckItemProgress>& progress, const VocabDeckItem& card)
{
    const auto it = progress.constFind(normalizeStrongsKey(card.strongsKey));
    return it == progress.constEnd() ? nullptr : &*it;
}

void keepEligible(Cards& cards, const std::optional<QSet<QString>>& eligible)
{
    if (!eligible)
        return;
    std::erase_if(cards, [&](const VocabDeckItem* card) { return !eligible->contains(deckMemberIdentity(card->strongsKey)); });
}

std::vector<VocabDeckItem> copies(const Cards& cards)
{
    std::vector<VocabDeckItem> out;
    out.reserve(cards.size());
    for (const auto* card : cards)
        out.push_back(*card);
    return out;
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
    std::optional<QSet<QString>> eligible;
    if (options.eligibleKeys) {
        eligible.emplace();
        for (const QString& key : *options.eligibleKeys)
            eligible->insert(deckMemberIdentity(key));
    }

    const std::vector<VocabDeckItem> items = m_decks.items(deckId);
    Cards cards;
    cards.reserve(items.size());
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& card : items) {
        const QString identity = deckMemberIdentity(card.strongsKey);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        cards.push_back(&card);
    }
    std::stable_sort(cards.begin(), cards.end(), [](const VocabDeckItem* a, const VocabDeckItem* b) {
        if (a->sortOrder != b->sortOrder)
            return a->sortOrder < b->sortOrder;
        return a->itemId < b->itemId;
    });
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

    if (fresh.empty()) {
        keepEligible(review, eligible);
        std::shuffle(review.begin(), review.end(), random);
        if (review.size() > static_cast<size_t>(limit))
            review.resize(static_cast<size_t>(limit));
        return copies(review);
    }
    if (!curriculum)
        std::shuffle(fresh.begin(), fresh.end(), random);
    keepEligible(review, eligible);
    std::shuffle(review.begin(), review.end(), random);

    const int64_t freshTaken = std::min<int64_t>(limit, static_cast<int64_t>(fresh.size()));
    const int64_t share =
        review.empty() ? 0 : std::min<int64_t>(static_cast<int64_t>(review.size()), (freshTaken + totalExposure % 10) / 10);
    Cards planned;
    std::optional<int64_t> frontier;
    for (int64_t i = 0; i < std::min<int64_t>(limit - share, static_cast<int64_t>(fresh.size())); ++i) {
        const auto* card = fresh[static_cast<size_t>(i)];
        planned.push_back(card);
        frontier = std::max(frontier.value_or(card->sortOrder), card->sortOrder);
    }
    for (int64_t i = 0; i < share; ++i)
        planned.push_back(review[static_cast<size_t>(i)]);

    if (curriculum && eligible) {
        QStringList blocked;
        for (const auto* card : planned) {
            if (!eligible->contains(deckMemberIdentity(card->strongsKey)))
                blocked << card->strongsKey;
        }
        if (!blocked.isEmpty())
            throw VocabDeckPlanBlocked(blocked);
    }

    const size_t target = static_cast<size_t>(std::max(0, std::min(limit, options.minimumTargetCount)));
    QSet<QString> plannedIdentities;
    for (const auto* card : planned)
        plannedIdentities.insert(deckMemberIdentity(card->strongsKey));
    for (const auto* card : review) {
        if (planned.size() >= target)
            break;
        if (curriculum && frontier && card->sortOrder > *frontier)
            continue;
        const QString identity = deckMemberIdentity(card->strongsKey);
        if (plannedIdentities.contains(identity))
            continue;
        plannedIdentities.insert(identity);
        planned.push_back(card);
    }
    return copies(planned);
}

VocabDeckStudyPlanner::Session VocabDeckStudyPlanner::planSession(const QString& deckId, int limit, LanguageSkill skill,
                                                                  std::optional<uint32_t> seed)
{
    std::mt19937 random = generatorFor(seed);
    Session session;
    session.targets = plan(deckId, limit, skill, {}, random);
    const auto deck = m_decks.deck(deckId);
    QSet<QString> collected;
    std::optional<int64_t> frontier;
    for (const auto& card : session.targets) {
        collected.insert(deckMemberIdentity(card.strongsKey));
        frontier = std::max(frontier.value_or(card.sortOrder), card.sortOrder);
    }
    const bool curriculumFrontier = deck && deck->studyOrderMode == VocabDeckStudyOrderMode::curriculum && frontier;
    const std::vector<VocabDeckItem> items = m_decks.items(deckId);
    Cards candidates;
    for (const auto& card : items) {
        if (card.isDeleted())
            continue;
        const QString identity = deckMemberIdentity(card.strongsKey);
        if (collected.contains(identity))
            continue;
        collected.insert(identity);
        if (curriculumFrontier && card.sortOrder > *frontier)
            continue;
        candidates.push_back(&card);
    }
    const auto progress = progressForItems(m_mastery, deckId, candidates, skill);
    Cards support;
    for (const auto* card : candidates) {
        const auto* p = progressOf(progress, *card);
        if (p && p->mastered)
            support.push_back(card);
    }
    std::shuffle(support.begin(), support.end(), random);
    if (support.size() > static_cast<size_t>(std::max(0, limit)))
        support.resize(static_cast<size_t>(std::max(0, limit)));
    session.support = copies(support);
    return session;
}

} // namespace zyv
