/*
 * Chooses between the song pack in the built-in folder and one found by the game pack lookup, then
 * reads songs from the chosen one. loadPack awaits the lookup, reads both manifests, keeps the
 * newer pack and records its folder in m_activeRoot. loadSong and audioFilePath resolve an entry's
 * paths against that folder, so entries must come from the pack loaded last. Until a pack has been
 * chosen they use the built-in folder.
 */
#include "games/zadar/zadar_song_pack_repository.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "platform/paths/app_paths.h"
#include "platform/records/pack_files.h"
#include "ui/service_container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv {

namespace {

json readPackJson(const QString& path, const QString& name)
{
    QFile file(path);
    // Opened only so that a file that cannot be opened gets this message; the reading itself is
    // left to readPackFile.
    if (!file.open(QIODevice::ReadOnly))
        throw ZadarSongPackException(QStringLiteral("ZADAR song manifest missing: ") + name);
    file.close();
    const QByteArray bytes = readPackFile(path, name);
    try {
        // Only parse errors are turned into a format error; what readPackFile throws passes
        // through unchanged.
        return jsonutil::parse(bytes);
    } catch (const json::exception&) {
        throw ZadarFormatError(QStringLiteral("Expected %1 to be a JSON object.").arg(name));
    }
}

} // namespace

const GamePackRules& ZadarSongPackRepository::rules()
{
    static const GamePackRules zadar{QStringLiteral("zadar"), QStringLiteral("zadar-song-pack.zip"),
                                     QStringLiteral("singalong"), QStringLiteral("ZADAR song pack")};
    return zadar;
}

QString ZadarSongPackRepository::defaultBuiltInDirectory()
{
    return AppPaths::join(AppPaths::dataDir(), QStringLiteral("play/zadar/song_pack"));
}

GamePackServices ZadarSongPackRepository::servicesOf(ServiceContainer& services)
{
    return gamePackServices(services);
}

ZadarSongPackRepository::ZadarSongPackRepository(GamePackServices services, QString builtInDirectory)
    : m_lookup(std::move(services), rules(), GamePackLookupOptions{.failWithoutInstalled = true}),
      m_builtIn(std::move(builtInDirectory))
{
}

std::optional<ZadarSongPack> ZadarSongPackRepository::tryLoadPackDirectory(const QString& folder)
{
    if (!gamePackFolderHasManifest(folder))
        return std::nullopt;
    const QString name = QStringLiteral("ZADAR pack manifest");
    return ZadarSongPack::fromManifest(readPackJson(QDir(folder).filePath(QStringLiteral("manifest.json")), name),
                                       folder);
}

std::optional<ZadarSongPack> ZadarSongPackRepository::newestPack(std::optional<ZadarSongPack> builtIn,
                                                                 std::optional<ZadarSongPack> resource)
{
    if (!builtIn)
        return resource;
    if (!resource)
        return builtIn;
    // The built-in date is tested first, so when neither pack has a date the resource pack wins.
    if (!builtIn->generatedAt)
        return resource;
    if (!resource->generatedAt)
        return builtIn;
    return *resource->generatedAt > *builtIn->generatedAt ? resource : builtIn;
}

QCoro::Task<std::optional<QString>> ZadarSongPackRepository::resourcePackDirectory()
{
    return m_lookup.folder();
}

QCoro::Task<std::optional<ZadarSongPack>> ZadarSongPackRepository::loadPack()
{
    const GameLoadOutcome<std::optional<QString>> lookup = co_await awaitGameLoad(resourcePackDirectory());
    // Flattens two levels of optional: a failed lookup and one that found no folder both end as no
    // folder. The failure is kept apart for the check at the end.
    const std::optional<QString> resourceFolder = lookup.value.value_or(std::nullopt);
    const std::optional<QString>& lookupFailure = lookup.failure;
    // Read outside the try, so an unreadable built-in manifest ends the load with its own error.
    // The fallback below covers the download alone.
    std::optional<ZadarSongPack> builtIn = tryLoadPackDirectory(m_builtIn);
    std::optional<ZadarSongPack> resource;
    try {
        if (resourceFolder)
            resource = tryLoadPackDirectory(*resourceFolder);
    } catch (const std::exception&) {
        // A download that does not read (cut off, damaged, hostile) gives way to the shipped songs
        // and is not read again.
        if (!builtIn)
            throw;
        // The folder is set here, since nothing in the try can throw without one.
        setAsideDownloadedPack(*resourceFolder);
        PackNotices::tell(QStringLiteral("The downloaded ZADAR song pack could not be read, so the songs that came "
                                         "with the app are shown."));
    }
    // Both packs are moved from here; only the chosen one may be used afterwards.
    std::optional<ZadarSongPack> chosen = newestPack(std::move(builtIn), std::move(resource));
    if (!chosen && lookupFailure)
        throw ZadarSongPackException(QStringLiteral("ZADAR song pack download failed: ") + *lookupFailure);
    // When no pack is found, the root of an earlier load stays in place.
    if (chosen)
        m_activeRoot = chosen->rootPath;
    co_return chosen;
}

QCoro::Task<ZadarSong> ZadarSongPackRepository::loadSong(ZadarSongPackEntry entry)
{
    // A path that leaves the pack folder and a file that does not exist give the same error.
    const std::optional<QString> path = gamePackPathInside(currentRoot(), entry.manifest);
    if (!path || !QFileInfo(*path).isFile())
        throw ZadarSongPackException(QStringLiteral("ZADAR song manifest missing: ") + entry.manifest);
    const json doc = readPackJson(*path, entry.manifest);
    zadar_json::expectObject(doc, entry.manifest);
    co_return ZadarSong::fromJson(doc);
}

QString ZadarSongPackRepository::audioFilePath(const ZadarSongPackEntry& entry) const
{
    // Only the path is checked, not whether the file exists, so a path returned here may still
    // fail to open.
    return gamePackPathInside(currentRoot(), entry.audio).value_or(QString());
}

} // namespace zyv
