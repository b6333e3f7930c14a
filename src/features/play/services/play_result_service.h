#pragma once

#include "core/access/user_access_profile.h"
#include "core/achievements/achievement_award_service.h"
#include "core/progression/progression_application_result.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"

#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace zyv {

struct GameResult;
class GameScoreRepository;
class ProgressionScoreService;
class ScoringEvidenceService;
class SqlitePlayResultStore;

// What a saved result changed; the same value for the first save and every repeat of it.
struct PlayResultSaveResult {
    ProgressionApplicationResult progression;
};

// The one way a finished game reaches the user database: owner and score checks, the session's
// evidence flushed, the progression prepared, one transaction, the refresh signal, then the awards
// frozen by that transaction. A result is saved once; a repeat returns the stored outcome.
class PlayResultService {
public:
    using ProfileReader = std::function<UserAccessProfile()>;
    using Guard = std::function<void()>;

    struct Collaborators {
        std::shared_ptr<GameScoreRepository> gameScores;   // only to prove it shares the store's database
        std::shared_ptr<const ProgressionScoreService> progression;
        std::shared_ptr<const AchievementAwardService> awards;
        ProfileReader profile;
        QPointer<ScoringEvidenceService> evidence;
        std::function<void()> resultSaved;   // told after each save, not awaited; may be empty
        std::shared_ptr<const ScoreConsumerPolicy> policy;
        std::shared_ptr<const SqlitePlayResultStore> store;
    };

    static constexpr int kSignalAttempts = 3;

    explicit PlayResultService(Collaborators collaborators);

    // StaleScoreSnapshot when the owner, the score context or the operation moved; state errors
    // "Result saving requires its original shared score policy.", "Result transaction requires one
    // native user database." and "Progress is waiting for local storage. Please retry saving.";
    // errors of the store and the services pass unchanged.
    QCoro::Task<PlayResultSaveResult> saveResult(std::shared_ptr<const GameResult> result) const;
    // Finishes the awards of every committed result of the context's owner still pending.
    QCoro::Task<std::vector<AchievementAwardResult>> resumePendingAwards(ScoreSnapshotContext context,
                                                                         Guard guard) const;

private:
    static QCoro::Task<PlayResultSaveResult> saveFor(std::shared_ptr<const Collaborators> c,
                                                     std::shared_ptr<const GameResult> result);
    static QCoro::Task<std::vector<AchievementAwardResult>> resumeFor(std::shared_ptr<const Collaborators> c,
                                                                      ScoreSnapshotContext context, Guard guard);

    std::shared_ptr<const Collaborators> m_c;
    // Saves still running, by operation and fingerprint: a second save of the same result (the
    // outro's and a retry) joins the first instead of racing it.
    std::shared_ptr<QHash<QString, SharedTask<PlayResultSaveResult>>> m_running =
        std::make_shared<QHash<QString, SharedTask<PlayResultSaveResult>>>();
};

} // namespace zyv
