#pragma once

#include "core/achievements/achievement_award_service.h"
#include "core/progression/play_result_commit.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Database;
class Row;
}

struct GameResult;
class PreparedGameProgression;
class UserDatabase;

// The durable half of result saving: one operation row per saved result in
// play_result_operations, everything the result changes written in one transaction, and the
// frozen awards written afterwards in short transactions of their own. Every operation calls the
// caller's guard before and after each database step; a guard's throw rolls back what its
// transaction wrote.
class SqlitePlayResultStore {
public:
    using Guard = std::function<void()>;
    using Result = std::shared_ptr<const GameResult>;

    static constexpr const char* kContextCheckpointPrefix = "context-knowledge-v1:";
    static constexpr int kRecoveryPageSize = 100;
    // The longest the recovery holds the UI thread before it lets the event loop run.
    static constexpr qint64 kRecoverySliceMs = 8;

    // `clock`: the time of the context-knowledge reward windows.
    explicit SqlitePlayResultStore(UserDatabase& database, Clock clock = systemClock());

    UserDatabase& userDatabase() const { return *m_state->database; }

    // The stored commit of the result's operation, or none; read outside any transaction.
    QCoro::Task<std::optional<PlayResultCommit>> findCommitted(Result result, Guard guard) const;
    // The one transaction of a result. A stored operation of the same result is returned as it is
    // (committedNow false) without writing anything.
    QCoro::Task<PlayResultCommit> commit(Result result, PreparedGameProgression prepared, Guard guard,
                                         std::shared_ptr<const AchievementAwardService> awards,
                                         std::optional<AchievementSignalSnapshot> captured) const;
    // Writes the frozen candidates of the result's stored operation that are not yet unlocked and
    // marks its awards complete; none when the operation froze no awards.
    QCoro::Task<std::optional<AchievementAwardResult>> completeAwards(Result result, Guard guard) const;
    // Finishes every pending operation of the account (none: the guest), one transaction each,
    // reading the log in pages and yielding to the event loop between them.
    QCoro::Task<std::vector<AchievementAwardResult>> resumePendingAwards(std::optional<QString> accountId,
                                                                         Guard guard) const;

    // [account or null, game, session] as JSON text.
    static QString operationId(const GameResult& result);
    // The digest of what makes the result this result, and the text it is taken of.
    static json fingerprintInput(const GameResult& result);
    static QString fingerprint(const GameResult& result);

private:
    struct State {
        UserDatabase* database = nullptr;
        Clock clock;
    };

    static QCoro::Task<std::vector<AchievementAwardResult>> resumeFor(std::shared_ptr<const State> state,
                                                                      std::optional<QString> accountId, Guard guard);
    static PlayResultCommit readRow(const GameResult& result, const sql::Row& row);
    static ProgressionApplicationResult rewardContext(const State& state, sql::Database& transaction,
                                                      const GameResult& result,
                                                      ProgressionApplicationResult progression, const Guard& guard);
    static std::optional<AchievementAwardResult> finishAwards(sql::Database& transaction, PlayResultCommit record,
                                                              const QString& operationId, const Guard& guard);
    static std::optional<AchievementAwardResult> recoverRow(sql::Database& transaction, const QString& operationId,
                                                            const std::optional<QString>& accountId,
                                                            const Guard& guard);

    std::shared_ptr<const State> m_state;
};

} // namespace zyv
