#pragma once

#include "platform/http/zyv_api_config.h"
#include "platform/http/zyv_http_client.h"
#include "core/sync/sync_owner_lease.h"
#include "core/sync/sync_status_store.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {
class AccessTokenStore;
class ScoreSnapshotLifecycle;
} // namespace zyv

// The shared half of the game-score and lesson-progress syncs (one flow), and the request helper
// and answer readers that the suggestion and user-data syncs use too.
namespace zyv::progresssync {

// What one push-and-pull sync did: the server's "accepted" count and the local rows the merge wrote.
struct Outcome {
    int64_t accepted = 0;
    int written = 0;
};

// The steps of one sync of `Row`s, each run under the owner lease.
template <typename Row>
struct Steps {
    std::function<std::vector<Row>()> readLocal;
    std::function<QCoro::Task<int64_t>(std::vector<Row>, QString)> push;
    std::function<QCoro::Task<std::vector<Row>>(QString)> pull;
    std::function<int(const std::vector<Row>&, const UserDataGuard&)> mergeGuarded;
};

// Captures the lease, then reads, pushes, pulls and merges, checking the lease after every step and
// handing it to the merge; announces committed rows, then records the contract's success. None when
// nobody who can sync is signed in (nothing sent, nothing recorded). StaleScoreSnapshot ends it.
template <typename Row>
QCoro::Task<std::optional<Outcome>> run(ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens, Steps<Row> steps,
                                        std::function<void()> onCommitted,
                                        std::shared_ptr<SyncStatusStore> statusStore, SyncOperationContract contract)
{
    const SyncOwnerLease lease = co_await SyncOwnerLease::capture(lifecycle, tokens);
    if (!lease.canSync())
        co_return std::nullopt;
    const QString token = *lease.accessToken();
    const std::vector<Row> local = steps.readLocal();
    lease.requireCurrent();
    Outcome outcome;
    outcome.accepted = co_await steps.push(local, token);
    lease.requireCurrent();
    const std::vector<Row> pulled = co_await steps.pull(token);
    lease.requireCurrent();
    outcome.written = steps.mergeGuarded(pulled, lease.requireCurrentGuard());
    lease.requireCurrent();
    if (outcome.written > 0 && onCommitted)
        onCommitted();
    lease.requireCurrent();
    statusStore->recordSuccess(SyncOperationResult::success(contract));
    lease.requireCurrent();
    co_return outcome;
}


// One request of every sync: through a fresh client, closed in every case, with the JSON accept
// header, the bearer token and the time-out. The caller judges the status.
QCoro::Task<ZYVHttpResponse> send(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method,
                                  QString path, QString accessToken, std::optional<json> body = std::nullopt);

// Readers of the answers. Each failure is a ZYVResponseFormatError that names the key at fault.
json answerObject(const ZYVHttpResponse& response);
// The list under `key`; empty when the key is absent or null.
json entryList(const json& answer, const char* key);
// An entry of that list, which must be an object.
const json& entryObject(const json& entry, const char* listKey);
QString requiredText(const json& entry, const char* key);
int64_t requiredInteger(const json& entry, const char* key);
UtcTime requiredTime(const json& entry, const char* key);
// A non-empty text that parses as a time, else none.
std::optional<UtcTime> optionalTime(const json& entry, const char* key);
// The push answer's "accepted" count, 0 when absent.
int64_t acceptedCount(const json& answer);

// A time as the wire carries it, or JSON null.
json timeOrNull(const std::optional<UtcTime>& time);

} // namespace zyv::progresssync
