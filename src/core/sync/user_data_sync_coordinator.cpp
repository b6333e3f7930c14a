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
    QPointer<UserDataSyncCoordinator> self(this);
    m_syncing = true;
    m_lastError = nullptr;
    notifyListeners();

    UserDataSyncResult result = UserDataSyncResult::failedResult();
    std::exception_ptr error;
    try {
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
        if (result.result.status == SyncResultStatus::success) {
            self->m_lastSuccessAt = UtcTime::now();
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
    m_importing = true;
    m_lastError = nullptr;
    notifyListeners();
    try {
        const QString document = readUserDataBackupFileIfExists(source).value_or(source);
        const UserDataBackupImportResult result = backup->importFromJsonString(document, overwritePreferences);
        m_lastImportResult = result;
        if (m_onChanged)
            m_onChanged();
        m_importing = false;
        notifyListeners();
        co_return result;
    } catch (...) {
        m_lastError = std::current_exception();
    }
    m_importing = false;
    notifyListeners();
    std::rethrow_exception(m_lastError);
}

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
