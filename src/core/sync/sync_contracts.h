#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// How a contract resolves two versions of a record.
enum class SyncConflictPolicy { appendOnly, remoteUpdatedAtWins, serverAuthoritative, manualReview };

// The phrase screens show for a policy ("newest update wins").
QString conflictPolicyPhrase(SyncConflictPolicy policy);

// What is synchronised and how conflicts resolve; `id` is also the suffix of its status key.
struct SyncOperationContract {
    QString id;
    QString label;
    SyncConflictPolicy conflictPolicy = SyncConflictPolicy::manualReview;
    bool retryable = true;

    bool operator==(const SyncOperationContract&) const = default;
};

// The seven contracts; every piece of code that names one uses these.
struct SyncContracts {
    static const SyncOperationContract& lessonProgress();
    static const SyncOperationContract& gameScores();
    static const SyncOperationContract& suggestions();
    static const SyncOperationContract& forumPosts();
    static const SyncOperationContract& forumDrafts();
    static const SyncOperationContract& accountProfile();
    static const SyncOperationContract& userData();
    // In the order diagnostics list them.
    static const std::vector<SyncOperationContract>& all();
};

enum class SyncResultStatus { success, failed, skipped };

// Kinds of failure the user-data sync tells apart: a malformed answer, a 401, any other non-2xx.
enum class SyncErrorKind { validation, auth, server };

// A sync request that failed with an answer: what kind of failure, and the HTTP status when there
// was one. Each sync throws its own subclass.
class SyncException : public UserFacingError {
public:
    SyncException(QString message, SyncErrorKind kind, std::optional<int> statusCode = std::nullopt)
        : UserFacingError(std::move(message)), m_kind(kind), m_statusCode(statusCode)
    {
    }
    SyncErrorKind kind() const { return m_kind; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    SyncErrorKind m_kind;
    std::optional<int> m_statusCode;
};

// The result of one sync operation; only a success carries a time.
struct SyncOperationResult {
    QString contractId;
    SyncResultStatus status = SyncResultStatus::failed;
    std::optional<UtcTime> completedAt;

    static SyncOperationResult success(const SyncOperationContract& contract,
                                       std::optional<UtcTime> completedAt = std::nullopt);
    static SyncOperationResult failed(const SyncOperationContract& contract);
    // Nobody is signed in, or a sync of the same kind is already running.
    static SyncOperationResult skippedAuth(const SyncOperationContract& contract);

    bool operator==(const SyncOperationResult&) const = default;
};

struct SyncDiagnosticsEntry {
    SyncOperationContract contract;
    std::optional<UtcTime> lastSuccess;
};

} // namespace zyv
