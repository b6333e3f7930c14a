#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/retained_evidence_reader.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/scoring_baseline.h"
#include "core/progression/study_difficulty.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class LanguageSkillRepository;
class ScoreSnapshotRepository;
class UserDatabase;

// Rebuilds the current owner's practice targets on each read: from the projection a snapshot
// carries, or, without one, by replaying the retained evidence itself; legacy skill scores fill
// the fields the projection lacks and completed focus sessions lay their demands over the result.
// Nothing is stored.
class SqlitePracticeTargets : public std::enable_shared_from_this<SqlitePracticeTargets> {
public:
    using BaselineLoader = std::function<QCoro::Task<ScoringBaseline>()>;

    SqlitePracticeTargets(UserDatabase& database, std::shared_ptr<ScoreSnapshotRepository> snapshots,
                          RetainedEvidenceLimits limits = {}, BaselineLoader loadBaseline = {});

    // The targets of the snapshot's owner, or none when the evidence is over budget or cannot be
    // replayed. StaleScoreSnapshot whenever the snapshot stops being current during the read; on
    // the projection path other failures (a focus checkpoint of an unknown schema) reach the caller.
    QCoro::Task<std::optional<PracticeTargetVector>> read(ScoreSnapshot snapshot);

    // The target a legacy skill score stands for: demand 1 + 4 × (score/1000 × confidence′ × samples′),
    // confidence and samples/16 clamped to 0.15..1; demand 1 without samples.
    static double legacyDemand(int64_t score, double confidence, int64_t sampleCount);
    // Adds a legacy target for every field that has neither a target nor a projected field.
    static PracticeTargetVector withLegacyPracticeTargets(const PracticeTargetVector& vector,
                                                          const VocabularyScoreProjection& projection);

private:
    static QCoro::Task<std::optional<PracticeTargetVector>> readFor(std::shared_ptr<SqlitePracticeTargets> self,
                                                                    ScoreSnapshot snapshot);
    static QCoro::Task<std::optional<PracticeTargetVector>> replayFor(std::shared_ptr<SqlitePracticeTargets> self,
                                                                      ScoreSnapshot snapshot);
    UserDatabase& database() const;

    QPointer<UserDatabase> m_database;
    std::shared_ptr<ScoreSnapshotRepository> m_snapshots;
    RetainedEvidenceLimits m_limits;
    BaselineLoader m_loadBaseline;
};

// The number of verses of a Zuzedude session, from the scope's difficulty or, when adaptive, from
// the larger of the Hebrew reading and comprehension legacy scores. Made for one call.
class LegacyPracticeTargets {
public:
    explicit LegacyPracticeTargets(std::shared_ptr<LanguageSkillRepository> skills,
                                   std::shared_ptr<ScoreSnapshotRepository> snapshots = nullptr);

    // 1 to 8. StaleScoreSnapshot when the owner or lease changed during the read.
    QCoro::Task<int> zuzedudeVerseCount(StudyDifficulty difficulty) const;
    static int verseCountForScore(int64_t score);

private:
    std::shared_ptr<LanguageSkillRepository> m_skills;
    std::shared_ptr<ScoreSnapshotRepository> m_snapshots;
};

} // namespace zyv
