/*
 * Exchanges the user's exported data for the server's merged document and imports that document.
 * `run` ties the exchange to one owner context and one access token, and checks both again after
 * the export and after the request. The import runs inside the lifecycle's storage preparation and
 * leaves its outcome in a shared ImportState. From then on the context received from the
 * preparation is the one checked. Success is recorded only after an import that was not rolled
 * back, and exceptions are turned into failed or skipped results.
 */
#include "core/sync/remote_user_data_sync_service.h"

#include "core/auth/access_token_store.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {

using UserDataSettings = RemoteUserDataSyncService::Settings;

// The pointer becomes null when the lifecycle object is destroyed. That is treated like a changed
// owner, so callers need no separate case for it.
ScoreSnapshotLifecycle& requireUserDataLifecycle(const QPointer<ScoreSnapshotLifecycle>& lifecycle)
{
    if (!lifecycle)
        throw StaleScoreSnapshot();
    return *lifecycle;
}

// Rows of every table list plus the preference entries; entries that are not lists count nothing.
int64_t itemCount(const json& document)
{
    // Tables with 3 and 2 rows plus 4 preferences give 9. A missing section adds nothing.
    int64_t n = 0;
    if (const auto tables = document.find("tables"); tables != document.end() && tables->is_object()) {
        for (const auto& rows : *tables)
            n += rows.is_array() ? static_cast<int64_t>(rows.size()) : 0;
    }
    if (const auto prefs = document.find("preferences"); prefs != document.end() && prefs->is_object())
        n += static_cast<int64_t>(prefs->size());
    return n;
}

// What the import step inside the storage preparation leaves behind.
struct ImportState {
    // Shared by `run` and the callbacks it gives to the storage preparation; each holds the
    // pointer, so the fields live as long as any of them needs them. After the import step has
    // run, either `result` is set or `rolledBack` is true, unless the step threw.
    std::shared_ptr<UserDataBackupService> backup;
    QString document;
    std::optional<UserDataBackupImportResult> result;
    bool rolledBack = false;
    std::optional<ScoreSnapshotContext> received;
};

// A free function and not a coroutine lambda: its parameters are copied into the coroutine frame,
// while a lambda's captures would be lost with the lambda object.
QCoro::Task<> importAnswer(std::shared_ptr<ImportState> state, UserDataGuard requireCurrent)
{
    try {
        state->result = state->backup->importForCurrentOwner(state->document, requireCurrent);
    } catch (const UserDataBackupImportRolledBack& error) {
        // Everything was put back; the sync reports a failure for an owner that is still current.
        qCWarning(lcServices).noquote() << "user data sync: the server's document was not imported:" << error.message();
        // When the owner has changed meanwhile, this throws and the rollback is not recorded as an
        // ordinary failure.
        requireCurrent();
        state->rolledBack = true;
    }
    co_return;
}

void requireToken(AccessTokenStore& tokens, const std::optional<QString>& token)
{
    // Compares the optionals whole, so a token that was removed counts as a change just like one
    // that was replaced.
    if (tokens.current() != token)
        throw StaleScoreSnapshot();
}

QCoro::Task<UserDataSyncResult> run(std::shared_ptr<const UserDataSettings> settings)
{
    AccessTokenStore& tokens = settings->tokens ? *settings->tokens : AccessTokenStore::shared();
    try {
        // The scoring evidence goes first; in this build its upload does nothing.
        if (settings->evidenceSync)
            co_await settings->evidenceSync->uploadPendingEvidence();
        ScoreSnapshotLifecycle& lifecycle = requireUserDataLifecycle(settings->lifecycle);
        // No suspension lies between reading the context and capturing the guard, so both describe
        // the same owner.
        const ScoreSnapshotContext context = lifecycle.context();
        const ScoreGuard guard = lifecycle.snapshots().captureContextGuard();
        co_await tokens.open();
        const std::optional<QString> token = tokens.current();
        // Opening the token store may suspend, so the owner is checked before the token is used.
        guard();
        // A missing token, an empty one or a context without an account ends the run before
        // anything is exported or sent.
        if (!token || token->isEmpty() || !context.accountId)
            co_return UserDataSyncResult::skippedResult();

        const QString exported = settings->backup->exportToJsonString(false);
        guard();
        // The guard covers the owner context and this covers the token, which could change on its
        // own.
        requireToken(tokens, token);
        guard();
        json document = jsonutil::parse(exported);
        // Has to be counted before the next statement, which moves the document away.
        const int64_t pushed = itemCount(document);
        const UserDataSyncResponse response = co_await settings->transport.merge(std::move(document), *token);
        guard();
        requireToken(tokens, token);
        guard();

        // The server's document is outside input: it goes through the import with all its checks,
        // serialised with every other storage preparation.
        auto state = std::make_shared<ImportState>();
        state->backup = settings->backup;
        state->document = QString::fromUtf8(jsonutil::compact(response.document));
        // The lifecycle is looked up again because it may have been destroyed while the request
        // was pending. The callbacks capture `state` by value and take nothing else from this
        // coroutine.
        const bool ready = co_await requireUserDataLifecycle(settings->lifecycle)
                               .prepareOwnedStorage(
                                   context.accountId,
                                   [state](UserDataGuard check) { return importAnswer(state, std::move(check)); },
                                   [state](const ScoreSnapshotContext& prepared) { state->received = prepared; });
        if (!ready)
            throw StaleScoreSnapshot();
        // `guard` stands for the context from before the preparation, so the checks from here on
        // use the received one. Without a received context this does nothing.
        const auto requireReceived = [&] {
            if (state->received)
                requireUserDataLifecycle(settings->lifecycle).snapshots().requireContext(*state->received);
        };
        requireReceived();
        // A rolled-back import records no success, but its result still carries the received
        // context for the caller.
        if (state->rolledBack) {
            UserDataSyncResult failed = UserDataSyncResult::failedResult();
            failed.ownerContext = state->received;
            co_return failed;
        }
        // Read once, so that both recorded contracts and the returned result carry the same time.
        const UtcTime now = settings->clock();
        settings->statusStore->recordSuccess(SyncOperationResult::success(SyncContracts::userData(), now));
        requireReceived();
        // Forum drafts travel in the same exchange, so their contract is recorded too. The owner
        // is checked between the two, so a change after the first leaves the second unrecorded.
        settings->statusStore->recordSuccess(SyncOperationResult::success(SyncContracts::forumDrafts(), now));
        requireReceived();
        const auto& imported = *state->result;
        // `pushed` counts what was sent and the second value what the import wrote, so they can
        // differ: 120 rows and 4 preferences give 124 pulled, whatever went up.
        co_return UserDataSyncResult{pushed, imported.importedRows + imported.importedPreferences, false,
                                     SyncOperationResult::success(SyncContracts::userData(), now), state->received};
    } catch (const StaleScoreSnapshot&) {
        // Handled apart from other errors so that a changed owner comes back as skipped and logs
        // no warning.
        co_return UserDataSyncResult::failedResult(true);
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "user data sync failed:" << errorText(error);
        co_return UserDataSyncResult::failedResult();
    }
}

} // namespace

UserDataSyncResult UserDataSyncResult::skippedResult()
{
    return {0, 0, true, SyncOperationResult::skippedAuth(SyncContracts::userData()), std::nullopt};
}

// With `skipped` true the operation result is still a failed one. That combination tells an owner
// change from a missing sign-in, which carries skippedAuth.
UserDataSyncResult UserDataSyncResult::failedResult(bool skipped)
{
    return {0, 0, skipped, SyncOperationResult::failed(SyncContracts::userData()), std::nullopt};
}

RemoteUserDataSyncService::RemoteUserDataSyncService(std::shared_ptr<UserDataBackupService> backup,
                                                     HttpUserDataSyncTransport transport,
                                                     std::shared_ptr<SyncStatusStore> statusStore,
                                                     ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens,
                                                     Clock clock, ScoringEvidenceSyncService* evidenceSync)
    : m_settings(std::make_shared<const UserDataSettings>(UserDataSettings{std::move(backup), std::move(transport),
                                                            std::move(statusStore), lifecycle, tokens,
                                                            std::move(clock), evidenceSync}))
{
}

// Only the shared settings are passed on, so a running sync does not touch the service object.
QCoro::Task<UserDataSyncResult> RemoteUserDataSyncService::sync() const { return run(m_settings); }

// Unlike `sync`, this throws to its caller, at once when the lifecycle is already gone.
ScoreGuard RemoteUserDataSyncService::captureOwnerGuard() const
{
    return requireUserDataLifecycle(m_settings->lifecycle).snapshots().captureContextGuard();
}

} // namespace zyv
