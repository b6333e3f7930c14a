#pragma once

#include "core/progression/scoring_v2/field_scores.h"
#include "core/progression/scoring_v2/practice_target_model.h"
#include "platform/json/json.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace zyv {

enum class ScoreAssessment { unavailable, unassessed, provisional };

// Evidence that a field's hardest band was mastered. No projection of this system builds one
// that qualifies, so every field carries the empty record.
struct HardestBandQualification {
    std::array<int, 4> counts{};
    std::array<bool, 3> flags{};
    std::optional<int> band;

    bool qualifies() const { return false; }
    bool operator==(const HardestBandQualification&) const = default;
};

// The provisional score of one field as read from retained evidence.
struct ScoreFieldProjection {
    std::optional<QString> policyVersion;
    ScoreAssessment assessment = ScoreAssessment::unassessed;
    std::optional<double> masteryScore;
    double confidence = 0.0;
    int observations = 0;
    HardestBandQualification hardestBand;

    std::optional<double> score() const;
    std::optional<int> displayScore() const;
    QString label() const;

    static const ScoreFieldProjection& unavailable();
    static const ScoreFieldProjection& unassessedField();
};

// Brings a rating onto the 0..999 display scale; argument errors name "masteryScore" or "score".
struct ScoreConversionV2 {
    static double convert(double masteryScore);
    static int round(double score);
};

// The ten projected fields in their order: Hebrew vocabulary, reading, morphology and
// comprehension, then Aramaic and Greek vocabulary, reading and morphology.
const std::array<ScoreFieldKey, 10>& projectedScoreFields();

// The provisional scores and practice targets rebuilt from one owner's retained evidence.
class VocabularyScoreProjection {
public:
    VocabularyScoreProjection(ScoreSnapshotContext context, ScoreFieldMap<ScoreFieldProjection> fieldProjections,
                              ScoreFieldMap<FieldPracticeTarget> practiceTargets,
                              PracticeTargetReconstruction reconstruction, int retainedAttempts, int64_t retainedBytes);

    const ScoreSnapshotContext& context() const { return m_context; }
    const ScoreFieldMap<ScoreFieldProjection>& fieldProjections() const { return m_fieldProjections; }
    const ScoreFieldMap<FieldPracticeTarget>& practiceTargets() const { return m_practiceTargets; }
    const PracticeTargetReconstruction& reconstruction() const { return m_reconstruction; }
    int retainedAttempts() const { return m_retainedAttempts; }
    int64_t retainedBytes() const { return m_retainedBytes; }

    // The projection of the field, or the unassessed projection when it has none.
    const ScoreFieldProjection& field(BiblicalLanguage language, LanguageSkill skill) const;
    // Throws StaleScoreSnapshot when the snapshot is not of this projection's context.
    PracticeTargetVector targets(const ScoreSnapshot& snapshot) const;

private:
    ScoreSnapshotContext m_context;
    ScoreFieldMap<ScoreFieldProjection> m_fieldProjections;
    ScoreFieldMap<FieldPracticeTarget> m_practiceTargets;
    PracticeTargetReconstruction m_reconstruction;
    int m_retainedAttempts;
    int64_t m_retainedBytes;
};

// Collects the field scores of one replay, attempt by attempt in replay order.
class VocabularyProjectionAccumulator {
public:
    static constexpr int64_t kExposureWindowMs = 86400000;

    // Format error "Unordered local projection time" for a time before the last one or below 0.
    void observe(int64_t atMs, int band, bool cleanFirstAttempt, const json& evidence, BiblicalLanguage language,
                 const QString& unitId);
    VocabularyScoreProjection freeze(const ScoreSnapshotContext& context,
                                     const ScoreFieldMap<FieldPracticeTarget>& reconstructedTargets,
                                     const PracticeTargetReconstruction& reconstruction, int retainedAttempts,
                                     int64_t retainedBytes) const;

    // The demand band whose expected first-attempt success is 0.8 for the rating.
    static double demandBand(double rating, int referenceChoices);

    const ScoreFieldMap<SimpleFieldScore>& scores() const { return m_scores; }
    const QHash<QString, int64_t>& lastExposureAt() const { return m_lastExposureAt; }
    int64_t lastObservedAt() const { return m_lastObservedAt; }
    // An accumulator as a replay left it, for a replay that goes on from a checkpoint.
    static VocabularyProjectionAccumulator restore(ScoreFieldMap<SimpleFieldScore> scores,
                                                   QHash<QString, int64_t> lastExposureAt, int64_t lastObservedAt);

private:
    ScoreFieldMap<SimpleFieldScore> m_scores;
    QHash<QString, int64_t> m_lastExposureAt;
    int64_t m_lastObservedAt = 0;
};

} // namespace zyv
