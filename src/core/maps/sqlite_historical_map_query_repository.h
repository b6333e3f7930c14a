#pragma once

#include "core/maps/historical_map_repository.h"
#include "core/maps/maps_database.h"

#include <QHash>

#include <exception>
#include <memory>
#include <optional>

namespace zyv {

// Every map query over the maps database, each one job on the database's worker. The probes for
// optional tables run once per object; their answers (a failure included) stay with it.
class SqliteHistoricalMapQueryRepository final : public HistoricalMapQueryRepository {
public:
    explicit SqliteHistoricalMapQueryRepository(MapsConnection connection,
                                                QString packVersion = QStringLiteral("sqlite"),
                                                QString mapImageResourceId = QStringLiteral("Ancientworld.png"));

    const QString& packVersion() const { return m_packVersion; }
    const QString& mapImageResourceId() const { return m_mapImageResourceId; }
    // The pack the SQLite content carries: no records, they come from the queries.
    HistoricalMapPack emptyPack() const;

    QCoro::Task<std::vector<HistoricalMapSearchHit>> search(QString query, int limit) override;
    QCoro::Task<std::optional<HistoricalMapStrongTarget>> targetForStrongsKeys(QStringList keys) override;
    QCoro::Task<std::vector<HistoricalMapOverlay>> visibleOverlays(HistoricalMapLayerQuery query) override;
    QCoro::Task<std::vector<HistoricalMapShape>> visibleShapes(HistoricalMapLayerQuery query) override;
    QCoro::Task<std::vector<HistoricalTimelineItem>> timelineItems(std::optional<QString> contextEntityId,
                                                                   QSet<QString> forcedEntityIds, int firstYear,
                                                                   int personLimit, int lastYear) override;
    QCoro::Task<std::optional<HistoricalMapEntityRecord>> entityById(QString entityId) override;
    QCoro::Task<std::vector<HistoricalPlace>> placeNames() override;
    QCoro::Task<std::optional<HistoricalTimelineItem>> timelineItemForEntity(QString entityId) override;
    QCoro::Task<std::vector<HistoricalEntityClaim>> claimsForEntity(QString entityId) override;
    QCoro::Task<QStringList> strongsForEntity(QString entityId) override;
    QCoro::Task<std::optional<HistoricalPersonProfile>> personProfileById(QString entityId) override;
    QCoro::Task<HistoricalGroupedEntityReferences> referencesForEntityGroupedByLinkedEvent(QString entityId) override;
    QCoro::Task<std::vector<HistoricalPersonRelationship>> relationshipsForPerson(QString entityId) override;
    QCoro::Task<std::vector<HistoricalEventParticipant>> eventsForPerson(QString entityId) override;
    QCoro::Task<std::vector<HistoricalEventParticipant>> participantsForEvent(QString entityId) override;
    QCoro::Task<std::vector<HistoricalRelatedEntity>> relatedEntitiesFor(QString entityId, QStringList types,
                                                                         int limit) override;
    // The place facts of a person's birth and death place claims, read inside a job on the worker.
    static std::vector<HistoricalPersonPlaceFact> personPlaceFactsIn(sql::Database& db,
                                                                     const std::vector<HistoricalEntityClaim>& claims);

    // The entity's Strong's keys in their stored order (no redirect followed).
    QCoro::Task<QStringList> strongsFor(QString entityId);

    // The current id of an entity: redirects followed to their end; in a cycle, the first id met twice.
    QCoro::Task<QString> resolveEntityId(QString entityId);
    // The entity's related ids by relationship type, types in the order first met.
    using Relationships = std::vector<std::pair<QString, QStringList>>;
    QCoro::Task<Relationships> relationshipsFor(QString entityId);
    // The same read inside a job already on the worker.
    static Relationships relationshipsIn(sql::Database& db, const QString& entityId);

    // The timeline's pure steps, public for tests.
    static HistoricalTimelineItem timelineItemFromRow(const sql::Row& row);
    static int compareTimelineItems(const HistoricalTimelineItem& a, const HistoricalTimelineItem& b);
    // Person ids are checked in statements of at most this many.
    static constexpr int kPersonIdChunk = 800;

    // A probe's kept answer: none until first asked; a failure is rethrown at every later ask.
    struct Probe {
        std::optional<bool> value;
        std::exception_ptr error;
    };
    // Touched only by jobs on the worker, which run one at a time.
    struct Probes {
        Probe descriptors;
        Probe fullText;
    };

    // The search's pure steps, public for tests.
    // "H0430" for "h 430", "H00430" or "H430"; none when the query is not a key of one to four digits.
    static std::optional<QString> normalizedSearchStrongKey(const QString& query);
    // The query's terms, folded as the index is and quoted, each a prefix: "king"* AND "david"*.
    static QString ftsQuery(const QString& query);
    // The query's terms lower-cased for LIKE.
    static QStringList plainSearchTerms(const QString& query);

private:
    MapsConnection m_connection;
    QString m_packVersion;
    QString m_mapImageResourceId;
    std::shared_ptr<Probes> m_probes = std::make_shared<Probes>();
    // The redirect map, loaded once by the first resolution and shared by every later one.
    SharedTask<QHash<QString, QString>> m_redirects;
};

} // namespace zyv
