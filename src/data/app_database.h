#pragma once

#include "models/local_resource_version.h"
#include "platform/async/db_worker.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QException>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zyv {

// Gives the installed-resource record of the downloaded corpus, or none. Runs on the UI thread
// (the user database is read there); errors it throws reach the caller of the corpus opening.
using CorpusResourceRecordReader = std::function<std::optional<LocalResourceVersion>()>;

// The corpus copy could not be written or prepared; the opening fails with it.
class CorpusFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The open corpus: one worker thread that owns the one read-only connection.
using CorpusConnection = std::shared_ptr<DbWorker>;
// An opening many callers await (a repository keeps the one it was given).
using PendingCorpusConnection = SharedTask<CorpusConnection>;

// Chooses the corpus copy (a downloaded one when it is current, else the installed one, refreshed
// from the application's assets when missing or stale), opens it read-only once per process and
// hands the connection out.
class AppDatabase {
public:
    static constexpr const char* kResourceId = "zyv.sqlite";
    static constexpr const char* kFileName = "zyv.sqlite";
    static constexpr const char* kAssetDatabase = "assets/db/zyv.sqlite";
    static constexpr const char* kAssetMetadata = "assets/db/zyv.metadata.json";

    struct Options {
        // The downloaded copy's record (the application reads it from the user database); none
        // when unset.
        CorpusResourceRecordReader downloadedRecord;
        // Runs on the UI thread once the new connection has opened, before it is handed out; a
        // failure drops it and fails the opening. Nothing is attached in this application.
        std::function<void(const CorpusConnection&)> attachRootRegister;
    };

    explicit AppDatabase(Options options);
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // The open connection; the first request opens it, later ones (and those that arrive while it
    // opens) get the same one. A failed opening is not kept: the next request tries again.
    QCoro::Task<CorpusConnection> database();
    // The same, as a result that can be awaited many times.
    PendingCorpusConnection pendingDatabase();
    // Stops the open connection's running job and waits for it (the process is ending).
    void stopRunningJobs();
    // How many openings were started (a successful one is the last).
    int openingsStarted() const { return m_openings; }

    // The installed copy in the documents folder, and its metadata sidecar.
    static QString installedPath();
    static QString localMetadataFile(const QString& databasePath);

    // The steps of the choice, public for tests. They run on the corpus worker thread.
    // True when the copy lacks what this build reads (or, with checkBundledMetadata, when its
    // sidecar differs from the asset metadata). Any SQLite error counts as stale.
    static bool needsAssetRefresh(const QString& path, bool checkBundledMetadata, bool untrusted = false);
    static bool metadataDiffersFromBundled(const QString& databasePath);
    static bool downloadedResourceIsOlderThanBundled(const std::optional<QString>& revision);
    // Writes the asset database (under a temporary name, then renamed into place) and its sidecar.
    static void copyAssetDatabase(const QString& databasePath);
    // Opens a corpus file read-only the way the corpus worker keeps it (`untrusted` for a
    // downloaded one); benchmarks open theirs the same way.
    static std::unique_ptr<sql::Database> openCorpusFile(const QString& path, bool untrusted = false);

private:
    static QCoro::Task<CorpusConnection> openWithRootRegister(Options options);

    Options m_options;
    PendingCorpusConnection m_current;
    int m_openings = 0;
};

} // namespace zyv
