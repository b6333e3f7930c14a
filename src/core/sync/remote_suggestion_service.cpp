/*
 * Submits waiting suggestions, fetches the server's list and merges both into the local
 * repository. One owner lease spans the whole run and is checked again after each awaited call, so
 * that answers for a previous owner are not merged. Accepted copies are gathered in memory and
 * handed to a single guarded merge, after which the success is recorded. The public methods pass
 * the shared settings on to free coroutines, which do not need the service object.
 */
#include "core/sync/remote_suggestion_service.h"

#include "core/links/app_link_resolver.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/sync/sync_status_store.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {

using SuggestionSettings = RemoteSuggestionService::Settings;

QCoro::Task<std::optional<UserSuggestion>> submitNow(std::shared_ptr<const SuggestionSettings> settings,
                                                     UserSuggestion suggestion, SyncOwnerLease lease)
{
    // The lease may have been captured well before this call, so an owner change since then stops
    // it before anything is sent.
    lease.requireCurrent();
    if (!lease.canSync())
        co_return std::nullopt;
    const UserSuggestion server = co_await settings->transport.submitSuggestion(suggestion, *lease.accessToken());
    lease.requireCurrent();
    // Starts from the local copy and overwrites only the review fields, so an answer that words
    // the suggestion differently cannot change the learner's text.
    UserSuggestion accepted = suggestion;
    accepted.updatedAt = server.updatedAt;
    accepted.remoteId = server.remoteId;
    accepted.status = server.status;
    // The device's time stands in when the server names no submission time.
    accepted.submittedAt = server.submittedAt ? server.submittedAt : std::optional<UtcTime>(UtcTime::now());
    accepted.syncState = toWireId(server.status);
    co_return accepted;
}

// A waiting row the store would refuse (rows also arrive from backups) is not sent.
bool acceptedByStore(const UserSuggestion& suggestion)
{
    // The validator reports a refusal by throwing. Turning that into false lets the run go on with
    // the next suggestion.
    try {
        validateSuggestionForStore(suggestion, AppLinkResolver::instance());
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "suggestions: not sending" << suggestion.id << error.what();
        return false;
    }
}

QCoro::Task<SuggestionSyncResult> sync(std::shared_ptr<const SuggestionSettings> settings,
                                       std::shared_ptr<SuggestionRepository> repository)
{
    // The QPointer yields null once the lifecycle object is destroyed.
    const SyncOwnerLease lease = co_await SyncOwnerLease::capture(settings->lifecycle.data(), settings->tokens);
    if (!lease.canSync())
        co_return SuggestionSyncResult::incompleteResult();
    SuggestionSyncResult result;
    const auto waiting = repository->suggestions({SuggestionStatus::pendingLocal});
    lease.requireCurrent();
    std::vector<UserSuggestion> acknowledgements;
    // With three waiting suggestions of which the store would refuse one, skippedLocal becomes 1
    // and two are submitted, one after the other.
    for (const auto& suggestion : waiting) {
        if (!acceptedByStore(suggestion)) {
            ++result.skippedLocal;
            continue;
        }
        // Nothing is written locally before the merge, so when a submission throws, the rows
        // accepted earlier in this run are still waiting locally.
        if (auto accepted = co_await submitNow(settings, suggestion, lease))
            acknowledgements.push_back(std::move(*accepted));
        lease.requireCurrent();
    }
    const RemoteSuggestionList remote = co_await settings->transport.mySuggestions(*lease.accessToken());
    lease.requireCurrent();
    // The guard goes along so that the repository can check the owner within the merge itself.
    const SuggestionMergeCounts counts =
        repository->mergeSuggestionsGuarded(acknowledgements, remote.suggestions, lease.requireCurrentGuard());
    lease.requireCurrent();
    settings->statusStore->recordSuccess(SyncOperationResult::success(SyncContracts::suggestions()));
    lease.requireCurrent();
    // `incomplete` starts as true and is cleared only here, after every step has passed. Two
    // unreadable server entries and one that the store refused give a skippedRemote of 3.
    result.incomplete = false;
    result.skippedRemote = remote.unreadable + counts.skippedInvalid;
    co_return result;
}

} // namespace

RemoteSuggestionService::RemoteSuggestionService(HttpSuggestionTransport transport,
                                                 std::shared_ptr<SyncStatusStore> statusStore,
                                                 ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens)
    : m_settings(std::make_shared<const SuggestionSettings>(SuggestionSettings{std::move(transport), std::move(statusStore), lifecycle,
                                                            tokens}))
{
}

QCoro::Task<SyncOwnerLease> RemoteSuggestionService::captureOwnerLease() const
{
    return SyncOwnerLease::capture(m_settings->lifecycle.data(), m_settings->tokens);
}

QCoro::Task<std::optional<UserSuggestion>> RemoteSuggestionService::submitSuggestionNow(UserSuggestion suggestion,
                                                                                        SyncOwnerLease lease) const
{
    // Not a coroutine itself: it hands over a copy of the settings pointer, which keeps them alive
    // while the call is suspended.
    return submitNow(m_settings, std::move(suggestion), std::move(lease));
}

QCoro::Task<SuggestionSyncResult> RemoteSuggestionService::syncLocalSuggestions(
    std::shared_ptr<SuggestionRepository> repository) const
{
    return sync(m_settings, std::move(repository));
}

} // namespace zyv
