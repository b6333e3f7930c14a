#pragma once

#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/required_stimulus.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

class ScoringEvidenceService;
class ScoringSessionBuffer;

// What one placement question records when it is answered: the scoring engine sees it as one
// ordinary scored prompt of the game "placement".
class PlacementEvidence {
public:
    PlacementEvidence(const StudyScopePoolItem& item, BiblicalLanguage language, int level, const QString& prompt,
                      ScoringSelectionSnapshot selection, LanguageSkill skill,
                      std::optional<int> morphologyBand = std::nullopt);

    BiblicalLanguage language() const { return m_language; }
    LanguageSkill skill() const { return m_skill; }
    const QString& contentId() const { return m_contentId; }
    const QString& unit() const { return m_unit; }
    const RequiredStimulus& stimulus() const { return m_stimulus; }
    const ScoringSelectionSnapshot& selection() const { return m_selection; }
    int level() const { return m_level; }

    QString probePolicyVersion() const;
    QString taskKind() const;
    // Language letter, field and unit: "H:reading:decoding-v1:…".
    QString unitId() const;

    // Stores the answer (or the skip) under the buffer's question key; errors of the service pass
    // through unchanged.
    QCoro::Task<> capture(ScoringEvidenceService& service, ScoringSessionBuffer& buffer, QString questionKey,
                          bool skipped, bool correct, std::optional<ScoringTimingSample> timing) const;

    // "H0430" when it is one; none for anything else (a question id, "lexicon:17").
    static std::optional<QString> lexicalId(const StudyScopePoolItem& item);

private:
    BiblicalLanguage m_language;
    LanguageSkill m_skill;
    QString m_contentId;
    QString m_unit;
    RequiredStimulus m_stimulus;
    ScoringSelectionSnapshot m_selection;
    int m_level = 1;
};

} // namespace zyv
