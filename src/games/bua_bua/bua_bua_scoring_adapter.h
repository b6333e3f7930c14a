#pragma once

#include "games/bua_bua/bua_bua_physics.h"
#include "games/bua_bua/bua_bua_scoring_question.h"

#include <optional>
#include <vector>

namespace zyv {

// Builds a question from a rendered frame of the board and keeps checking later frames: a question
// whose prompt or gloss bubbles changed before it was answered is invalidated, not scored.
class BuaBuaScoringAdapter {
public:
    using Frame = std::vector<BuaBuaRenderedBubble>;

    static std::optional<BuaBuaScoringAdapter> begin(const BuaBuaLexicalInventory& inventory,
                                                     const QString& presentationId, const Frame& frame,
                                                     bool repeatExposure, const QString& promptBubbleId);

    void observeFrame(const Frame& frame);
    std::optional<BuaBuaScoringResponse> submit(const QString& tappedBubbleId, const Frame& frame);

    BuaBuaScoringQuestion& question() { return m_question; }
    const BuaBuaScoringQuestion& question() const { return m_question; }
    const QString& promptText() const { return m_promptText; }

private:
    BuaBuaScoringAdapter(BuaBuaLexicalInventory inventory, BuaBuaScoringQuestion question, QString promptText)
        : m_inventory(std::move(inventory)), m_question(std::move(question)), m_promptText(std::move(promptText))
    {
    }

    BuaBuaLexicalInventory m_inventory;
    BuaBuaScoringQuestion m_question;
    QString m_promptText;   // as displayed at opening, untrimmed
};

} // namespace zyv
