#pragma once

#include "games/bua_bua/bua_bua_scoring_interaction.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

class ScoringEvidenceService;
class ScoringSessionBuffer;

// An answered question that may become vocabulary evidence, with what its evidence record needs.
class BuaBuaScoringCapture {
public:
    static constexpr int kMaxChoices = 32;
    static constexpr const char* kTemplateId = "bua-bua.prompt-first-gloss-matching";

    // None when the question was not answered fairly on supported glosses of a scoped pool.
    static std::optional<BuaBuaScoringCapture> fromObservation(const BuaBuaScoringObservation& observation);

    const BuaBuaScoringObservation& observation() const { return m_observation; }
    const QString& language() const { return m_language; }   // H, A or G
    int promptCharacterCount() const { return m_observation.promptCharacterCount; }
    int candidateCount() const { return m_candidateCount; }
    const QString& selectionText() const { return m_selection; }

    bool assisted() const;
    bool correct() const;
    json selection() const;
    QString unitId() const;

private:
    BuaBuaScoringCapture(BuaBuaScoringObservation observation, QString language, int candidateCount, QString selection)
        : m_observation(std::move(observation)), m_language(std::move(language)), m_candidateCount(candidateCount),
          m_selection(std::move(selection))
    {
    }

    BuaBuaScoringObservation m_observation;
    QString m_language;
    int m_candidateCount = 0;
    QString m_selection;
};

// Hands one answered question to the evidence service with its diagnostic; none when the
// observation is not capturable (the answer stays unscored).
std::optional<QCoro::Task<>> captureBuaBuaResponse(ScoringEvidenceService& service, ScoringSessionBuffer& buffer,
                                                   const BuaBuaScoringObservation& observation, int difficulty,
                                                   bool manual);

} // namespace zyv
