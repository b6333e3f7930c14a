#pragma once

#include "core/sync/remote_user_data_sync_service.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zyv {

// Runs the user-data sync one at a time, exports and imports backup files, and keeps the busy,
// error and last-result state the device panel shows. Every change of that state is announced.
class UserDataSyncCoordinator final : public ChangeNotifier {
    Q_OBJECT
public:
    // `onChanged` runs when an operation changed local data, so progress screens reload.
    explicit UserDataSyncCoordinator(std::function<void()> onChanged = {}, QObject* parent = nullptr);

    bool isSyncing() const { return m_syncing; }
    bool isExporting() const { return m_exporting; }
    bool isImporting() const { return m_importing; }
    const std::optional<UserDataSyncResult>& lastResult() const { return m_lastResult; }
    const std::optional<UtcTime>& lastSuccessAt() const { return m_lastSuccessAt; }
    std::exception_ptr lastError() const { return m_lastError; }
    // The text a panel shows for the last error ("No Internet Access." when the server was unreachable).
    std::optional<QString> lastErrorMessage() const;
    const std::optional<QString>& lastExportPath() const { return m_lastExportPath; }
    const std::optional<UserDataBackupImportResult>& lastImportResult() const { return m_lastImportResult; }
    // How far the running import has come; none when no import runs.
    const std::optional<BackupImportProgress>& importProgress() const { return m_importProgress; }

    // Never fails; a call during a run answers skipped at once.
    QCoro::Task<UserDataSyncResult> sync(std::shared_ptr<RemoteUserDataSyncService> service);
    // `source`: a path to a backup file, or the document's JSON text itself, imported off the UI
    // thread with progress announced. Fails with the import's error after recording it; local
    // data that changed (also before a failure) makes `onChanged` run.
    QCoro::Task<UserDataBackupImportResult> importBackup(std::shared_ptr<UserDataBackupService> backup,
                                                         QString source, bool overwritePreferences);
    // Exports with the scoring sections; answers the path written.
    QCoro::Task<QString> exportBackup(std::shared_ptr<UserDataBackupService> backup, QString path);

private:
    std::function<void()> m_onChanged;
    bool m_syncing = false;
    bool m_exporting = false;
    bool m_importing = false;
    std::optional<UserDataSyncResult> m_lastResult;
    std::optional<UtcTime> m_lastSuccessAt;
    std::exception_ptr m_lastError;
    std::optional<QString> m_lastExportPath;
    std::optional<UserDataBackupImportResult> m_lastImportResult;
    std::optional<BackupImportProgress> m_importProgress;
};

} // namespace zyv
