#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

// One place of the map pack, with the Strong's keys of the words that name it.
struct HistoricalMapPlace {
    QString entityId;
    QStringList strongsKeys;
};

// The loaded map pack; only what the word pins read of it so far.
struct HistoricalMapPack {
    std::vector<HistoricalMapPlace> places;
};

// The best map entity linked to some Strong's keys.
struct HistoricalMapStrongTarget {
    QString entityId;
    QString entityType;   // "place", "region", "event", "person", "period", "route" or another type
};

// Queries over the maps database. `targetForStrongsKeys` trims and upper-cases the keys and gives
// the single best entity linked to any of them (places first, then regions, events, people,
// periods, routes; located entities first), or none.
class HistoricalMapQueryRepository {
public:
    virtual ~HistoricalMapQueryRepository() = default;
    virtual QCoro::Task<std::optional<HistoricalMapStrongTarget>> targetForStrongsKeys(QStringList keys) = 0;
};

// The loaded historical map: its pack, and the query layer when the maps database is there.
struct HistoricalMapContent {
    HistoricalMapPack pack;
    std::shared_ptr<HistoricalMapQueryRepository> queries;
};

// The historical map data. The maps subsystem registers its implementation; until then the
// container has none and the word pins stay hidden.
class HistoricalMapRepository {
public:
    virtual ~HistoricalMapRepository() = default;
    virtual QCoro::Task<HistoricalMapContent> load() = 0;
};

} // namespace zyv
