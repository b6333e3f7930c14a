#pragma once

#include "core/progression/practice_origin.h"
#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/study_difficulty.h"
#include "features/play/models/game_metadata.h"
#include "features/play/models/game_session.h"
#include "features/play/study_scope/study_scope.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class LanguageSkillRepository;
struct LanguageSkillReadModel;

// What a factory reads: stored skills (without a snapshot), the snapshot repository (the
// policy's own wins), the consumer policy, the practice targets, and the sessions' clock.
using GameSessionPracticeTargetsRead = std::function<QCoro::Task<std::optional<PracticeTargetVector>>(ScoreSnapshot)>;

struct GameSessionFactoryCollaborators {
    std::shared_ptr<LanguageSkillRepository> languageSkills;   // stored skills, read without a snapshot
    std::shared_ptr<ScoreSnapshotRepository> snapshotRepository;   // the policy's own wins
    std::optional<ScoreConsumerPolicy> consumerPolicy;
    GameSessionPracticeTargetsRead practiceTargets;
    Clock clock = systemClock();   // the sessions' clock
};

struct GameSessionCreateOptions {
    std::optional<ScoreSnapshot> scoreSnapshot;         // one the caller already read
    std::optional<ScoreSnapshotContext> scoreContext;   // accepted and ignored
};

// Builds the session of a game when it loads: its active languages, difficulty (the scope's, or
// adaptive from the learner's scores), practice origin, the demands of adaptive focus practice,
// and the score context, operation and write guard its evidence is written under. Made per load.
class GameSessionFactory {
public:
    using PracticeTargetsRead = GameSessionPracticeTargetsRead;
    using Collaborators = GameSessionFactoryCollaborators;
    using CreateOptions = GameSessionCreateOptions;

    explicit GameSessionFactory(Collaborators collaborators);

    // StaleScoreSnapshot when the snapshot, its context or the practice targets are not current;
    // ScoreConsumerUnavailable when a provisional score is needed and unavailable.
    QCoro::Task<std::unique_ptr<GameSession>> create(GameMetadata game, StudyScope scope, CreateOptions options = {}) const;

    // Own content for the games that play their own material, else the focus origin, else the
    // scope's deck.
    static PracticeOrigin practiceOrigin(const GameMetadata& game, const StudyScope& scope);

    // The scope's one language when the game has it, else all the game's languages.
    static std::vector<BiblicalLanguage> activeLanguages(const GameMetadata& game, const StudyScope& scope);
    static int explicitDifficulty(StudyDifficulty difficulty);
    // A legacy score shrunk toward 500 when it rests on little evidence; none with too little.
    static std::optional<double> adjustedScore(const LanguageSkillReadModel& model);

private:
    static QCoro::Task<std::unique_ptr<GameSession>> createFor(Collaborators c, GameMetadata game, StudyScope scope,
                                                               std::optional<ScoreSnapshot> snapshot);
    static int adaptiveDifficulty(const Collaborators& c, const GameMetadata& game,
                                  const std::vector<BiblicalLanguage>& languages,
                                  const std::optional<ScoreSnapshot>& snapshot);

    Collaborators m_collaborators;
};

} // namespace zyv
