#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/user_data/user_data_enums.h"
#include "core/user_data/user_records.h"
#include "features/play/placement/placement_estimator.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ScoreSnapshotRepository;
class ScoringEvidenceService;
class ScoringSessionBuffer;
class UserDatabase;

struct PlacementScoreApplication {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    PlacementSegmentResult result;
};

// One legacy score row written by a placement.
struct PlacementScoreChange {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<UserLanguageSkill> previous;
    UserLanguageSkill updated;
    int correctCount = 0;
    int questionCount = 0;
};

struct PlacementScoreApplicationOutcome {
    std::vector<PlacementScoreApplication> applications;
    std::vector<PlacementScoreChange> changes;
    std::optional<ScoreSnapshot> snapshot;   // legacy scoring
    std::optional<ScoreConsumerView> view;   // provisional scoring
};

// Makes a finished placement durable: legacy language-skill rows, or, with a score consumer policy,
// the stored evidence plus a practice reset per placed field. Every step is fenced by the score
// context of the run; an owner switch ends the work with StaleScoreSnapshot.
class PlacementScoreApplicationService {
public:
    PlacementScoreApplicationService(UserDatabase& database, std::function<void()> onChanged,
                                     std::shared_ptr<ScoreSnapshotRepository> snapshots,
                                     std::shared_ptr<const ScoreConsumerPolicy> policy);

    QCoro::Task<std::vector<PlacementScoreChange>> apply(std::vector<PlacementScoreApplication> applications,
                                                          std::optional<ScoreSnapshotContext> context);
    // The caller keeps the buffer and the evidence service alive until the task ends.
    QCoro::Task<PlacementScoreApplicationOutcome> applyCommitted(std::vector<PlacementScoreApplication> applications,
                                                                 ScoringSessionBuffer* buffer,
                                                                 ScoringEvidenceService* evidence,
                                                                 std::optional<ScoreSnapshotContext> context,
                                                                 std::optional<ScoreConsumerOperation> operation);

private:
    std::shared_ptr<ScoreSnapshotRepository> repository() const;
    std::optional<ScoreSnapshotContext> fixContext(const std::optional<ScoreSnapshotContext>& given) const;
    void checkContext(const std::optional<ScoreSnapshotContext>& context) const;
    std::vector<PlacementScoreChange> writeRows(const std::vector<PlacementScoreApplication>& applications,
                                                const std::function<void()>& guard);

    UserDatabase& m_database;
    std::function<void()> m_onChanged;
    std::shared_ptr<ScoreSnapshotRepository> m_snapshots;
    std::shared_ptr<const ScoreConsumerPolicy> m_policy;
};

} // namespace zyv
