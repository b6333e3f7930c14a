#pragma once

#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "features/play/parse_steps/dik_duk_source_identities.h"
#include "features/play/parse_steps/dik_duk_task_semantics.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "features/play/study_scope/required_stimulus.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

// The pinned morphology proposal: one source profile per source-qualified code, the corpus
// prevalence of each feature value, and the census it was computed from.
class DikDukMorphologyProposal {
public:
    using Loader = std::function<QCoro::Task<QByteArray>()>;

    struct Pins {
        QString proposalSha256;
        QString sourcesSha256;
        QString databaseSha256;
    };
    static Pins compiledPins();

    // Never fails: a missing or invalid proposal is none; a missing or invalid census leaves the
    // proposal without source identities. The census is read only after the proposal.
    static QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> load(Loader proposalLoader,
                                                                             Loader sourceLoader);
    // The installed assets through AssetBundle, as the play screen loads them once.
    static QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> loadInstalled();
    // Throws ScoringFormatError ("Unpinned Morphology proposal", "Unsupported Morphology proposal",
    // malformed JSON) or a JSON type error for a missing object.
    static DikDukMorphologyProposal fromBytes(const QByteArray& bytes,
                                              std::shared_ptr<const DikDukSourceIdentities> sourceIdentities);
    static DikDukMorphologyProposal fromBytes(const QByteArray& bytes,
                                              std::shared_ptr<const DikDukSourceIdentities> sourceIdentities,
                                              const Pins& pins);

    const DikDukSourceProfiles& profiles() const { return m_profiles; }
    const json* unit(const QString& id) const;
    qsizetype unitCount() const { return m_units.size(); }
    // The distinct families of the units of one language, in first appearance.
    const QStringList& familiesOf(const QString& language) const;
    const DikDukSourceIdentities* sourceIdentities() const { return m_sourceIdentities.get(); }
    const DikDukChoiceVocabulary& choiceVocabulary() const { return m_choiceVocabulary; }

private:
    DikDukSourceProfiles m_profiles;
    QHash<QString, json> m_units;
    QHash<QString, QStringList> m_familiesByLanguage;
    std::shared_ptr<const DikDukSourceIdentities> m_sourceIdentities;
    DikDukChoiceVocabulary m_choiceVocabulary;
};

// One feature's part in a step's answer.
struct DikDukAllocationRole {
    QString family;
    std::optional<QString> feature;
    QString role;
    double share = 0.0;
    std::optional<QString> unitId;
    std::optional<int64_t> occurrences;
    std::optional<int64_t> familyOccurrences;
    std::optional<double> familyWeight;
};

// Which feature a step's answer is evidence of: at most one role carries the whole answer.
class DikDukResponseAllocation {
public:
    // Throws std::invalid_argument "Invalid single-feature response allocation".
    DikDukResponseAllocation(QString languageCode, std::vector<DikDukAllocationRole> roles, json identity);

    const QString& languageCode() const { return m_languageCode; }
    const std::vector<DikDukAllocationRole>& roles() const { return m_roles; }
    const QString& fingerprint() const { return m_fingerprint; }
    json fingerprintValues() const;
    double candidateAllocated() const;

private:
    QString m_languageCode;
    std::vector<DikDukAllocationRole> m_roles;
    QString m_fingerprint;
};

// Whether one step's answer is measurable morphology evidence, and why not.
struct DikDukMorphologyDiagnostic {
    RequiredStimulus stimulus;
    std::shared_ptr<const DikDukResponseAllocation> responseAllocation;
    QString morphologyCode;
    QString segmentCode;
    std::optional<QString> featureFamily;
    QString correctCode;
    std::optional<QString> measurableUnitId;
    std::optional<int64_t> classifierId;
    std::optional<int64_t> interpretationId;
    std::optional<QString> descriptorFingerprint;
    bool sourceIdentityMatched = false;
    std::optional<QString> sourceKey;
    std::vector<std::pair<QString, std::optional<QString>>> classifierFeatures;
    QStringList reasons;
    std::vector<DikDukChoice> choices;
    std::vector<DikDukChoiceProvenance> choiceProvenances;
    DikDukTaskSemantics taskSemantics;
    DikDukSegmentRoleReview segmentRoleReview;
    QStringList priorCorrectCodes;
    QStringList fixedCueCodes;

    bool isMeasurable() const { return reasons.isEmpty(); }

    static DikDukMorphologyDiagnostic forStep(const DikDukRound& round, int stepIndex, StudyFormSource formSource,
                                              const DikDukMorphologyProposal* proposal);

    // The graded families in allocation order, and the family name of a dimension.
    static const std::vector<std::pair<MorphLabelDimension, QString>>& gradedFamilies();
    static std::optional<QString> familyOf(MorphLabelDimension dimension);
};

} // namespace zyv
