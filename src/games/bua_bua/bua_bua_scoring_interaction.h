#pragma once

#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "games/bua_bua/bua_bua_scoring_adapter.h"
#include "games/bua_bua/bua_bua_scoring_exposure.h"
#include "games/bua_bua/bua_bua_scoring_support.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// One answered question as it was asked: what the capture and its diagnostic read.
struct BuaBuaScoringObservation {
    BuaBuaScoringQuestion question;
    ScoringTimingSample timing;
    BuaBuaExposureSnapshot exposure;
    BuaBuaScoringPool pool;
    int promptCharacterCount = 0;
    QStringList priorBoardFeedback;         // sorted
    std::optional<QString> taskDemandText;  // JSON

    std::optional<json> taskDemand() const;
};

// Watches one BUA-BUA game load and turns a first tap on a word bubble answered by a tap on a
// gloss bubble into a scored question, when the leg's support allows the board as rendered.
// Every other tap is left unscored; the game plays the same either way.
class BuaBuaScoringInteraction {
public:
    using Frame = std::vector<BuaBuaRenderedBubble>;

    static constexpr const char* kPriorMatch = "prior_pair_match";
    static constexpr const char* kPriorMismatch = "prior_pair_mismatch";

    BuaBuaScoringInteraction(BuaBuaLexicalInventory inventory, QString sessionKey, BuaBuaScoringSupport support);

    void observeFrame(const Frame& frame);
    // The answered question, or none; called before the screen adds the bubble to its selection.
    std::optional<BuaBuaScoringQuestion> tap(const QString& bubbleId, const Frame& frame,
                                             const QHash<QString, int>& expansionCounts, bool selectionWasEmpty);
    void recordPairFeedback(const QString& answerPairId, const QString& languageName, bool matched,
                            const QString& promptPairId);
    void replaceLeg(BuaBuaScoringSupport support);
    void abandon();
    void markAssisted();

    const BuaBuaScoringObservation* lastObservation() const
    {
        return m_observations.empty() ? nullptr : &m_observations.back();
    }
    // The open question's timing, for the prompt observer; null without one.
    ScoringPromptTiming* promptTiming() const { return m_timing.get(); }
    const BuaBuaScoringQuestion* openQuestion() const { return m_adapter ? &m_adapter->question() : nullptr; }
    int legIndex() const { return m_legIndex; }
    const BuaBuaScoringSupport& support() const { return m_support; }

private:
    void recordTaskDemand(const Frame& frame, const QHash<QString, int>& expansionCounts);
    void dropTiming();

    BuaBuaLexicalInventory m_inventory;
    QString m_sessionKey;
    int m_legIndex = 0;
    BuaBuaScoringSupport m_support;
    BuaBuaScoringExposure m_exposure;
    std::optional<BuaBuaExposureSnapshot> m_snapshot;
    QSet<QString> m_openedPrompts;
    QHash<QString, QSet<QString>> m_pairFeedback;
    QStringList m_priorBoardFeedback;
    std::optional<QString> m_taskDemand;
    std::optional<BuaBuaScoringAdapter> m_adapter;
    std::shared_ptr<ScoringPromptTiming> m_timing;
    // The last dropped timing outlives the observer's pointer to it until the screen hands the
    // observer the next one.
    std::shared_ptr<ScoringPromptTiming> m_retiredTiming;
    int m_promptCharacterCount = 0;
    std::vector<BuaBuaScoringObservation> m_observations;
};

} // namespace zyv
