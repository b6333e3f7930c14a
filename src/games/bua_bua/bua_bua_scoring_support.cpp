/*
 * Decides whether a rendered frame may carry a question on one prompt, using the pool and tables
 * handed over at construction. The frame is walked once to find bubbles outside the supported
 * canonical texts, then again for glosses that compete with the opened prompt. The first reason
 * found is returned, so an unsupported frame is reported ahead of a competing gloss.
 */
#include "games/bua_bua/bua_bua_scoring_support.h"

namespace zyv {

BuaBuaScoringSupport::BuaBuaScoringSupport(BuaBuaScoringPool pool, QHash<QString, BuaBuaCanonicalPair> supportedPairs,
                                           QHash<QString, QSet<QString>> alternatives)
    : m_pool(std::move(pool)), m_supported(std::move(supportedPairs)), m_alternatives(std::move(alternatives))
{
}

std::optional<QString> BuaBuaScoringSupport::frameExclusion(const QString& promptBubbleId,
                                                            const std::vector<BuaBuaRenderedBubble>& frame) const
{
    const BuaBuaRenderedBubble* prompt = nullptr;
    for (const BuaBuaRenderedBubble& bubble : frame) {
        // Other prompts and written answers are not held to the canonical texts.
        const bool isOpened = bubble.bubbleId == promptBubbleId;
        if ((bubble.isPrompt && !isOpened) || bubble.isWrittenAnswer())
            continue;
        if (bubble.isPrompt && !prompt)
            prompt = &bubble;
        const auto canonical = m_supported.constFind(bubble.pairId);
        if (canonical == m_supported.constEnd() || bubble.answerLanguageId
            || !m_pool.containsGlossTarget(bubble.pairId, bubble.languageId)
            || bubble.text != (bubble.isPrompt ? canonical->prompt : canonical->answer))
            return kUnsupportedFrame;
    }
    // An id that matches no prompt bubble leaves this null, and the competing-gloss test is then
    // skipped.
    if (prompt) {
        const auto reviewed = m_alternatives.constFind(prompt->pairId);
        if (reviewed != m_alternatives.constEnd()) {
            for (const BuaBuaRenderedBubble& bubble : frame)
                if (!bubble.isPrompt && reviewed->contains(bubble.pairId))
                    return kCompetingGloss;
        }
    }
    return std::nullopt;
}

} // namespace zyv
