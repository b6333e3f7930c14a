#pragma once

#include "core/sync/resource_model.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace zyv {

// A download that did not give a verified copy; the message can be shown as it is.
class ResourceDownloadException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Whether a failure is the refusal of the caller's network predicate, which is never retried or
// wrapped.
bool isNetworkPermissionDenied(const std::exception& error);

// Asked before a download, before every HTTP attempt and at most every 2 seconds while the body
// arrives; any answer but yes stops the download.
using NetworkAllowed = std::function<QCoro::Task<bool>()>;

// The safe form of an id or checksum used in file names: characters other than ASCII letters,
// digits, ".", "_" and "-" become "_"; a result that is empty or only dots becomes "resource"
// (".." would name the parent folder).
QString resourceSafeName(const QString& text);

// Turns one manifest entry into a verified local copy: downloads it (resuming a partial file where
// the server allows it), checks its size, digest and, for databases, its integrity, unpacks audio
// packs and some game packs, and answers the record that describes the result. It never writes
// `resource_versions`; a failure leaves the installed copy untouched.
class ResourceDownloadService {
public:
    struct Options {
        std::chrono::milliseconds timeout{120000};
        int attempts = 5;
        // Where "zyv_resources" lies; the application-support folder when empty.
        QString supportDir;
        // The waits between attempts, the clock of the permission cadence and the clock of
        // `updatedAt` (tests replace them).
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
        std::function<qint64()> monotonicMillis;
        Clock now;
        std::function<InstalledAppVersion()> installedVersion;
        QNetworkAccessManager* manager = nullptr;
    };

    ResourceDownloadService();
    explicit ResourceDownloadService(Options options);

    // Two calls for the same id and checksum at the same time share one run and its outcome.
    QCoro::Task<LocalResourceVersion> downloadAndVerify(ResourceManifestEntry entry, NetworkAllowed networkAllowed = {});

    // The layout under the application-support folder.
    QString rootDir() const;
    QString versionDir(const ResourceManifestEntry& entry) const;
    static QString installFileName(const ResourceManifestEntry& entry);
    // Audio packs, and game packs of the games that read unpacked folders.
    static bool isExtractable(const ResourceManifestEntry& entry);

    const Options& options() const { return m_options; }

private:
    Options m_options;
};

} // namespace zyv
