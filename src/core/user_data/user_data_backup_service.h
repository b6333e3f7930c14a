#pragma once

#include "core/user_data/user_database.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zyv {

namespace sql {
class Database;
class Row;
}
class DbWorker;
class Preferences;

// Rows of one table that were refused for one reason (a value of the wrong kind, an unknown id, a
// time that is no time): never stored, and counted in `skippedRows` as well. Preference entries
// refused for their value are listed under the table name "preferences".
struct BackupSkippedInvalid {
    QString table;
    QString reason;
    int rows = 0;

    bool operator==(const BackupSkippedInvalid&) const = default;
};

// What an import wrote and passed over.
struct UserDataBackupImportResult {
    int importedRows = 0;
    int skippedRows = 0;
    int importedPreferences = 0;
    int skippedPreferences = 0;
    // Each native-result or scoring section passed over because the device already held such rows,
    // with the number of rows it carried, so that callers can tell the learner what was not taken.
    std::vector<std::pair<QString, int>> droppedSections;
    // What was refused, by table and reason, in the order first met.
    std::vector<BackupSkippedInvalid> skippedInvalid;

    bool operator==(const UserDataBackupImportResult&) const = default;
};

// A document that cannot be read as a backup (bad JSON, wrong kind or shape).
class BackupFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A document that is well formed but cannot be applied to the device as it stands.
class BackupStateError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A failed import for the current owner whose preference writes were put back. Its text is the
// text of the failure that caused it.
class UserDataBackupImportRolledBack : public UserFacingError {
public:
    UserDataBackupImportRolledBack(QString message, std::exception_ptr cause)
        : UserFacingError(std::move(message)), m_cause(std::move(cause))
    {
    }
    std::exception_ptr cause() const { return m_cause; }

private:
    std::exception_ptr m_cause;
};

// A learner's import that failed after some of its transactions had committed: those rows stay.
// The text names how far the failing table got ("Imported 300 of 350 rows of word_notes before: "
// and the cause), and `applied` holds the counters of what was committed.
class BackupImportInterrupted : public UserFacingError {
public:
    BackupImportInterrupted(QString message, UserDataBackupImportResult applied, std::exception_ptr cause)
        : UserFacingError(std::move(message)), m_applied(std::move(applied)), m_cause(std::move(cause))
    {
    }
    const UserDataBackupImportResult& applied() const { return m_applied; }
    std::exception_ptr cause() const { return m_cause; }

private:
    UserDataBackupImportResult m_applied;
    std::exception_ptr m_cause;
};

// How far a running import has come: rows checked and written of all the rows it will write.
struct BackupImportProgress {
    int64_t rowsDone = 0;
    int64_t rowsTotal = 0;
};
using BackupImportProgressFn = std::function<void(const BackupImportProgress&)>;

// One table of the backup and the columns an import keeps of its rows.
struct BackupTable {
    QString name;
    std::vector<QString> columns;
};

// Turns the learner's local data into one JSON document and reads such documents back: the backup
// file, the owner snapshot of a device that changes hands, and the user-data sync all use it. All
// work is synchronous on the user database, so nothing can interleave with an import.
class UserDataBackupService {
public:
    using PreferencesSource = std::function<Preferences&()>;

    static constexpr const char* kKind = "zyv.user-data-backup";
    static constexpr int kSchemaVersion = 1;
    static constexpr int kUserDatabaseSchemaVersion = 27;
    static constexpr const char* kRestoreMarkId = "local-owner-restore";
    static constexpr const char* kFavoritesKey = "play.favoriteGameIds";
    // The longest preference value a backup carries (its encoded text, in bytes).
    static constexpr size_t kPreferenceValueLimit = 64 * 1024;

    // `preferences` defaults to the process-wide store.
    explicit UserDataBackupService(UserDatabase& database, int importBatchSize = 100,
                                   PreferencesSource preferences = {});
    ~UserDataBackupService();
    UserDataBackupService(const UserDataBackupService&) = delete;
    UserDataBackupService& operator=(const UserDataBackupService&) = delete;

    static const std::vector<BackupTable>& backupTableColumns();
    static const std::vector<BackupTable>& scoringBackupTableColumns();
    static const std::vector<QString>& nativeResultTables();
    static const std::vector<QString>& exportablePreferenceKeys();
    static const std::vector<QString>& exportablePreferencePrefixes();
    static bool isExportablePreference(const QString& key);

    // A stored row as JSON, each value by its stored type (a real 1.0 stays 1.0).
    static json rowToJson(const sql::Row& row);
    // Sorted-key texts of the rows, sorted: equal lists mean the same rows in any order.
    static std::vector<std::string> canonicalRows(const json& rows);

    QString exportToJsonString(bool includeScoring = true);
    QString exportToPath(const QString& path);

    // The learner's own backup: merged in batches, scoring sections included.
    UserDataBackupImportResult importFromJsonString(const QString& source, bool overwritePreferences);
    // The same for a large file: `pathOrDocument` (a backup file's path, or the document itself) is
    // read, checked and written in batches on a worker with a connection of its own, so the window
    // stays responsive; `progress` is called on the caller's thread. The preference entries are
    // written here after the rows. The caller's connection stays free for everything else.
    QCoro::Task<UserDataBackupImportResult> importInBackground(QString pathOrDocument, bool overwritePreferences,
                                                               BackupImportProgressFn progress = {});
    // The server's document for the owner `requireCurrent` guards: its rows in one transaction,
    // its preference entries saved together after that transaction commits; a failure before the
    // commit writes no entry.
    UserDataBackupImportResult importForCurrentOwner(const QString& source, UserDataGuard requireCurrent);
    // Loads an owner snapshot into an empty database, recognises one restored before, and accepts a
    // database holding data only when it is exactly the snapshot's.
    UserDataBackupImportResult restoreOwnerSnapshot(const QString& snapshot, UserDataGuard requireCurrent);
    // True when the database seen through `transaction` holds exactly the snapshot's rows.
    bool matchesOwnerSnapshot(sql::Database& transaction, const QString& snapshot);

    struct ImportOptions {
        sql::Database* transaction = nullptr;   // set: account snapshot mode, all in that transaction
        UserDataGuard requireCurrent;
    };
    UserDataBackupImportResult importCore(const QString& source, bool importScoring, bool overwritePreferences,
                                          const ImportOptions& options);

    UserDatabase& database() { return m_database; }
    Preferences& preferences();

private:
    UserDatabase& m_database;
    int m_batchSize;
    PreferencesSource m_preferences;
    std::unique_ptr<DbWorker> m_worker;   // opened by the first background import
};

// Writes a preference value by its JSON kind (yes/no, integer, real, text, list of texts). False
// when the value has another kind (an integer beyond 64 bits included) or the store could not save it.
bool setPreferenceByKind(Preferences& preferences, const QString& key, const json& value);

} // namespace zyv
