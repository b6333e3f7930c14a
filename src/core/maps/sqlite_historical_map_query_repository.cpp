/*
 * Moves the connection, pack version and image id into the repository and, from the last two,
 * fills a pack header with schema version 1 and no records; nothing here starts a job on the
 * database.
 */
#include "core/maps/sqlite_historical_map_query_repository.h"

namespace zyv {

SqliteHistoricalMapQueryRepository::SqliteHistoricalMapQueryRepository(MapsConnection connection, QString packVersion,
                                                                       QString mapImageResourceId)
    : m_connection(std::move(connection)), m_packVersion(std::move(packVersion)),
      m_mapImageResourceId(std::move(mapImageResourceId))
{
}

HistoricalMapPack SqliteHistoricalMapQueryRepository::emptyPack() const
{
    HistoricalMapPack pack;
    pack.schemaVersion = 1;
    pack.packKind = QStringLiteral("historical_map");
    pack.version = m_packVersion;
    pack.mapSvgResourceId = m_mapImageResourceId;
    return pack;
}

} // namespace zyv
