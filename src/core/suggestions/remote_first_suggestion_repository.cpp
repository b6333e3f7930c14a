/*
 * Puts the server in front of the local store when a suggestion is created, and passes the other
 * calls on to the store. Both create methods end in the create coroutine, which differs only in
 * the guard it gets: it takes an owner lease from the service, submits a pending suggestion and
 * stores either the answer or the local copy. Guards report by throwing, since nothing reads a
 * result from them. They run again after each suspension, because the signed-in user can change
 * while a coroutine waits.
 */
#include "core/suggestions/remote_first_suggestion_repository.h"

#include "core/links/app_link_resolver.h"
#include "core/sync/remote_suggestion_service.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {

// Stands in for a guard when the caller has none, so both ways of creating share one path; the
// lease is still checked.
void unguardedCreate() {}

// What the server is sent must be what the store would keep: an empty id would travel, be stored
// as the empty key and be replaced by the next suggestion without one.
UserSuggestion completedForSending(UserSuggestion s, const Clock& clock)
{
    const QString id = s.id.trimmed();
    s.id = id.isEmpty() ? crypto::uuidV4() : id;
    // The clock is read once, so a suggestion with neither time set gets the same instant for
    // both.
    const UtcTime now = clock();
    if (s.createdAt == UtcTime())
        s.createdAt = now;
    if (s.updatedAt == UtcTime())
        s.updatedAt = now;
    return s;
}

// The parameters are taken by value because they then live in the coroutine frame: the store, the
// service and the suggestion stay valid across each co_await, even if the repository object is
// gone by then.
QCoro::Task<UserSuggestion> create(std::shared_ptr<SqliteSuggestionRepository> store,
                                   std::shared_ptr<RemoteSuggestionService> service, Clock clock,
                                   UserSuggestion suggestion, UserDataGuard guard)
{
    guard();
    const SyncOwnerLease lease = co_await service->captureOwnerLease();
    // Joins the caller's guard with the lease; from here on both have to hold before anything is
    // sent, stored or returned.
    const UserDataGuard check = [guard, lease] {
        guard();
        lease.requireCurrent();
    };
    check();
    if (suggestion.status == SuggestionStatus::pendingLocal) {
        suggestion = completedForSending(std::move(suggestion), clock);
        // Stands outside the try on purpose: inside it, a refusal would be caught and treated like
        // a failed submission.
        validateSuggestionForStore(suggestion, AppLinkResolver::instance());
        std::optional<UserSuggestion> accepted;
        try {
            accepted = co_await service->submitSuggestionNow(suggestion, lease);
            check();
        } catch (const std::exception& error) {
            // Kept locally with its status unchanged; the next sync sends it.
            qCInfo(lcServices).noquote() << "suggestions: stored for a later sync:" << error.what();
            // The answer may already have been assigned when the check after it threw, so it is
            // dropped here. The check that follows the catch asks again outside the try: a changed
            // owner then ends the call and is not mistaken for an unreachable server.
            accepted.reset();
        }
        check();
        if (accepted) {
            // The answer is saved as it came; createNow would fill in fields that the server left
            // empty.
            store->saveSuggestionGuarded(*accepted, check);
            check();
            co_return *accepted;
        }
    }
    check();
    // Reached by suggestions that are not pending_local and by those that could not be submitted.
    // The latter already have their id and times, and createNow keeps them, so the id that was
    // sent is also the one stored.
    UserSuggestion stored = store->createNow(suggestion, check);
    check();
    co_return stored;
}

// The service only lends its lease here; nothing is submitted. The lease's guard also goes to the
// store, which runs it inside the transaction.
QCoro::Task<void> save(std::shared_ptr<SqliteSuggestionRepository> store,
                       std::shared_ptr<RemoteSuggestionService> service, UserSuggestion suggestion)
{
    const SyncOwnerLease lease = co_await service->captureOwnerLease();
    const UserDataGuard guard = lease.requireCurrentGuard();
    guard();
    store->saveSuggestionGuarded(suggestion, guard);
    guard();
}

} // namespace

// Neither pointer is tested before use, so both must be set.
RemoteFirstSuggestionRepository::RemoteFirstSuggestionRepository(std::shared_ptr<SqliteSuggestionRepository> store,
                                                                 std::shared_ptr<RemoteSuggestionService> service,
                                                                 Clock clock)
    : m_store(std::move(store)), m_service(std::move(service)), m_clock(std::move(clock))
{
}

QCoro::Task<UserSuggestion> RemoteFirstSuggestionRepository::createSuggestion(UserSuggestion suggestion)
{
    return create(m_store, m_service, m_clock, std::move(suggestion), unguardedCreate);
}

QCoro::Task<UserSuggestion> RemoteFirstSuggestionRepository::createSuggestionGuarded(UserSuggestion suggestion,
                                                                                    UserDataGuard guard)
{
    return create(m_store, m_service, m_clock, std::move(suggestion), std::move(guard));
}

QCoro::Task<void> RemoteFirstSuggestionRepository::saveSuggestion(UserSuggestion suggestion)
{
    return save(m_store, m_service, std::move(suggestion));
}

void RemoteFirstSuggestionRepository::saveSuggestionGuarded(const UserSuggestion& suggestion,
                                                            const UserDataGuard& guard)
{
    // No lease is taken on this path, so the caller's guard alone ties the write to the right
    // user.
    guard();
    m_store->saveSuggestionGuarded(suggestion, guard);
    guard();
}

std::vector<UserSuggestion> RemoteFirstSuggestionRepository::suggestions(const std::vector<SuggestionStatus>& statuses,
                                                                         const std::vector<SuggestionType>& types)
{
    return m_store->suggestions(statuses, types);
}

SuggestionMergeCounts RemoteFirstSuggestionRepository::mergeSuggestionsGuarded(
    const std::vector<UserSuggestion>& acknowledgements, const std::vector<UserSuggestion>& remoteSuggestions,
    const UserDataGuard& guard)
{
    guard();
    const SuggestionMergeCounts counts = m_store->mergeSuggestionsGuarded(acknowledgements, remoteSuggestions, guard);
    guard();
    return counts;
}

} // namespace zyv
