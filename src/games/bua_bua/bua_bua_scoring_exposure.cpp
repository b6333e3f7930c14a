/*
 * Remembers which copies of each unit were rendered and how often the unit was selected, and hands
 * out frozen views of that. observe adds what a frame shows and selected counts taps, while freeze
 * copies the present state for chosen units. A caller that wants only earlier selections must
 * freeze before it calls selected.
 */
#include "games/bua_bua/bua_bua_scoring_exposure.h"

namespace zyv {

// With current copies {"leg1:b4"}, a unit also rendered as "leg0:b4" counts as repeated, even if
// never selected.
bool BuaBuaLexicalExposure::repeatedBeyond(const QSet<QString>& currentCopies) const
{
    if (priorSelections > 0)
        return true;
    for (const QString& copy : promptCopies)
        if (!currentCopies.contains(copy))
            return true;
    for (const QString& copy : answerCopies)
        if (!currentCopies.contains(copy))
            return true;
    return false;
}

// Copies of a snapshot share this one constant vector, so find's pointers last while any of them
// lives.
BuaBuaExposureSnapshot::BuaBuaExposureSnapshot(std::vector<std::pair<QString, BuaBuaLexicalExposure>> entries)
    : m_entries(std::make_shared<const std::vector<std::pair<QString, BuaBuaLexicalExposure>>>(std::move(entries)))
{
}

const BuaBuaLexicalExposure* BuaBuaExposureSnapshot::find(const QString& lexicalId) const
{
    for (const auto& [id, exposure] : *m_entries)
        if (id == lexicalId)
            return &exposure;
    return nullptr;
}

QString BuaBuaScoringExposure::copyText(int legIndex, const QString& bubbleId)
{
    // The leg number keeps equal bubble ids from different legs apart.
    return QStringLiteral("leg") + QString::number(legIndex) + QLatin1Char(':') + bubbleId;
}

void BuaBuaScoringExposure::observe(int legIndex, const std::vector<BuaBuaRenderedBubble>& frame,
                                    const BuaBuaLexicalInventory& inventory)
{
    // Sets absorb repeats, so observing the same frame again changes nothing.
    for (const BuaBuaRenderedBubble& bubble : frame) {
        if (!inventory.places(bubble.pairId, bubble.languageId))
            continue;
        (bubble.isPrompt ? m_promptCopies : m_answerCopies)[bubble.pairId].insert(copyText(legIndex, bubble.bubbleId));
    }
}

void BuaBuaScoringExposure::selected(const QString& lexicalId)
{
    m_selections[lexicalId] += 1;
}

BuaBuaExposureSnapshot BuaBuaScoringExposure::freeze(const QStringList& lexicalIds) const
{
    std::vector<std::pair<QString, BuaBuaLexicalExposure>> entries;
    QSet<QString> seen;
    // Repeated ids keep their first position; an id never observed gets empty sets and 0.
    for (const QString& id : lexicalIds) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        entries.emplace_back(id, BuaBuaLexicalExposure{m_promptCopies.value(id), m_answerCopies.value(id),
                                                       m_selections.value(id)});
    }
    return BuaBuaExposureSnapshot(std::move(entries));
}

} // namespace zyv
