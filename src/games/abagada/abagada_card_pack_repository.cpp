#include "games/abagada/abagada_card_pack_repository.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/resource_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

bool abagadaFolderHasManifest(const QString& folder)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QFileInfo(QDir(folder).filePath(QStringLiteral("manifest.json"))).isFile();
}

std::optional<QString> installedAbagadaDirectory(const std::vector<LocalResourceVersion>& installed)
{
    for (const auto& version : installed) {
        if (version.resourceId == QLatin1String("abagada-card-pack.zip")
            || version.resourceId.contains(QLatin1String("abagada"), Qt::CaseInsensitive)) {
            if (abagadaFolderHasManifest(version.localPath))
                return version.localPath;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QByteArray abagadaReadPackFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbagadaCardPackException(QStringLiteral("ABAGADA pack file could not be read: ") + path);
    return file.readAll();
}

} // namespace

QString AbagadaCardPackRepository::defaultFallbackDirectory()
{
    return AssetBundle::pathOf(QStringLiteral("assets/play/abagada/card_pack"));
}

AbagadaCardPackRepository::AbagadaCardPackRepository(QString fallbackDirectory, Services services, bool useResourcePacks)
    : m_fallback(std::move(fallbackDirectory))
    , m_services(std::move(services))
    , m_useResourcePacks(useResourcePacks)
{
}

QString AbagadaCardPackRepository::resolveInsidePack(const QString& folder, const QString& relative)
{
    const auto refuse = [&relative]() -> QString {
        throw AbagadaCardPackException(QStringLiteral("ABAGADA pack path leaves the pack: ") + relative);
    };
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('\\')))
        return refuse();
    const QStringList parts = relative.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral("..")))
        return refuse();
    const QString root = QFileInfo(folder).absoluteFilePath();
    const QString joined = QDir(root).filePath(relative);
    if (!pathLiesInside(joined, root))
        return refuse();
    return joined;
}

bool AbagadaCardPackRepository::isAbagadaCardPack(const ResourceUpdateStatus& status)
{
    const auto& entry = status.remote;
    if (entry.type != ResourceType::gameAssetPack)
        return false;
    const json& metadata = entry.metadata;
    if (metadata.is_object()) {
        const json* ids = metadata.contains("gameIds") ? &metadata["gameIds"] : jsonutil::member(metadata, "game_ids");
        if (ids && ids->is_array()) {
            for (const auto& item : *ids)
                if (jsonutil::toQString(item) == QLatin1String("abagada"))
                    return true;
        }
        if (const json* category = jsonutil::member(metadata, "category");
            category && jsonutil::toQString(*category).toLower() == QLatin1String("alphabet")
            && entry.id.contains(QLatin1String("abagada"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int AbagadaCardPackRepository::abagadaPackRank(const QString& resourceId)
{
    if (resourceId == QLatin1String("abagada-card-pack.zip"))
        return 0;
    if (resourceId.contains(QLatin1String("abagada"), Qt::CaseInsensitive))
        return 1;
    return 2;
}

QCoro::Task<std::optional<QString>> AbagadaCardPackRepository::resourcePackDirectory()
{
    if (!m_useResourcePacks || !m_services.updates || !m_services.downloads || !m_services.versions)
        co_return std::nullopt;
    if (!m_lookup.isValid())
        m_lookup = SharedTask<std::optional<QString>>(loadResourcePackDirectory(m_services));
    co_return co_await m_lookup.get();
}

QCoro::Task<std::optional<QString>> AbagadaCardPackRepository::loadResourcePackDirectory(Services services)
{
    const auto installed = services.versions->resourceVersions();
    const auto installedFolder = installedAbagadaDirectory(installed);
    std::vector<ResourceUpdateStatus> statuses;
    try {
        statuses = co_await services.updates->checkForUpdates(installed);
    } catch (...) {
        co_return installedFolder;
    }
    std::vector<ResourceUpdateStatus> packs;
    for (auto& status : statuses)
        if (isAbagadaCardPack(status))
            packs.push_back(std::move(status));
    if (packs.empty())
        co_return installedFolder;
    std::stable_sort(packs.begin(), packs.end(), [](const ResourceUpdateStatus& a, const ResourceUpdateStatus& b) {
        return abagadaPackRank(a.remote.id) < abagadaPackRank(b.remote.id);
    });
    const ResourceUpdateStatus chosen = packs.front();
    QString path;
    if (co_await chosen.shouldDownload()) {
        const LocalResourceVersion version = co_await services.downloads->downloadAndVerify(chosen.remote);
        services.versions->saveResourceVersion(version, wireName(chosen.remote.type));
        path = version.localPath;
    } else if (chosen.local) {
        path = chosen.local->localPath;
    }
    if (!path.isEmpty() && QFileInfo(path).isDir())
        co_return path;
    co_return installedFolder;
}

QString AbagadaCardPackRepository::currentFolder() const
{
    return m_packDirectory.value_or(m_fallback);
}

QCoro::Task<std::optional<AbagadaCardPack>> AbagadaCardPackRepository::loadPack()
{
    std::optional<QString> resource;
    try {
        resource = co_await resourcePackDirectory();
    } catch (...) {
        resource.reset();
    }
    const QString folder = resource.value_or(m_fallback);
    const QString manifestPath = QDir(folder).filePath(QStringLiteral("manifest.json"));
    if (!QFileInfo(manifestPath).isFile())
        co_return std::nullopt;
    const json manifest = jsonutil::parse(abagadaReadPackFile(manifestPath));
    AbagadaCardPack::readBands(manifest);
    m_packDirectory = folder;
    co_return AbagadaCardPack::fromManifest(manifest, folder);
}

QCoro::Task<AbagadaDeck> AbagadaCardPackRepository::loadBand(AbagadaBandPackEntry band)
{
    const QString path = band.manifest.isEmpty() ? QString() : resolveInsidePack(currentFolder(), band.manifest);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw AbagadaCardPackException(QStringLiteral("ABAGADA band manifest missing: ") + band.manifest);
    const json doc = jsonutil::parse(abagadaReadPackFile(path));
    abagada_json::expectObject(doc, band.manifest);
    co_return AbagadaDeck::fromJsonCards(jsonutil::memberOrNull(doc, "cards"));
}

QCoro::Task<AbagadaDeck> AbagadaCardPackRepository::loadAllCards(AbagadaCardPack pack)
{
    AbagadaDeck all;
    for (const auto& band : pack.bands) {
        AbagadaDeck deck = co_await loadBand(band);
        for (auto& card : deck.cards)
            all.cards.push_back(std::move(card));
    }
    std::stable_sort(all.cards.begin(), all.cards.end(),
                     [](const AbagadaCard& a, const AbagadaCard& b) { return a.id < b.id; });
    co_return all;
}

QCoro::Task<std::optional<AbagadaScoringInventory>> AbagadaCardPackRepository::loadScoringInventory(
    AbagadaCardPack pack, AbagadaScoringInventory::BaselineReader baseline) const
{
    const QString root = pack.rootPath;
    co_return AbagadaScoringInventory::load(baseline, [root](const QString& relative) {
        return abagadaReadPackFile(resolveInsidePack(root, relative));
    });
}

QString AbagadaCardPackRepository::audioFilePath(const AbagadaCard& card) const
{
    if (card.audio.isEmpty())
        return {};
    return resolveInsidePack(currentFolder(), card.audio);
}

} // namespace zyv
