#pragma once

#include "models/local_resource_version.h"
#include "platform/async/db_worker.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

using MapsConnection = std::shared_ptr<DbWorker>;

// Chooses the maps database copy (a downloaded one when usable and not older than the asset copy,
// else the documents copy, re-made from the asset whenever it is missing, unreadable or of another
// revision), opens it read-only and keeps it until `close`.
class MapsDatabase {
public:
    static constexpr const char* kResourceId = "zyv_maps.sqlite";
    static constexpr const char* kFileName = "zyv_maps.sqlite";
    static constexpr const char* kAssetDatabase = "assets/db/zyv_maps.sqlite";
    static constexpr const char* kAssetMetadata = "assets/db/zyv_maps.metadata.json";

    struct Options {
        // The installed record of the downloaded copy, read on the UI thread; none when unset.
        std::function<std::optional<LocalResourceVersion>()> downloadedRecord;
        // The downloaded copy's file when it exists; none when unset.
        std::function<QCoro::Task<std::optional<QString>>(QString)> resolveLocalPath;
    };

    explicit MapsDatabase(Options options);
    ~MapsDatabase();
    MapsDatabase(const MapsDatabase&) = delete;
    MapsDatabase& operator=(const MapsDatabase&) = delete;

    // The open connection; the first call opens it, later ones share it. A failed opening is not
    // kept: the next call tries again.
    QCoro::Task<MapsConnection> database();
    // Forgets the connection, then stops its running query and closes it; does nothing when none
    // is held. Query objects built on it fail from then on with the closed-database error.
    QCoro::Task<> close();
    bool isOpen() const { return m_current.isValid() && !m_current.failed(); }

    static QString documentsPath();

    // The steps of the choice, public for tests; they run on the worker thread.
    static bool isUsableMapDatabase(const QString& path);
    static bool needsBundledAssetRefresh(const QString& path);   // asset metadata failures throw
    static bool downloadedIsOlderThanAsset(const QString& version);
    static void copyAssetDatabase(const QString& path);

private:
    static QCoro::Task<MapsConnection> open(Options options);

    Options m_options;
    SharedTask<MapsConnection> m_current;
};

} // namespace zyv
