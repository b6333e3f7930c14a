/*
 * Fetches one manifest entry into a version folder and answers a record of it. downloadAndVerify
 * joins a run already going for the same id and checksum, or starts one through runAndForget,
 * which takes it out of the process-wide table when it ends. runDownload does the work: bytes
 * gather in a ".download" file beside the final name, through transfer and, for web URLs,
 * httpTransfer and httpAttempt. Length, digest and database checks act on that file, and only then
 * is it renamed and, for packs that need it, unpacked.
 */
#include "core/sync/resource_download_service.h"

#include "platform/http/network_errors.h"
#include "core/sync/resource_database_check.h"
#include "core/sync/resource_pack_unpacker.h"
#include "platform/async/off_thread.h"
#include "platform/async/shared_task.h"
#include "platform/crypto/crypto.h"
#include "platform/http/streaming_get.h"
#include "platform/log/log_categories.h"
#include "platform/paths/app_paths.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace zyv {

namespace {

using Options = ResourceDownloadService::Options;

// A type of its own lets httpTransfer tell a refusal from a failed attempt, and
// isNetworkPermissionDenied find it from outside. It still counts as a ResourceDownloadException
// for callers that catch that.
class NetworkPermissionDenied final : public ResourceDownloadException {
public:
    NetworkPermissionDenied()
        : ResourceDownloadException(
              QStringLiteral("Automatic download paused because the network or download preference changed.")) {}
};

ResourceDownloadException failure(const QString& message) { return ResourceDownloadException(message); }

QCoro::Task<> askPermission(const NetworkAllowed& allowed)
{
    // An empty predicate means permission. The function is held by reference across the wait, so
    // callers must keep it alive until the task ends.
    if (allowed && !(co_await allowed()))
        throw NetworkPermissionDenied();
}

QCoro::Task<QString> digestOf(QString path)
{
    const auto digest = co_await crypto::sha256FileHexOffThread(path);
    if (!digest)
        throw failure(QStringLiteral("No checksum was calculated."));
    co_return *digest;
}

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool looksOffline(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const http::StreamTimeout&) {
        return true;
    } catch (const http::StreamNetworkError&) {
        return true;
    } catch (const std::exception& e) {
        return isNoInternetAccessError(e);
    } catch (...) {
        return false;
    }
}

ResourceDownloadException afterAllAttempts(std::exception_ptr last)
{
    // The offline test comes first so that a timeout or lost connection ends in one short message.
    // A ResourceDownloadException then passes with its own text, and other errors get the prefix.
    if (looksOffline(last))
        return failure(QStringLiteral("No Internet Access."));
    try {
        std::rethrow_exception(last);
    } catch (const ResourceDownloadException& e) {
        return e;
    } catch (...) {
        return failure(QStringLiteral("Resource download failed: ") + currentExceptionText(std::current_exception()));
    }
}

QCoro::Task<> httpAttempt(Options options, ResourceManifestEntry entry, QUrl url, QString partial, qint64 resumeAt,
                          NetworkAllowed allowed)
{
    // The callbacks below hold references to file, base and lastAsk, which stay valid because this
    // coroutine's frame lives until streamGet has ended.
    QFile file(partial);
    qint64 base = 0;
    std::optional<qint64> lastAsk;
    http::StreamingGet request;
    request.url = url;
    request.headLimit = options.timeout;
    request.pieceLimit = options.timeout;
    request.manager = options.manager;
    // With 1000 bytes on disk this asks for "bytes=1000-": offsets count from 0, so byte 1000 is
    // the first one missing.
    if (resumeAt > 0)
        request.headers.append({"Range", "bytes=" + QByteArray::number(resumeAt) + "-"});
    // The file is opened only once the status is accepted, so an error answer such as 404 neither
    // truncates the partial file nor puts its body in it.
    request.onHead = [&file, &base, resumeAt](const http::StreamHead& head) -> QIODevice* {
        if (head.status < 200 || head.status > 299)
            throw failure(QStringLiteral("Resource request failed with status %1.").arg(head.status));
        const bool append = resumeAt > 0 && head.status == 206;
        // A 200 to a range request means the server sent the whole file again.
        if (!file.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
            throw failure(QStringLiteral("Resource download failed: cannot write %1.").arg(file.fileName()));
        base = append ? resumeAt : 0;
        return &file;
    };
    if (allowed) {
        request.beforePiece = [allowed, &lastAsk, clock = options.monotonicMillis](qint64) -> QCoro::Task<> {
            const qint64 now = clock();
            // lastAsk starts empty, so the first piece asks at once. After an ask at 5000 ms, a
            // piece at 6999 passes without asking and one at 7000 asks again.
            if (lastAsk && now - *lastAsk < 2000)
                co_return;
            lastAsk = now;
            co_await askPermission(allowed);
        };
    }
    const qint64 limit = entry.sizeBytes;
    request.afterPiece = [&base, limit](qint64 written) {
        // Stops a body that runs too long without waiting for its end: with a limit of 1000 and
        // 600 bytes resumed, 401 written gives 1001 and throws. A size below 1 means unknown and
        // sets no limit.
        if (limit >= 1 && base + written > limit)
            throw failure(QStringLiteral("Resource download exceeded expected size of %1 bytes.").arg(limit));
    };
    co_await http::streamGet(std::move(request));
    // Flushing reports a failed write of buffered bytes here, and closing lets httpTransfer
    // measure the full length on disk.
    if (file.isOpen() && !file.flush())
        throw failure(QStringLiteral("Resource download failed: cannot write %1.").arg(partial));
    file.close();
}

QCoro::Task<QString> httpTransfer(Options options, ResourceManifestEntry entry, QUrl url, QString partial,
                                  NetworkAllowed allowed)
{
    std::exception_ptr last;
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        // The wait grows by 250 ms a time: 250, 500, 750 and 1000 before attempts 2 to 5.
        if (attempt > 1)
            co_await options.sleep(std::chrono::milliseconds(250 * (attempt - 1)));
        co_await askPermission(allowed);
        // Read afresh each round, since a broken attempt may have added bytes that the next one
        // can build on.
        const qint64 resumeAt = fileLength(partial);
        try {
            co_await httpAttempt(options, entry, url, partial, resumeAt, allowed);
            const qint64 length = fileLength(partial);
            if (entry.sizeBytes < 1 || length == entry.sizeBytes)
                co_return co_await digestOf(partial);
            throw failure(QStringLiteral("Resource download ended early (%1 of %2 bytes).").arg(length).arg(entry.sizeBytes));
        } catch (const NetworkPermissionDenied&) {
            // A refusal while the body arrives must get past the handler below, which would retry
            // it.
            throw;
        } catch (...) {
            last = std::current_exception();
        }
    }
    throw afterAllAttempts(last);
}

QCoro::Task<QString> transfer(Options options, ResourceManifestEntry entry, QUrl url, QString partial,
                              NetworkAllowed allowed)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        // Kept for local mirrors and tests; the digest still decides whether the copy is used.
        qCInfo(lcServices).noquote() << "resources: copying" << entry.id << "from a local file URL";
        const QString source = url.toLocalFile();
        if (!QFileInfo(source).isFile())
            throw failure(QStringLiteral("Resource file does not exist: ") + entry.url);
        // QFile::copy will not overwrite, so a leftover partial file has to go first. The paths
        // are captured by value for the other thread.
        const bool copied = co_await runOffThread([source, partial] {
            QFile::remove(partial);
            return QFile::copy(source, partial);
        });
        if (!copied)
            throw failure(QStringLiteral("Resource download failed: cannot copy %1.").arg(entry.url));
        co_return co_await digestOf(partial);
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        co_return co_await httpTransfer(options, entry, url, partial, allowed);
    throw failure(QStringLiteral("Unsupported resource URL scheme: %1.").arg(url.scheme()));
}

QCoro::Task<LocalResourceVersion> runDownload(Options options, QString versionDir, ResourceManifestEntry entry,
                                              NetworkAllowed allowed)
{
    // Permission is asked before anything else, even when a matching copy turns out to be in place
    // already.
    co_await askPermission(allowed);
    if (!resourceIsCompatible(entry, options.installedVersion()))
        throw failure(QStringLiteral("Update the app before downloading %1 (requires %2).").arg(entry.id, entry.minAppVersion));
    if (entry.url.isEmpty())
        throw failure(QStringLiteral("Resource has no download URL."));
    if (entry.checksumSha256.isEmpty())
        throw failure(QStringLiteral("Resource has no checksum."));
    const QUrl url(entry.url);
    const QString expected = entry.checksumSha256.toLower();

    if (!QDir().mkpath(versionDir))
        throw failure(QStringLiteral("Resource download failed: cannot create %1.").arg(versionDir));
    const QString finalPath = QDir(versionDir).filePath(ResourceDownloadService::installFileName(entry));
    if (QDir::cleanPath(QFileInfo(finalPath).absolutePath()) != QDir::cleanPath(QFileInfo(versionDir).absoluteFilePath()))
        throw failure(QStringLiteral("Resource download failed: unsafe file name for %1.").arg(entry.id));
    const bool extractable = ResourceDownloadService::isExtractable(entry);
    QString resultPath = extractable ? QDir(versionDir).filePath(resourceSafeName(entry.id) + QStringLiteral(".dir"))
                                     : finalPath;

    const auto finish = [&entry, &finalPath, &options](const QString& localPath) {
        return LocalResourceVersion{entry.id, entry.version, entry.checksumSha256, localPath, options.now(), finalPath};
    };

    // A complete earlier run of the same version.
    if (QFileInfo(finalPath).isFile() && QFileInfo::exists(resultPath)) {
        // For a pack this hashes the archive and not the unpacked folder. A digest that is missing
        // or different leads on to a new transfer instead of an error.
        const auto existing = co_await crypto::sha256FileHexOffThread(finalPath);
        if (existing && *existing == expected)
            co_return finish(resultPath);
    }

    const QString partial = finalPath + QStringLiteral(".download");
    std::optional<QString> digest;
    if (QFileInfo(partial).isFile()) {
        const QString scheme = url.scheme().toLower();
        const qint64 length = fileLength(partial);
        // Only a shorter file from a web URL with a known size can be resumed. For a size of 1000,
        // 600 bytes are kept for transfer, 1000 are hashed below, and 1200 are deleted.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || entry.sizeBytes < 1 ||
            length > entry.sizeBytes) {
            QFile::remove(partial);
        } else if (length == entry.sizeBytes) {
            const QString existing = co_await digestOf(partial);
            if (existing == expected)
                digest = existing;   // an earlier transfer ended just before its checks
            else
                QFile::remove(partial);
        }
    }
    if (!digest)
        digest = co_await transfer(options, entry, url, partial, allowed);

    const qint64 length = fileLength(partial);
    // A web transfer has checked this already, but a copy from a file URL has not been measured.
    // The partial file is deleted because a later run would otherwise start from wrong bytes.
    if (entry.sizeBytes > 0 && length != entry.sizeBytes) {
        QFile::remove(partial);
        throw failure(QStringLiteral("Downloaded %1 was incomplete (%2 of %3 bytes).").arg(entry.id).arg(length).arg(entry.sizeBytes));
    }
    if (*digest != expected) {
        QFile::remove(partial);
        throw failure(QStringLiteral("Checksum mismatch for %1.").arg(entry.id));
    }

    if (resourceIsDatabase(entry)) {
        QStringList tables;
        if (entry.id == QLatin1String("zyv.sqlite"))
            tables = {QStringLiteral("books"), QStringLiteral("verse_words"), QStringLiteral("lexicon_entries")};
        // The check throws when the file cannot be opened; turning that into false gives it the
        // same clean-up and message as a failed check.
        const bool sound = co_await runOffThread([partial, tables] {
            try {
                return resourceDatabasePassesChecks(partial, tables);
            } catch (...) {
                return false;
            }
        });
        if (!sound) {
            QFile::remove(partial);
            throw failure(QStringLiteral("Database verification failed for %1; the installed database was preserved.").arg(entry.id));
        }
    }

    // QFile::rename does not overwrite, so an old file is removed first. One found here has not
    // passed the reuse test above, by its digest or by a missing unpacked folder.
    if (QFileInfo::exists(finalPath) && !QFile::remove(finalPath))
        throw failure(QStringLiteral("Resource download failed: cannot replace %1.").arg(finalPath));
    if (!QFile::rename(partial, finalPath))
        throw failure(QStringLiteral("Resource download failed: cannot move %1 into place.").arg(finalPath));
    if (extractable) {
        // Unpacking follows the rename, so if it fails the archive stays without a result; when
        // the ".dir" folder is missing, the next run transfers it again.
        resultPath = co_await runOffThread([finalPath, entry, versionDir] {
            return unpackResourcePack(finalPath, entry, versionDir);
        });
    }
    co_return finish(resultPath);
}

struct RunningDownload {
    quint64 token = 0;
    SharedTask<LocalResourceVersion> task;
};

// Shared by every instance of the service in the process; touched on the UI thread only.
QHash<QString, RunningDownload>& runningDownloads()
{
    static QHash<QString, RunningDownload> running;
    return running;
}

void forgetDownload(const QString& key, quint64 token)
{
    auto& running = runningDownloads();
    const auto it = running.constFind(key);
    // The token keeps a run from removing its successor: when run 6 ends while the table holds run
    // 7 under the same key, run 7 stays.
    if (it != running.constEnd() && it->token == token)
        running.erase(it);
}

QCoro::Task<LocalResourceVersion> runAndForget(Options options, QString versionDir, ResourceManifestEntry entry,
                                               NetworkAllowed allowed, QString key, quint64 token)
{
    try {
        LocalResourceVersion result = co_await runDownload(std::move(options), std::move(versionDir), std::move(entry),
                                                           std::move(allowed));
        forgetDownload(key, token);
        co_return result;
    } catch (...) {
        forgetDownload(key, token);
        throw;
    }
}

} // namespace

bool isNetworkPermissionDenied(const std::exception& error)
{
    return dynamic_cast<const NetworkPermissionDenied*>(&error) != nullptr;
}

QString resourceSafeName(const QString& text)
{
    // Works on UTF-16 units: "maps/old one.zip" becomes "maps_old_one.zip", and a character
    // outside the basic plane becomes two underscores. Different texts can give the same name, as
    // "a/b" and "a_b" do.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        out.append(keep ? c : QLatin1Char('_'));
    }
    bool onlyDots = true;
    for (const QChar c : out)
        onlyDots = onlyDots && c == QLatin1Char('.');
    return onlyDots ? QStringLiteral("resource") : out;
}

ResourceDownloadService::ResourceDownloadService() : ResourceDownloadService(Options{}) {}

ResourceDownloadService::ResourceDownloadService(Options options) : m_options(std::move(options))
{
    if (!m_options.sleep)
        m_options.sleep = [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
    if (!m_options.monotonicMillis) {
        m_options.monotonicMillis = [] {
            static QElapsedTimer clock = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return clock.elapsed();
        };
    }
    if (!m_options.now)
        m_options.now = systemClock();
    if (!m_options.installedVersion)
        m_options.installedVersion = [] { return InstalledAppVersion::current(); };
}

QString ResourceDownloadService::rootDir() const
{
    const QString support = m_options.supportDir.isEmpty() ? AppPaths::applicationSupportDir() : m_options.supportDir;
    return QDir(support).filePath(QStringLiteral("zyv_resources"));
}

QString ResourceDownloadService::versionDir(const ResourceManifestEntry& entry) const
{
    // The checksum is part of the folder name, so a new release of an id lands beside the old one
    // instead of over it.
    return QDir(QDir(rootDir()).filePath(wireName(entry.type)))
        .filePath(resourceSafeName(entry.id) + QLatin1Char('.') + resourceSafeName(entry.checksumSha256));
}

QString ResourceDownloadService::installFileName(const ResourceManifestEntry& entry)
{
    const QString safeId = resourceSafeName(entry.id);
    if (entry.type != ResourceType::sqliteDatabase && entry.type != ResourceType::mapTimelinePack)
        return safeId;
    // Puts 12 characters of the checksum before the last extension: "zyv.sqlite" with
    // "0123456789abcdef" becomes "zyv.0123456789ab.sqlite", and "atlas" becomes
    // "atlas.0123456789ab".
    const qsizetype dot = safeId.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? safeId.left(dot) : safeId;
    const QString extension = dot >= 0 ? safeId.mid(dot) : QString();
    return stem + QLatin1Char('.') + resourceSafeName(entry.checksumSha256).left(12) + extension;
}

bool ResourceDownloadService::isExtractable(const ResourceManifestEntry& entry)
{
    if (entry.type == ResourceType::audioPack)
        return true;
    if (entry.type != ResourceType::gameAssetPack)
        return false;
    static const QStringList games{QStringLiteral("zadar"), QStringLiteral("abagada"), QStringLiteral("vodavu")};
    // Metadata must name a game exactly, and then the id's ending does not matter. Without such a
    // match the id decides, needing ".zip" and a game's name anywhere in it.
    const json* ids = jsonutil::find(entry.metadata, {"gameIds", "game_ids"});
    if (ids && ids->is_array()) {
        for (const auto& item : *ids) {
            if (games.contains(jsonutil::toQString(item)))
                return true;
        }
    }
    const QString id = entry.id.toLower();
    if (!id.endsWith(QLatin1String(".zip")))
        return false;
    for (const QString& game : games) {
        if (id.contains(game))
            return true;
    }
    return false;
}

QCoro::Task<LocalResourceVersion> ResourceDownloadService::downloadAndVerify(ResourceManifestEntry entry,
                                                                             NetworkAllowed networkAllowed)
{
    static quint64 tokens = 0;
    // The separator keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc".
    const QString key = entry.id + QChar(0x1f) + entry.checksumSha256;
    auto& running = runningDownloads();
    if (const auto it = running.constFind(key); it != running.constEnd() && !it->task.isFinished()) {
        // Copied out of the table, because the run erases its entry while this call is waiting.
        // The joining caller's own networkAllowed is not consulted.
        SharedTask<LocalResourceVersion> joined = it->task;
        co_return co_await joined.get();
    }
    const quint64 token = ++tokens;
    SharedTask<LocalResourceVersion> task(
        runAndForget(m_options, versionDir(entry), std::move(entry), std::move(networkAllowed), key, token));
    running.insert(key, RunningDownload{token, task});
    if (task.isFinished())
        forgetDownload(key, token);   // it ended before it could be recorded
    co_return co_await task.get();
}

} // namespace zyv
