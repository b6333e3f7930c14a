/*
 * Loads the historical map through a chain of sources: the database first, then an installed pack,
 * then the bundled assets. Each of the first two holds a shared pointer to the next source and
 * awaits its load when its own attempt gives no content. All three pass through
 * readHistoricalMapImageMetadata, which joins a coordinates document and the image header into one
 * size and calibration. The loads are coroutines, so what they need after a suspension is held in
 * locals rather than read from members.
 */
#include "core/maps/historical_map_sources.h"

#include "core/maps/historical_map_validator.h"
#include "core/maps/maps_database.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_resolver.h"
#include "platform/assets/asset_bundle.h"
#include "platform/async/off_thread.h"
#include "platform/records/pack_files.h"

namespace zyv {

namespace {

// The checks run in a fixed order: byte count, parsing, top-level type, then the caps on the
// parsed tree. `what` opens each message, so a caller's error text names the document at fault.
json mapJsonObject(const QByteArray& bytes, const QString& what)
{
    // Capped like every pack: a hostile one is refused (and the shipped pack serves) before the
    // reader builds its records.
    if (bytes.size() > packlimits::kJsonFileBytes)
        throw PackLimitError(what + QStringLiteral(" is larger than any pack holds."));
    json doc;
    try {
        // The parser's own exception is turned into a MapFormatError, which keeps the parser's
        // text and adds the document's name.
        doc = jsonutil::parse(bytes);
    } catch (const std::exception& e) {
        throw MapFormatError(what + QStringLiteral(" is not valid JSON: ") + QString::fromUtf8(e.what()));
    }
    // Text such as [] or 3 is valid JSON but has no fields to look up, so it stops here instead of
    // surfacing later as missing values.
    if (!doc.is_object())
        throw MapFormatError(what + QStringLiteral(" is not a JSON object."));
    requirePackJsonWithinCaps(doc, what, packlimits::kTextChars, packlimits::kEntries);
    return doc;
}

// "assets/maps" and "a.png" give "assets/maps/a.png". The slash is added in every case, so the
// directory is passed without one at its end.
QString imageAssetKey(const QString& directory, const QString& resourceId)
{
    return directory + QLatin1Char('/') + resourceId;
}

} // namespace

// The document is read in full before the image bytes are looked at, so a document without a
// numeric width and height throws even when the PNG header could supply the size.
HistoricalMapImageMetadata readHistoricalMapImageMetadata(const QByteArray& coordinatesJson,
                                                          const QByteArray& imageBytes, bool sqliteSource)
{
    const json doc = mapJsonObject(coordinatesJson, QStringLiteral("Map coordinates"));
    const HistoricalMapImageSize fileSize = mapImageSizeFromJson(doc, sqliteSource);
    const auto geo = HistoricalMapGeoMetadata::fromJson(doc);
    // The header wins over the document: 1000 by 500 in the document beside a 2000 by 1000 PNG
    // gives 2000 by 1000. With `sqliteSource` a zero side is kept, and fromMetadata then throws
    // unless the document's own pixel edges still span a range.
    const HistoricalMapImageSize size = readPngSize(imageBytes, !sqliteSource).value_or(fileSize);
    return {MapCalibration::fromMetadata(geo, size), size};
}

// The lookup made here captures a reference, so the database has to outlive this repository.
AssetSqliteHistoricalMapRepository::AssetSqliteHistoricalMapRepository(
    MapsDatabase& database, std::shared_ptr<HistoricalMapRepository> fallback, QString imageAssetDirectory,
    QString coordinatesAssetPath, bool allowFallback)
    : AssetSqliteHistoricalMapRepository([&database]() -> MapsDatabase& { return database; }, std::move(fallback),
                                         std::move(imageAssetDirectory), std::move(coordinatesAssetPath), allowFallback)
{
}

AssetSqliteHistoricalMapRepository::AssetSqliteHistoricalMapRepository(
    DatabaseLookup database, std::shared_ptr<HistoricalMapRepository> fallback, QString imageAssetDirectory,
    QString coordinatesAssetPath, bool allowFallback)
    : m_database(std::move(database)), m_fallback(std::move(fallback)), m_imageAssetDirectory(std::move(imageAssetDirectory)),
      m_coordinatesAssetPath(std::move(coordinatesAssetPath)), m_allowFallback(allowFallback)
{
}

QCoro::Task<HistoricalMapContent> AssetSqliteHistoricalMapRepository::load()
{
    // Settings copied first: the chain may be rebuilt while this load awaits.
    auto fallback = m_fallback;
    const bool allowFallback = m_allowFallback;
    const QString coordinatesPath = m_coordinatesAssetPath;
    const QString imageDirectory = m_imageAssetDirectory;
    QString failure;
    try {
        // The lookup sits inside the try, so an exception from it leads to the fallback just like
        // a failed open or a bad image.
        auto connection = co_await m_database().database();
        auto queries = std::make_shared<SqliteHistoricalMapQueryRepository>(connection);
        HistoricalMapContent content;
        content.pack = queries->emptyPack();
        // The pack names the image through its resource id, so it has to be set before the key can
        // be built.
        const QString imagePath = imageAssetKey(imageDirectory, content.pack.mapSvgResourceId);
        // The lambda captures copies of the two strings and not `this`, so the work on the other
        // thread does not depend on the repository.
        const auto meta = co_await runOffThread([coordinatesPath, imagePath] {
            return readHistoricalMapImageMetadata(AssetBundle::load(coordinatesPath), AssetBundle::load(imagePath), true);
        });
        content.imageSize = meta.imageSize;
        content.calibration = meta.calibration;
        content.imageAssetPath = imagePath;
        content.queries = std::move(queries);
        co_return content;
    } catch (const std::exception& e) {
        // C++ does not allow co_await inside a catch handler, so only the error text is kept here
        // and the fallback is awaited after the block.
        failure = errorText(e);
    }
    // A missing fallback counts the same as a forbidden one. The failure text is used only in this
    // exception; when the fallback runs it is dropped.
    if (!allowFallback || !fallback)
        throw ResourceFallbackDisabledException(QStringLiteral("Bundled maps SQLite fallback failed or is disabled: ")
                                                + failure);
    co_return co_await fallback->load();
}

// The resolver is held by reference and has to outlive the repository and its running loads.
ResourceBackedHistoricalMapRepository::ResourceBackedHistoricalMapRepository(
    ResourceResolver& resolver, std::shared_ptr<HistoricalMapRepository> fallback, QString packResourceId)
    : m_resolver(resolver), m_fallback(std::move(fallback)), m_packResourceId(std::move(packResourceId))
{
}

QCoro::Task<HistoricalMapContent> ResourceBackedHistoricalMapRepository::load()
{
    auto fallback = m_fallback;
    ResourceResolver& resolver = m_resolver;
    const auto packPath = co_await resolver.resolvedLocalPath(m_packResourceId);
    if (packPath) {
        // Filled only as the last step of success, so an empty value after the try means that some
        // check failed and no half-built content gets out.
        std::optional<HistoricalMapContent> content;
        try {
            HistoricalMapContent c;
            c.pack = HistoricalMapPack::fromJson(
                mapJsonObject(readMapResourceBytes(*packPath), QStringLiteral("Installed historical map pack")));
            // An invalid pack raises nothing here: its errors are dropped, `content` stays empty
            // and the fallback is used.
            if (c.pack.validate().isValid()) {
                const auto imagePath = co_await resolver.resolvedLocalPath(c.pack.mapSvgResourceId);
                const auto coordinatesPath = co_await resolver.resolvedLocalPath(QStringLiteral("map_coordinates.json"));
                // The image path is tested first because the existence check dereferences it.
                if (imagePath && mapResourceFileExists(*imagePath) && coordinatesPath) {
                    const auto meta = readHistoricalMapImageMetadata(readMapResourceBytes(*coordinatesPath),
                                                                     readMapResourceBytes(*imagePath), false);
                    c.imageSize = meta.imageSize;
                    c.calibration = meta.calibration;
                    // An installed image is given as a file path, so imageAssetPath stays empty,
                    // and `queries` stays null because the records are in the pack itself.
                    c.imageFilePath = *imagePath;
                    content = std::move(c);
                }
            }
        } catch (const ResourceFallbackDisabledException&) {
            // This exception says that falling back is not allowed, so it goes on to the caller.
            // Its handler has to stay ahead of the general one below, which goes on to the
            // fallback.
            throw;
        } catch (const std::exception&) {
            // the installed pack is unusable: the seed serves
        }
        if (content)
            co_return std::move(*content);
    }
    if (!fallback)
        throw ResourceFallbackDisabledException(QStringLiteral("No map pack is available."));
    co_return co_await fallback->load();
}

SeedHistoricalMapRepository::SeedHistoricalMapRepository(QString packAssetPath, QString imageAssetDirectory,
                                                         QString coordinatesAssetPath)
    : m_packAssetPath(std::move(packAssetPath)), m_imageAssetDirectory(std::move(imageAssetDirectory)),
      m_coordinatesAssetPath(std::move(coordinatesAssetPath))
{
}

// Reading, parsing, validation and calibration share one off-thread lambda that works on copied
// paths. Nothing is caught, as there is no further source to turn to.
QCoro::Task<HistoricalMapContent> SeedHistoricalMapRepository::load()
{
    const QString packPath = m_packAssetPath;
    const QString imageDirectory = m_imageAssetDirectory;
    const QString coordinatesPath = m_coordinatesAssetPath;
    co_return co_await runOffThread([packPath, imageDirectory, coordinatesPath] {
        HistoricalMapContent c;
        c.pack = HistoricalMapPack::fromJson(
            mapJsonObject(AssetBundle::load(packPath), QStringLiteral("Bundled historical map pack")));
        // Unlike the installed pack, an invalid one throws here, with every validation error
        // joined into the message.
        const auto result = c.pack.validate();
        if (!result.isValid())
            throw MapFormatError(QStringLiteral("Bundled historical map pack is invalid: ")
                                 + result.errors.join(QStringLiteral("; ")));
        const QString imagePath = imageAssetKey(imageDirectory, c.pack.mapSvgResourceId);
        const auto meta = readHistoricalMapImageMetadata(AssetBundle::load(coordinatesPath), AssetBundle::load(imagePath),
                                                         false);
        c.imageSize = meta.imageSize;
        c.calibration = meta.calibration;
        c.imageAssetPath = imagePath;
        return c;
    });
}

std::shared_ptr<HistoricalMapRepository> createPlatformHistoricalMapRepository(
    ResourceResolver& resolver, AssetSqliteHistoricalMapRepository::DatabaseLookup database)
{
    // Built from the last link backwards, since each constructor takes the source that follows it.
    // The defaults leave falling back allowed.
    auto seed = std::make_shared<SeedHistoricalMapRepository>();
    auto installed = std::make_shared<ResourceBackedHistoricalMapRepository>(resolver, seed);
    return std::make_shared<AssetSqliteHistoricalMapRepository>(std::move(database), std::move(installed));
}

std::shared_ptr<HistoricalMapRepository> createPlatformHistoricalMapRepository(ResourceResolver& resolver,
                                                                               MapsDatabase& database)
{
    // The lambda keeps a reference, so the database has to live as long as the returned chain.
    return createPlatformHistoricalMapRepository(resolver, [&database]() -> MapsDatabase& { return database; });
}

} // namespace zyv
