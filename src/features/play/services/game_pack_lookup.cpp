/*
 * Finds the folder of a game's resource pack and offers helpers for reading values and paths from
 * pack data. A lookup first notes the installed folder as a fallback, then checks the manifest,
 * picks the best-ranked matching entry and downloads it if needed. `GamePackRules` decides which
 * entries and installed ids belong to the game. `SharedGamePackLookup` wraps this in one task that
 * concurrent callers await together, and drops the task when it ends without a folder.
 */
#include "features/play/services/game_pack_lookup.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/paths/resource_paths.h"
#include "ui/service_container.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// A service that is not registered becomes a null pointer here, which `GamePackServices::complete`
// later reports as incomplete.
template <typename T>
std::shared_ptr<T> findShared(ServiceContainer& services)
{
    return services.isRegistered<T>() ? services.getShared<T>() : nullptr;
}

} // namespace

GamePackServices gamePackServices(ServiceContainer& services)
{
    return {findShared<UpdateCheckService>(services), findShared<ResourceDownloadService>(services),
            findShared<ResourceVersionRepository>(services)};
}

bool GamePackRules::namesPack(const QString& resourceId) const
{
    return resourceId == preferredId || resourceId.contains(gameId, Qt::CaseInsensitive);
}

// An entry qualifies in one of two ways: its id list holds the game id in exactly the same case,
// or its category matches and its own id contains the game id in any case. The older-style key
// `game_ids` is read only when `gameIds` is absent, so an empty `gameIds` list hides it.
bool GamePackRules::isPack(const ResourceUpdateStatus& status) const
{
    const auto& entry = status.remote;
    if (entry.type != ResourceType::gameAssetPack || !entry.metadata.is_object())
        return false;
    const json& metadata = entry.metadata;
    const json* ids = jsonutil::member(metadata, "gameIds");
    if (!ids)
        ids = jsonutil::member(metadata, "game_ids");
    if (ids && ids->is_array()) {
        for (const auto& item : *ids)
            if (jsonutil::toQString(item) == gameId)
                return true;
    }
    const json* kind = jsonutil::member(metadata, "category");
    // Only the entry's category is lowered, so the category in the rules has to be lower case to
    // match.
    return kind && jsonutil::toQString(*kind).toLower() == category
           && entry.id.contains(gameId, Qt::CaseInsensitive);
}

int GamePackRules::rank(const QString& resourceId) const
{
    if (resourceId == preferredId)
        return 0;
    if (resourceId.contains(gameId, Qt::CaseInsensitive))
        return 1;
    return 2;
}

bool gamePackFolderHasManifest(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QFileInfo(QDir(folder).filePath(QStringLiteral("manifest.json"))).isFile();
}

std::optional<QString> installedGamePackFolder(const std::vector<LocalResourceVersion>& installed,
                                               const GamePackRules& rules)
{
    for (const auto& version : installed)
        if (rules.namesPack(version.resourceId) && gamePackFolderHasManifest(version.localPath))
            return version.localPath;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> lookUpGamePackFolder(GamePackServices services, GamePackRules rules,
                                                         GamePackLookupOptions options)
{
    const auto installed = services.versions->resourceVersions();
    // Worked out before the first suspension, so that every later way out without a usable
    // download can fall back on it.
    const auto installedFolder = installedGamePackFolder(installed, rules);
    std::vector<ResourceUpdateStatus> statuses;
    std::optional<QString> checkFailure;
    try {
        statuses = co_await services.updates->checkForUpdates(installed);
    } catch (const std::exception& error) {
        checkFailure = errorText(error);
    }
    // A failed check is tolerated when an installed folder exists or the caller accepts none;
    // otherwise it becomes a `GamePackLookupError` carrying the cause.
    if (checkFailure) {
        if (installedFolder || !options.failWithoutInstalled)
            co_return installedFolder;
        throw GamePackLookupError(QStringLiteral("Unable to check the DUV resource manifest: ") + *checkFailure);
    }
    std::vector<ResourceUpdateStatus> packs;
    for (auto& status : statuses)
        if (rules.isPack(status))
            packs.push_back(std::move(status));
    if (packs.empty()) {
        if (installedFolder || !options.failWithoutInstalled)
            co_return installedFolder;
        throw GamePackLookupError(QStringLiteral("The DUV resource manifest did not include a %1.").arg(rules.packName));
    }
    // Equal ranks keep the manifest's order.
    std::stable_sort(packs.begin(), packs.end(), [&rules](const ResourceUpdateStatus& a, const ResourceUpdateStatus& b) {
        return rules.rank(a.remote.id) < rules.rank(b.remote.id);
    });
    const ResourceUpdateStatus chosen = packs.front();
    QString path;
    // Only the front entry is tried. If its download throws, the error leaves this coroutine, and
    // neither a lower-ranked pack nor the installed folder is used instead.
    if (co_await chosen.shouldDownload()) {
        const LocalResourceVersion version = co_await services.downloads->downloadAndVerify(chosen.remote);
        // Recorded only after `downloadAndVerify` has returned, so a download that throws leaves
        // no new version entry.
        services.versions->saveResourceVersion(version, wireName(chosen.remote.type));
        path = version.localPath;
    } else if (chosen.local) {
        path = chosen.local->localPath;
    }
    // Here an existing folder is enough, while the installed fallback must also hold a manifest
    // file.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        co_return path;
    co_return installedFolder;
}


SharedGamePackLookup::SharedGamePackLookup(GamePackServices services, GamePackRules rules,
                                           GamePackLookupOptions options)
    : m_services(std::move(services)), m_rules(std::move(rules)), m_options(options)
{
}

QCoro::Task<std::optional<QString>> SharedGamePackLookup::folder()
{
    if (!m_services.complete())
        co_return std::nullopt;
    if (!m_lookup.isValid())
        m_lookup = SharedTask<std::optional<QString>>(lookUpGamePackFolder(m_services, m_rules, m_options));
    // Each caller awaits its own handle, because another caller may clear or replace `m_lookup`
    // while this one is suspended.
    const SharedTask<std::optional<QString>> lookup = m_lookup;
    std::optional<QString> found;
    try {
        found = co_await lookup.get();
    } catch (...) {
        // Several waiters can arrive here after one failure. The first clears the finished task,
        // and a later one may then meet a new lookup still running, which the finished check keeps
        // in place.
        if (m_lookup.isValid() && m_lookup.isFinished())
            m_lookup = {};
        throw;
    }
    if (!found && m_lookup.isValid() && m_lookup.isFinished())
        m_lookup = {};
    co_return found;
}

std::optional<UtcTime> gamePackDate(const json* value)
{
    if (!value)
        return std::nullopt;
    const QString text = jsonutil::toQString(*value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return UtcTime::parse(text);
}

std::optional<int64_t> gamePackInteger(const json& value)
{
    if (value.is_number_integer()) {
        // Unsigned values above INT64_MAX are refused before the conversion, which could not
        // represent them.
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<int64_t>();
    }
    if (!value.is_number_float())
        return std::nullopt;
    // Truncation comes before the range test: 2.9 gives 2 and -2.9 gives -2.
    const double number = std::trunc(value.get<double>());
    // 2^63 is the first double beyond int64_t; -2^63 itself fits.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(number);
}

std::optional<QString> gamePackPathInside(const QString& root, const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    // Compares whole path parts, with both slash kinds as separators. "a/../b" is refused even
    // though it would end inside the root, while a name such as "a..b" passes this step.
    if (relative.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral("..")))
        return std::nullopt;
    const QString folder = QFileInfo(root).absoluteFilePath();
    const QString joined = QDir(folder).filePath(relative);
    // The textual tests above look at the relative path alone; this one judges the joined result
    // against the root.
    if (!pathLiesInside(joined, folder))
        return std::nullopt;
    return joined;
}

} // namespace zyv
