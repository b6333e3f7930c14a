/*
 * Works out which items of a study pool can be asked as questions and condenses the outcome into a
 * fingerprint. Items are filtered and sorted by unit id, a trial round set is built from what
 * remains, and the units that got a round count as answerable. The sorting and the fixed seed keep
 * pool order and chance out of the result.
 */
#include "games/zidiz/zidiz_answerable_support.h"

#include "games/zidiz/zidiz_game.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"

#include <QHash>

#include <algorithm>
#include <random>

namespace zyv {

namespace {

// An absent text becomes JSON null, so the fingerprint tells it from an empty one.
json textOrNull(const std::optional<QString>& text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

} // namespace

QString zidizCandidateUnitId(const StudyScopePoolItem& item)
{
    return zidizVocabularyUnitId(item.language, item.id);
}

ZidizAnswerableSupport ZidizAnswerableSupport::enumerate(const StudyScopePoolResult& result,
                                                         const QSet<QString>& excludedIds)
{
    // E1: unit ids met exactly once, of items whose source word carries no other key.
    QHash<QString, int> occurrences;
    // Counted before any filtering, so two items sharing a unit id are both dropped, not reduced
    // to one.
    for (const auto& item : result.items)
        ++occurrences[zidizCandidateUnitId(item)];
    std::vector<std::pair<QString, const StudyScopePoolItem*>> kept;
    for (const auto& item : result.items) {
        const QString unit = zidizCandidateUnitId(item);
        if (occurrences.value(unit) != 1)
            continue;
        const auto& key = item.sourceWord ? item.sourceWord->strongsKey : std::nullopt;
        // Item "H430" stays with source key "H430", an empty key or none; with "H1" it is dropped.
        if (item.sourceWord && key && !key->isEmpty() && *key != item.id)
            continue;
        kept.emplace_back(unit, &item);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    ZidizAnswerableSupport support;
    for (const auto& [unit, item] : kept)
        support.candidates.push_back(*item);

    // E2, E3: the answerability test over the candidates alone, with a fixed seed.
    StudyScopePoolResult candidatePool;
    candidatePool.type = result.type;
    candidatePool.minimumItems = result.minimumItems;
    // With no candidates, one round is still requested instead of zero.
    const int count = std::max<int>(1, int(support.candidates.size()));
    candidatePool.items = std::move(support.candidates);
    QSet<QString> built;
    std::mt19937 random(0);
    try {
        const auto set = ZidizRoundSet::fromPool(candidatePool, excludedIds, count,
                                                 {.answerabilityOnly = true, .random = &random});
        for (const auto& round : set.rounds)
            built.insert(round.unitId());
    } catch (const ZidizRoundBuildException&) {
        // No question could be built: nothing is answerable.
    }
    // Moved back so that candidates[i] belongs to kept[i] again in the loop below.
    support.candidates = std::move(candidatePool.items);

    // E4-E6.
    QStringList excluded(excludedIds.begin(), excludedIds.end());
    // QSet has no fixed iteration order; sorting keeps that out of the fingerprint.
    std::sort(excluded.begin(), excluded.end());
    json excludedJson = json::array();
    for (const auto& id : excluded)
        excludedJson.push_back(id.toStdString());
    json descriptor = json::array({kPolicy.toStdString(), excludedJson});
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& [unit, item] = kept[i];
        const bool answerable = built.contains(unit);
        if (answerable)
            support.answerable.push_back(support.candidates[i]);
        // Unanswerable candidates are hashed too, so a change in their text also changes the
        // fingerprint.
        descriptor.push_back(json::array({unit.toStdString(), textOrNull(item->prompt), textOrNull(item->answer),
                                          textOrNull(zidizMorphologyOf(*item)), answerable}));
    }
    support.fingerprint = crypto::sha256Hex(jsonutil::compact(descriptor));
    return support;
}

} // namespace zyv
