#pragma once

#include "games/bua_bua/bua_bua_physics.h"
#include "games/bua_bua/bua_bua_scoring_pool.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// The one canonical original-language prompt and gloss of a unit.
struct BuaBuaCanonicalPair {
    QString prompt;
    QString answer;

    bool operator==(const BuaBuaCanonicalPair&) const = default;
};

// What one leg may score: its audited pool, the supported pairs with their canonical texts and
// the reviewed alternatives of some, and the test whether a rendered frame may carry a question.
class BuaBuaScoringSupport {
public:
    static inline const QString kUnsupportedFrame = QStringLiteral("unsupported_canonical_frame");
    static inline const QString kCompetingGloss = QStringLiteral("source_supported_competing_rendered_gloss");

    BuaBuaScoringSupport(BuaBuaScoringPool pool, QHash<QString, BuaBuaCanonicalPair> supportedPairs,
                         QHash<QString, QSet<QString>> alternatives);

    const BuaBuaScoringPool& pool() const { return m_pool; }
    const QHash<QString, BuaBuaCanonicalPair>& supportedPairs() const { return m_supported; }
    const QHash<QString, QSet<QString>>& alternatives() const { return m_alternatives; }

    // Why the frame may not carry a question on that prompt bubble, or none.
    std::optional<QString> frameExclusion(const QString& promptBubbleId,
                                          const std::vector<BuaBuaRenderedBubble>& frame) const;
    bool allowsFrame(const QString& promptBubbleId, const std::vector<BuaBuaRenderedBubble>& frame) const
    {
        return !frameExclusion(promptBubbleId, frame);
    }

private:
    BuaBuaScoringPool m_pool;
    QHash<QString, BuaBuaCanonicalPair> m_supported;
    QHash<QString, QSet<QString>> m_alternatives;
};

} // namespace zyv
