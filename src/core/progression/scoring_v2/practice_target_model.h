#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

enum class PracticeAdjustment { ease, consolidate, probe, strongProbe };

// "PracticeAdjustment." and the value's name.
inline QString practiceAdjustmentText(PracticeAdjustment adjustment)
{
    static const char* const names[] = {"ease", "consolidate", "probe", "strongProbe"};
    return QStringLiteral("PracticeAdjustment.") + QString::fromLatin1(names[static_cast<int>(adjustment)]);
}

// One replayed response as a practice target sees it.
struct PracticeResponse {
    bool assisted = false;
    int band = 1;
    bool correct = false;
    bool firstAttempt = true;
    bool manual = false;
    QString questionInstanceId;
    bool repeatExposure = false;
    bool eligible = true;
};

// How hard the next practice of one field should be. A value: observe returns a new target.
class FieldPracticeTarget {
public:
    static constexpr int kWindow = 20;

    // "Invalid practice target" for a demand that is not finite or outside 1..5, or a window of
    // more than 20 entries.
    explicit FieldPracticeTarget(double demand = 1.0, PracticeAdjustment adjustment = PracticeAdjustment::consolidate,
                                 std::vector<bool> recent = {}, QSet<QString> observedQuestions = {});

    double demand() const { return m_demand; }
    PracticeAdjustment adjustment() const { return m_adjustment; }
    const std::vector<bool>& recent() const { return m_recent; }
    const QSet<QString>& observedQuestions() const { return m_observedQuestions; }

    // The target after one response; "Invalid practice observation" for an empty question id or a
    // band outside 1..5. The rvalue form reuses this target's question set instead of copying it.
    FieldPracticeTarget observe(const PracticeResponse& response) const&;
    FieldPracticeTarget observe(const PracticeResponse& response) &&;

private:
    static FieldPracticeTarget next(double demand, PracticeAdjustment adjustment, std::vector<bool> recent,
                                    QSet<QString> observed, const PracticeResponse& response);

    double m_demand;
    PracticeAdjustment m_adjustment;
    std::vector<bool> m_recent;
    QSet<QString> m_observedQuestions;
};

// How one rebuild of the targets went.
struct PracticeTargetReconstruction {
    int retainedAttempts = 0;
    int eligibleResponses = 0;
    int verifiedCeilingResponses = 0;

    bool operator==(const PracticeTargetReconstruction&) const = default;
};

// The practice targets of one snapshot's owner. Throws StaleScoreSnapshot when the snapshot
// belongs to another context.
class PracticeTargetVector {
public:
    PracticeTargetVector(ScoreSnapshotContext context, ScoreFieldMap<FieldPracticeTarget> targets, ScoreSnapshot snapshot,
                         PracticeTargetReconstruction reconstruction);

    const ScoreSnapshotContext& context() const { return m_context; }
    const ScoreFieldMap<FieldPracticeTarget>& targets() const { return m_targets; }
    const ScoreSnapshot& snapshot() const { return m_snapshot; }
    const PracticeTargetReconstruction& reconstruction() const { return m_reconstruction; }

    std::optional<FieldPracticeTarget> field(BiblicalLanguage language, LanguageSkill skill) const;

private:
    ScoreSnapshotContext m_context;
    ScoreFieldMap<FieldPracticeTarget> m_targets;
    ScoreSnapshot m_snapshot;
    PracticeTargetReconstruction m_reconstruction;
};

} // namespace zyv
