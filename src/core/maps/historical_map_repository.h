#pragma once

#include "core/maps/historical_map_pack.h"
#include "core/maps/map_calibration.h"
#include "core/maps/map_detail_records.h"
#include "core/maps/map_query_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// The kinds of things the map view can select.
enum class HistoricalMapSelectableKind { place, region, event, route };

// Queries over the maps database; the maps page runs in query mode when the content has them.
class HistoricalMapQueryRepository {
public:
    virtual ~HistoricalMapQueryRepository() = default;
    // At most `limit` hits in rank order; a Strong's key query is an exact key lookup.
    virtual QCoro::Task<std::vector<HistoricalMapSearchHit>> search(QString query, int limit) = 0;
    // Trims and upper-cases the keys and gives the single best entity linked to any of them
    // (places first, then regions, events, people, periods, routes; located entities first), or none.
    virtual QCoro::Task<std::optional<HistoricalMapStrongTarget>> targetForStrongsKeys(QStringList keys) = 0;
    virtual QCoro::Task<std::vector<HistoricalMapOverlay>> visibleOverlays(HistoricalMapLayerQuery query) = 0;
    virtual QCoro::Task<std::vector<HistoricalMapShape>> visibleShapes(HistoricalMapLayerQuery query) = 0;
    // The periods and events meeting the years (both included), the `personLimit` most renowned
    // people among those dated within them, and every forced entity: the forced ids, the context
    // entity and the people around it. In timeline order.
    virtual QCoro::Task<std::vector<HistoricalTimelineItem>> timelineItems(std::optional<QString> contextEntityId,
                                                                           QSet<QString> forcedEntityIds, int firstYear,
                                                                           int personLimit, int lastYear) = 0;
    // The entity's record after its redirects, or none. A query object without entity rows finds none.
    virtual QCoro::Task<std::optional<HistoricalMapEntityRecord>> entityById(QString entityId);
    // Every place with what names it (label, aliases, Strong's keys as stored, links; nothing else
    // filled in), the most renowned first. A query object without entity rows has none.
    virtual QCoro::Task<std::vector<HistoricalPlace>> placeNames();
    // The entity's place on the timeline whatever the timeline's selection, or none without any year.
    virtual QCoro::Task<std::optional<HistoricalTimelineItem>> timelineItemForEntity(QString entityId);

    // The detail card's reads, each after the entity's redirects; a query object without detail
    // tables answers nothing.
    // Default claims first, then by type, sort order and id.
    virtual QCoro::Task<std::vector<HistoricalEntityClaim>> claimsForEntity(QString entityId);
    virtual QCoro::Task<QStringList> strongsForEntity(QString entityId);
    // None when the id is no person.
    virtual QCoro::Task<std::optional<HistoricalPersonProfile>> personProfileById(QString entityId);
    virtual QCoro::Task<HistoricalGroupedEntityReferences> referencesForEntityGroupedByLinkedEvent(QString entityId);
    // The rows where the person is the subject first, then those where it is the object.
    virtual QCoro::Task<std::vector<HistoricalPersonRelationship>> relationshipsForPerson(QString entityId);
    // The person's participation rows in time order.
    virtual QCoro::Task<std::vector<HistoricalEventParticipant>> eventsForPerson(QString entityId);
    virtual QCoro::Task<std::vector<HistoricalEventParticipant>> participantsForEvent(QString entityId);
    // Both directions of the relationship table, of these types (none given: any), at most `limit`.
    virtual QCoro::Task<std::vector<HistoricalRelatedEntity>> relatedEntitiesFor(QString entityId, QStringList types,
                                                                                 int limit);
};

// The loaded historical map: its pack (empty with the database: records come from the queries),
// the base image and its calibration, and the queries when the maps database is there.
struct HistoricalMapContent {
    HistoricalMapPack pack;
    HistoricalMapImageSize imageSize;
    MapCalibration calibration;
    std::optional<QString> imageAssetPath;   // an asset key ("assets/maps/Ancientworld.png")
    std::optional<QString> imageFilePath;    // an installed file
    std::shared_ptr<HistoricalMapQueryRepository> queries;
};

// The historical map data: every load reads and builds everything again.
class HistoricalMapRepository {
public:
    virtual ~HistoricalMapRepository() = default;
    virtual QCoro::Task<HistoricalMapContent> load() = 0;
};

} // namespace zyv
