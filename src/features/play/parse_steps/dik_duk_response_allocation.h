#pragma once

#include "features/play/parse_steps/dik_duk_morphology_proposal.h"
#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ScoringSelectionSnapshot;
struct ScoringTimingSample;

// Who answers one source feature of a word: which steps ask it and whether one of them is the
// single measurable proposal for it.
struct DikDukTaskRole {
    int segmentIndex = 0;
    QString family;                   // graded family, or "<dimension>:<slot>" for an extra slot
    std::optional<QString> feature;   // the segment's feature code, or the slot's text
    QString role;                     // "single_source_role_proposal", "excluded_response", …
    std::vector<int> stepIndices;
    std::optional<QString> unitId;    // of the single proposing step
};

// The whole-task role allocation of one round: every source feature of every segment and every
// extra tile, against the steps that were generated.
class DikDukTaskAllocation {
public:
    // Throws std::invalid_argument "Invalid whole-task role allocation".
    DikDukTaskAllocation(QStringList stepCodes, QString languageCode, QStringList responseFingerprints,
                         std::vector<DikDukTaskRole> roles, json identity);

    const QString& languageCode() const { return m_languageCode; }
    const std::vector<DikDukTaskRole>& roles() const { return m_roles; }
    const QStringList& responseFingerprints() const { return m_responseFingerprints; }
    const QStringList& stepCodes() const { return m_stepCodes; }
    const QString& fingerprint() const { return m_fingerprint; }
    json fingerprintValues() const;
    // Per step: the share of all roles that are a single proposal bound to that step alone.
    std::vector<double> candidateStepShares() const;

private:
    QStringList m_stepCodes;
    QString m_languageCode;
    QStringList m_responseFingerprints;
    std::vector<DikDukTaskRole> m_roles;
    QString m_fingerprint;
};

// Throws std::invalid_argument "Whole-task diagnostics must cover every generated step" unless
// there is one diagnostic per step (and at least one).
DikDukTaskAllocation auditDikDukTaskAllocation(const DikDukRound& round,
                                               const std::vector<DikDukMorphologyDiagnostic>& diagnostics);

// The task allocations of every candidate round a leg's builder enumerated, and the fingerprint
// of the whole feature window the leg's answers were asked in.
class DikDukAnswerableSupport {
public:
    // Throws std::invalid_argument "Final builder support was not enumerated" for a round set
    // built without its pool support.
    // `diagnostics`, when given, holds the step diagnostics of the support's candidate rounds in
    // their order, as the caller already made them for the same form source and proposal.
    static DikDukAnswerableSupport capture(const DikDukRoundSet& roundSet, StudyFormSource formSource,
                                           const DikDukMorphologyProposal* proposal,
                                           const ScoringSelectionSnapshot& selectionSnapshot,
                                           const std::vector<std::vector<DikDukMorphologyDiagnostic>>* diagnostics =
                                               nullptr);

    // The stored allocation of a round; null for a round the builder did not enumerate.
    std::shared_ptr<const DikDukTaskAllocation> allocationFor(const QString& roundId) const;
    const QStringList& allocationOrder() const { return m_order; }
    const QString& fingerprint() const { return m_fingerprint; }

private:
    QHash<QString, std::shared_ptr<const DikDukTaskAllocation>> m_allocations;
    QStringList m_order;   // round ids in order of first storage
    QString m_fingerprint;
};

// One step's response allocation bound to the answer given.
class DikDukCapturedAllocation {
public:
    DikDukCapturedAllocation(std::optional<bool> assisted, bool correct, QString questionKey,
                             std::shared_ptr<const DikDukResponseAllocation> responseAllocation, QString chosenCode,
                             std::optional<QString> selectionJson, std::optional<QString> supportFingerprint);

    const DikDukResponseAllocation& responseAllocation() const { return *m_responseAllocation; }
    const QString& questionKey() const { return m_questionKey; }
    const std::optional<QString>& supportFingerprint() const { return m_supportFingerprint; }
    const std::optional<bool>& assisted() const { return m_assisted; }
    const QString& fingerprint() const { return m_fingerprint; }

private:
    std::shared_ptr<const DikDukResponseAllocation> m_responseAllocation;
    QString m_questionKey;
    std::optional<QString> m_supportFingerprint;
    std::optional<bool> m_assisted;
    QString m_fingerprint;
};

// The round's task allocation bound to the answers given so far in the round.
class DikDukCapturedTaskAllocation {
public:
    // Throws std::invalid_argument "Task response index out of range".
    DikDukCapturedTaskAllocation(std::vector<DikDukCapturedAllocation> priorResponses,
                                 DikDukCapturedAllocation response, int stepIndex,
                                 std::shared_ptr<const DikDukTaskAllocation> taskAllocation);

    const DikDukTaskAllocation& taskAllocation() const { return *m_taskAllocation; }
    int stepIndex() const { return m_stepIndex; }
    const DikDukCapturedAllocation& response() const { return m_response; }
    const std::vector<DikDukCapturedAllocation>& priorResponses() const { return m_priorResponses; }
    const QStringList& reviewGates() const { return m_reviewGates; }
    double candidateObservedShare() const { return m_candidateObservedShare; }
    const QString& fingerprint() const { return m_fingerprint; }

private:
    std::shared_ptr<const DikDukTaskAllocation> m_taskAllocation;
    int m_stepIndex = 0;
    DikDukCapturedAllocation m_response;
    std::vector<DikDukCapturedAllocation> m_priorResponses;
    QStringList m_reviewGates;
    double m_candidateObservedShare = 0.0;
    QString m_fingerprint;
};

// What the screen records on the first answer to a step.
class DikDukFirstResponse {
public:
    DikDukFirstResponse(DikDukMorphologyDiagnostic diagnostic, bool correct,
                        std::vector<DikDukCapturedAllocation> priorResponses, const QString& questionKey,
                        const QString& chosenCode, const ScoringSelectionSnapshot* selectionSnapshot, int stepIndex,
                        const DikDukAnswerableSupport* support,
                        std::shared_ptr<const DikDukTaskAllocation> taskAllocation,
                        const std::optional<ScoringTimingSample>& timingSample);

    const DikDukMorphologyDiagnostic& diagnostic() const { return m_diagnostic; }
    const DikDukCapturedAllocation& allocation() const { return m_allocation; }
    const DikDukCapturedTaskAllocation& taskAllocation() const { return m_taskAllocation; }

private:
    DikDukMorphologyDiagnostic m_diagnostic;
    DikDukCapturedAllocation m_allocation;
    DikDukCapturedTaskAllocation m_taskAllocation;
};

} // namespace zyv
