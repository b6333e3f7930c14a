/*
 * Runs user-data sync, backup import and backup export while publishing their state to listeners.
 * Each operation raises its busy flag, clears the last error and notifies, then does its work,
 * records the outcome, lowers the flag and notifies again. The three share one error slot, so
 * starting one clears the error another left. Sync turns exceptions into a failed result, while
 * import and export rethrow them.
 */
#include "core/sync/user_data_sync_coordinator.h"

#include "platform/http/network_errors.h"
#include "core/user_data/user_data_backup_files.h"

#include <QPointer>

namespace zyv {

UserDataSyncCoordinator::UserDataSyncCoordinator(std::function<void()> onChanged, QObject* parent)
    : ChangeNotifier(parent), m_onChanged(std::move(onChanged))
{
}

std::optional<QString> UserDataSyncCoordinator::lastErrorMessage() const
{
    if (!m_lastError)
        return std::nullopt;
    return networkErrorMessage(m_lastError);
}

QCoro::Task<UserDataSyncResult> UserDataSyncCoordinator::sync(std::shared_ptr<RemoteUserDataSyncService> service)
{
    if (m_syncing)
        co_return UserDataSyncResult::skippedResult();
    // The owner may delete the coordinator during the await; later member access goes through this
    // pointer, which is null by then.
    QPointer<UserDataSyncCoordinator> self(this);
    m_syncing = true;
    m_lastError = nullptr;
    notifyListeners();

    UserDataSyncResult result = UserDataSyncResult::failedResult();
    std::exception_ptr error;
    try {
        // Taken inside the try, so a stale owner context ends as a failed result and not as an
        // exception for the caller.
        const ScoreGuard guard = service->captureOwnerGuard();
        // The scoring evidence upload would run here; in this system it sends nothing.
        guard();
        result = co_await service->sync();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return error ? UserDataSyncResult::failedResult() : result;
    if (error) {
        self->m_lastError = error;
        self->m_lastResult = UserDataSyncResult::failedResult();
    } else {
        self->m_lastResult = result;
        // A failed or skipped result that came without an exception is kept too, but leaves the
        // last success time alone and m_lastError null.
        if (result.result.status == SyncResultStatus::success) {
            self->m_lastSuccessAt = UtcTime::now();
            // A success with pulled 3 runs the callback; one with pulled 0 only updates the
            // success time. The callback runs while isSyncing() is still true.
            if (result.pulled > 0 && self->m_onChanged)
                self->m_onChanged();
        }
    }
    self->m_syncing = false;
    self->notifyListeners();
    co_return *self->m_lastResult;
}

QCoro::Task<UserDataBackupImportResult> UserDataSyncCoordinator::importBackup(
    std::shared_ptr<UserDataBackupService> backup, QString source, bool overwritePreferences)
{
    QPointer<UserDataSyncCoordinator> self(this);
    m_importing = true;
    m_lastError = nullptr;
    // An empty progress value, unlike none, shows that an import runs before its first report
    // arrives.
    m_importProgress = BackupImportProgress{};
    notifyListeners();
    std::optional<UserDataBackupImportResult> result;
    std::exception_ptr error;
    bool partlyWritten = false;
    try {
        // The file is read, checked and written on the backup service's worker.
        result = co_await backup->importInBackground(std::move(source), overwritePreferences,
                                                     [self](const BackupImportProgress& reached) {
                                                         if (!self)
                                                             return;
                                                         self->m_importProgress = reached;
                                                         self->notifyListeners();
                                                     });
    } catch (const BackupImportInterrupted&) {
        error = std::current_exception();
        partlyWritten = true;
    } catch (...) {
        error = std::current_exception();
    }
    // Without the coordinator no state is recorded, but the caller still gets its answer. If no
    // error was caught, result is set, so the dereference holds.
    if (!self) {
        if (error)
            std::rethrow_exception(error);
        co_return *result;
    }
    if (result)
        self->m_lastImportResult = result;
    else
        self->m_lastError = error;
    // What was committed before a failure stays, so the screens reload for it too.
    if ((result || partlyWritten) && self->m_onChanged)
        self->m_onChanged();
    // State is settled before the rethrow below, so listeners see an idle coordinator with the
    // error already recorded.
    self->m_importing = false;
    self->m_importProgress.reset();
    self->notifyListeners();
    if (error)
        std::rethrow_exception(error);
    co_return *result;
}

// Has no suspension point, so the export runs to its end within the call and needs no QPointer.
QCoro::Task<QString> UserDataSyncCoordinator::exportBackup(std::shared_ptr<UserDataBackupService> backup, QString path)
{
    m_exporting = true;
    m_lastError = nullptr;
    notifyListeners();
    try {
        const QString written = backup->exportToPath(path);
        m_lastExportPath = written;
        m_exporting = false;
        notifyListeners();
        co_return written;
    } catch (...) {
        m_lastError = std::current_exception();
    }
    m_exporting = false;
    notifyListeners();
    std::rethrow_exception(m_lastError);
}

} // namespace zyv

#include "moc_user_data_sync_coordinator.cpp"
