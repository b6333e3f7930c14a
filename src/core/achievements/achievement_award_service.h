#pragma once

#include "core/achievements/achievement_signal_snapshot.h"
#include "core/achievements/frozen_achievement_awards.h"
#include "core/progression/score_policy_source.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class AchievementRepository;
class ContextProgressRepository;
class GameScoreRepository;
class LanguageSkillRepository;
class LessonProgressRepository;
class SuggestionRepository;

// Its presence means an award pass ran.
struct AchievementAwardResult {};

// Decides which achievements a learner has earned and writes them once: it captures the signals
// the rules read, freezes a result's candidates inside the result's transaction, and unlocks
// awards outside it, each in its own transaction. A stored unlock time is never moved.
class AchievementAwardService {
public:
    struct Repositories {
        std::shared_ptr<AchievementRepository> achievements;
        std::shared_ptr<LanguageSkillRepository> languageSkills;
        std::shared_ptr<GameScoreRepository> gameScores;
        std::shared_ptr<LessonProgressRepository> lessonProgress;
        std::shared_ptr<ContextProgressRepository> contextProgress;
        std::shared_ptr<SuggestionRepository> suggestions;
    };

    AchievementAwardService(Repositories repositories, ScoreConsumerPolicySource policy, Clock clock = systemClock());

    // StaleScoreSnapshot when the context is not current, the score view belongs to another
    // account, or the scores move during the capture.
    QCoro::Task<AchievementSignalSnapshot> captureSignals(UserAccessProfile profile,
                                                          std::optional<ScoreSnapshotContext> context) const;
    // Captures and unlocks what is earned; nothing for a guest.
    QCoro::Task<AchievementAwardResult> evaluateAndAward(UserAccessProfile profile,
                                                         std::optional<ScoreSnapshotContext> expectedContext = {}) const;
    // The candidates of a result, from the signals captured before it and the rows as they stand
    // after it was applied (inside its transaction). Already unlocked rows are candidates too.
    FrozenAchievementAwards freezeResultAwards(const AchievementSignalSnapshot& captured,
                                               std::optional<UserContextProgress> contextProgress,
                                               std::vector<UserGameScore> gameScores,
                                               std::vector<UserLanguageSkill> languageSkills) const;

    const ScoreConsumerPolicySource& policySource() const { return m_state->policy; }

    // The earned ids in rule order, without repeats.
    static std::vector<QString> earnedIds(const AchievementSignalSnapshot& snapshot);

private:
    struct State {
        Repositories repositories;
        ScoreConsumerPolicySource policy;
        Clock clock;
    };

    static QCoro::Task<AchievementSignalSnapshot> captureFor(std::shared_ptr<const State> state,
                                                             UserAccessProfile profile,
                                                             std::optional<ScoreSnapshotContext> context);
    static QCoro::Task<AchievementAwardResult> evaluateFor(std::shared_ptr<const State> state, UserAccessProfile profile,
                                                           std::optional<ScoreSnapshotContext> expectedContext);
    static void awardFromSnapshot(const State& state, const AchievementSignalSnapshot& snapshot, const ScoreGuard& guard);

    std::shared_ptr<const State> m_state;
};

} // namespace zyv
