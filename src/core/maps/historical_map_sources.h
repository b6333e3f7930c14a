#pragma once

#include "core/maps/historical_map_repository.h"

#include <functional>
#include <memory>

namespace zyv {

class MapsDatabase;
class ResourceResolver;

// The map's base image size and calibration read from a coordinates document and the image's
// PNG header (the document's size when the header gives none).
struct HistoricalMapImageMetadata {
    MapCalibration calibration;
    HistoricalMapImageSize imageSize;
};
// `sqliteSource`: the SQLite source's reading (its own size message; header sides of 0 kept).
HistoricalMapImageMetadata readHistoricalMapImageMetadata(const QByteArray& coordinatesJson,
                                                          const QByteArray& imageBytes, bool sqliteSource);

// The maps database with the asset image and coordinates; on any failure the fallback, or
// ResourceFallbackDisabledException when falling back is not allowed.
class AssetSqliteHistoricalMapRepository final : public HistoricalMapRepository {
public:
    // The database is looked up at each load, not when the chain is made: the application numbers
    // the maps database after the content chain, which may not read it while it is being created.
    using DatabaseLookup = std::function<MapsDatabase&()>;
    AssetSqliteHistoricalMapRepository(DatabaseLookup database, std::shared_ptr<HistoricalMapRepository> fallback,
                                       QString imageAssetDirectory = QStringLiteral("assets/maps"),
                                       QString coordinatesAssetPath = QStringLiteral("assets/maps/map_coordinates.json"),
                                       bool allowFallback = true);
    AssetSqliteHistoricalMapRepository(MapsDatabase& database, std::shared_ptr<HistoricalMapRepository> fallback,
                                       QString imageAssetDirectory = QStringLiteral("assets/maps"),
                                       QString coordinatesAssetPath = QStringLiteral("assets/maps/map_coordinates.json"),
                                       bool allowFallback = true);
    QCoro::Task<HistoricalMapContent> load() override;

private:
    DatabaseLookup m_database;
    std::shared_ptr<HistoricalMapRepository> m_fallback;
    QString m_imageAssetDirectory;
    QString m_coordinatesAssetPath;
    bool m_allowFallback;
};

// The installed map pack with its installed image and coordinates; anything missing or wrong
// falls back silently to the seed.
class ResourceBackedHistoricalMapRepository final : public HistoricalMapRepository {
public:
    ResourceBackedHistoricalMapRepository(ResourceResolver& resolver, std::shared_ptr<HistoricalMapRepository> fallback,
                                          QString packResourceId = QStringLiteral("zyv-historical-map-pack.json"));
    QCoro::Task<HistoricalMapContent> load() override;

private:
    ResourceResolver& m_resolver;
    std::shared_ptr<HistoricalMapRepository> m_fallback;
    QString m_packResourceId;
};

// The application's own pack, image and coordinates: the last link of the chain.
class SeedHistoricalMapRepository final : public HistoricalMapRepository {
public:
    explicit SeedHistoricalMapRepository(
        QString packAssetPath = QStringLiteral("assets/content/maps/zyv-historical-map-pack.json"),
        QString imageAssetDirectory = QStringLiteral("assets/maps"),
        QString coordinatesAssetPath = QStringLiteral("assets/maps/map_coordinates.json"));
    QCoro::Task<HistoricalMapContent> load() override;

private:
    QString m_packAssetPath;
    QString m_imageAssetDirectory;
    QString m_coordinatesAssetPath;
};

// The chain: maps database, then the installed pack, then the seed.
std::shared_ptr<HistoricalMapRepository> createPlatformHistoricalMapRepository(ResourceResolver& resolver,
                                                                               MapsDatabase& database);
std::shared_ptr<HistoricalMapRepository> createPlatformHistoricalMapRepository(
    ResourceResolver& resolver, AssetSqliteHistoricalMapRepository::DatabaseLookup database);

} // namespace zyv
