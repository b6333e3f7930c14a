#pragma once

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/sync/http_suggestion_transport.h"
#include "core/sync/sync_owner_lease.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace zyv {

class AccessTokenStore;
class SuggestionRepository;
class SyncStatusStore;

// What one suggestion sync did. `incomplete`: skipped (nobody signed in) or failed.
struct SuggestionSyncResult {
    bool incomplete = true;
    int skippedLocal = 0;    // waiting suggestions the store would refuse: not sent, left as they are
    int skippedRemote = 0;   // server copies that could not be read or that the store refused

    static SuggestionSyncResult incompleteResult() { return {}; }
    bool operator==(const SuggestionSyncResult&) const = default;
};

// Sends the learner's suggestions to the server and brings the server's review states back. The
// server is authoritative for review state; a local copy wins only where it is newer.
class RemoteSuggestionService {
public:
    RemoteSuggestionService(HttpSuggestionTransport transport, std::shared_ptr<SyncStatusStore> statusStore,
                            ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens = nullptr);

    QCoro::Task<SyncOwnerLease> captureOwnerLease() const;
    // The local suggestion as the server accepted it (its local id and fields kept), or none when
    // nobody is signed in. Fails with StaleScoreSnapshot, SuggestionSyncException,
    // ZYVNetworkException or ZYVResponseFormatError.
    QCoro::Task<std::optional<UserSuggestion>> submitSuggestionNow(UserSuggestion suggestion,
                                                                   SyncOwnerLease lease) const;
    // Submits every waiting suggestion (newest change first), fetches the server's list and merges
    // both. The first failing submission ends the run with its error; so does an owner change.
    QCoro::Task<SuggestionSyncResult> syncLocalSuggestions(std::shared_ptr<SuggestionRepository> repository) const;

    struct Settings {
        HttpSuggestionTransport transport;
        std::shared_ptr<SyncStatusStore> statusStore;
        QPointer<ScoreSnapshotLifecycle> lifecycle;
        AccessTokenStore* tokens;
    };

private:
    // Shared with running calls, which may outlive the service.
    std::shared_ptr<const Settings> m_settings;
};

} // namespace zyv
