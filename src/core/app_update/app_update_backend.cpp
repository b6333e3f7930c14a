/*
 * Fetches the release manifest, downloads and verifies an installer, and hands it to the URL
 * launcher. The constructor fills in empty options, and the methods then work from those. A
 * download is written to a ".partial" file and gets its final name only after its size and SHA-256
 * match the release; install() repeats both checks before launching. Each download empties the
 * update folder first, so two downloads must not share a folder at the same time. Failures reach
 * the caller as exceptions from the awaited task.
 */
#include "core/app_update/app_update_backend.h"

#include "platform/http/network_errors.h"

#include "platform/channels/platform_channel.h"
#include "platform/crypto/crypto.h"
#include "platform/http/streaming_get.h"
#include "platform/links/url_launcher.h"
#include "platform/paths/app_paths.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrlQuery>

namespace zyv {

namespace {

// A Windows installer cannot run on this platform: the hand-off is always refused.
class InstallerStandInLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl&) override { return false; }
};

const QString kCancelled = QStringLiteral("Download cancelled.");

// The folder is emptied before each download: it must be a real folder of the user's own, and a
// link inside it could point anywhere.
void emptyUpdateFolder(const QString& folder)
{
    // Tested before mkpath(), which would accept an existing link to a folder.
    const QFileInfo info(folder);
    if (info.isSymLink())
        throw AppUpdateFileSystemError(QStringLiteral("The update folder is a symbolic link."));
    if (!QDir().mkpath(folder))
        throw AppUpdateFileSystemError(QStringLiteral("Could not create the update folder."));
    // QDir::System makes links to missing targets show up too. Subfolders are not asked for, and
    // they are not removed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // A separate pass before deleting: if one entry is a link, the call fails with the folder's
    // files untouched.
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            throw AppUpdateFileSystemError(QStringLiteral("The update folder holds a symbolic link."));
    }
    for (const QFileInfo& entry : entries)
        QFile::remove(entry.filePath());
}

} // namespace

NativeAppUpdateBackend::NativeAppUpdateBackend() : NativeAppUpdateBackend(Options{}) {}

NativeAppUpdateBackend::NativeAppUpdateBackend(Options options) : m_options(std::move(options))
{
    if (m_options.publicWebHost.isEmpty())
        m_options.publicWebHost = configuredPublicWebHost();
    m_installs = m_options.launcher != nullptr;
    if (!m_options.launcher)
        m_options.launcher = std::make_shared<InstallerStandInLauncher>();
    if (m_options.folder.isEmpty())
        m_options.folder = AppPaths::join(AppPaths::temporaryDir(), QStringLiteral("zyv-app-updates"));
    if (m_options.versionText.isEmpty())
        m_options.versionText = InstalledAppVersion::packageVersion();
    if (m_options.buildNumberText.isEmpty())
        m_options.buildNumberText = InstalledAppVersion::packageBuildNumber();
}

QString NativeAppUpdateBackend::configuredPublicWebHost() { return QStringLiteral(ZYV_PUBLIC_WEB_HOST).trimmed(); }

QCoro::Task<InstalledAppVersion> NativeAppUpdateBackend::installedVersion()
{
    bool ok = false;
    // The whole text must be a base-10 integer: "12" gives 12, while "" and "12a" fail.
    const qlonglong build = m_options.buildNumberText.toLongLong(&ok, 10);
    if (!ok)
        throw AppUpdateFormatError(QStringLiteral("The build number is not an integer."));
    co_return InstalledAppVersion{m_options.versionText, build};
}

QCoro::Task<json> NativeAppUpdateBackend::fetchManifest()
{
    if (m_options.publicWebHost.isEmpty())
        throw ServerNotConfiguredError();   // no public web host: nowhere to look for releases
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_options.publicWebHost);
    url.setPath(QStringLiteral("/resources/downloads/app-release.json"));
    QUrlQuery query;
    // The current time makes the URL differ between checks, so a cache that goes by URL does not
    // answer with an older manifest.
    query.addQueryItem(QStringLiteral("check"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);

    QByteArray bytes;
    // The buffer writes straight into `bytes`, and the callback below refers to the buffer. Both
    // live in this coroutine until the transfer has been awaited.
    QBuffer buffer(&bytes);
    http::StreamingGet request;
    request.url = url;
    request.manager = m_options.manager;
    request.headLimit = m_options.manifestLimit;
    request.pieceLimit = m_options.manifestLimit;
    request.onHead = [&buffer](const http::StreamHead& head) -> QIODevice* {
        // Any status but 200 throws before the buffer is opened, so an error page is not taken for
        // a manifest.
        if (head.status != 200)
            throw AppUpdateHttpError(QStringLiteral("Could not check for app updates."));
        buffer.open(QIODevice::WriteOnly);
        return &buffer;
    };
    request.afterPiece = [](qint64 written) {
        // A count of 65536 still passes; 65537 ends the transfer with an error.
        if (written > kMaxManifestBytes)
            throw AppUpdateFormatError(QStringLiteral("Release metadata is too large."));
    };
    co_await http::streamGet(std::move(request));
    buffer.close();

    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion happens on assignment to QString. With `auto` it would be put off, and
    // hasError() below would be asked before anything was decoded.
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw AppUpdateFormatError(QStringLiteral("Release metadata is not UTF-8."));
    json doc = jsonutil::parse(text);
    if (!doc.is_object())
        throw AppUpdateFormatError(QStringLiteral("Release metadata is not a JSON object."));
    co_return doc;
}

QCoro::Task<QString> NativeAppUpdateBackend::download(AppRelease release, std::function<void(double)> onProgress,
                                                      std::function<bool()> isCancelled)
{
    // Also removes installers from earlier downloads, so a path returned before is no longer valid
    // after this call, even if the new download fails.
    emptyUpdateFolder(m_options.folder);
    // The name carries version and build: 1.2.0 with build 7 gives "zyv-1.2.0+7.exe".
    const QString target = QDir(m_options.folder).filePath(QStringLiteral("zyv-%1.exe").arg(release.id()));
    const QString partial = target + QStringLiteral(".partial");

    QFile file(partial);
    qint64 received = 0;
    http::StreamingGet request;
    request.url = release.url;
    request.manager = m_options.manager;
    request.headLimit = m_options.downloadHeadLimit;
    request.pieceLimit = m_options.downloadPieceLimit;
    request.onHead = [&file](const http::StreamHead& head) -> QIODevice* {
        if (head.status != 200)
            throw AppUpdateHttpError(QStringLiteral("Could not download the update."));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppUpdateFileSystemError(QStringLiteral("Could not write the update."));
        return &file;
    };
    // The function object lives in the request until the transfer ends, so its captures outlive
    // every call of it.
    request.beforePiece = [&received, size = release.sizeBytes, onProgress, isCancelled](qint64 piece) -> QCoro::Task<> {
        if (isCancelled())
            throw AppUpdateHttpError(kCancelled);
        received += piece;
        // Stops an oversized body early: with 1000 bytes announced, pieces of 600 and 500 make
        // 1100 and throw before progress could pass 1.0. A body that is too short is caught only
        // after the transfer.
        if (received > size)
            throw AppUpdateFormatError(QStringLiteral("Unexpected download size."));
        onProgress(double(received) / double(size));
        co_return;
    };
    try {
        co_await http::streamGet(std::move(request));
        // Closed before hashing, so that buffered bytes are in the file when it is read again by
        // path.
        file.close();
        if (isCancelled())
            throw AppUpdateHttpError(kCancelled);
        // A wrong length needs no hashing: the empty result fails the test below with the same
        // message as a wrong digest.
        const auto digest = received == release.sizeBytes ? co_await crypto::sha256FileHexOffThread(partial)
                                                          : std::optional<QString>();
        if (!digest || *digest != release.sha256)
            throw AppUpdateFormatError(QStringLiteral("The downloaded update could not be verified. Try again."));
        // QFile::rename() does not overwrite an existing file, so an old target has to go first.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw AppUpdateFileSystemError(QStringLiteral("Could not save the update."));
        co_return target;
    } catch (...) {
        // Closed before removal, since Windows does not delete a file that is still open this way.
        // The original error then goes on to the caller, and the partial file is not kept for
        // resuming.
        file.close();
        QFile::remove(partial);
        throw;
    }
}

QCoro::Task<InstallHandoff> NativeAppUpdateBackend::install(QString path, AppRelease release)
{
    // Checked again just before opening: the file may have changed since it was verified.
    const QFileInfo info(path);
    // A missing file, a folder or a wrong size skips the hashing and is refused below.
    const auto digest = info.isFile() && info.size() == release.sizeBytes ? co_await crypto::sha256FileHexOffThread(path)
                                                                           : std::optional<QString>();
    if (!digest || *digest != release.sha256)
        throw AppUpdateFormatError(QStringLiteral("Update file is missing or changed. Download it again."));
    if (!m_options.launcher->launch(QUrl::fromLocalFile(path)))
        throw AppUpdateFileSystemError(QStringLiteral("Could not open the installer."));
    // This backend never answers permissionRequired; callers must still handle it, as the
    // interface allows it.
    co_return InstallHandoff::opened;
}

QCoro::Task<> NativeAppUpdateBackend::allowInstallation()
{
    // The reply is not read: the task completing is the only sign of success, and a failure passes
    // through to the caller.
    co_await PlatformChannels::invoke(QStringLiteral("zyv/app_update"), QStringLiteral("allowInstallation"), {});
}

std::shared_ptr<AppUpdateBackend> createAppUpdateBackend() { return std::make_shared<NativeAppUpdateBackend>(); }

} // namespace zyv
