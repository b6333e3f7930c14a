#pragma once

#include "core/maps/map_calibration.h"
#include "platform/json/json.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace zyv::mapsbuild {

// One entity as the tables hold it, before it is written.
struct MapEntityRow {
    QString id, type, label, summary, kind, region, precision, note, dateLabel;
    std::optional<int> start, end;
    std::optional<double> lat, lng;
    std::optional<QString> geometryId, primaryPlaceId;
    QStringList keys;      // padded, as the corpus's senses of the fact's keys (H2275A)
    QStringList corpusKeys;   // the same as the corpus writes them: their verses are references
    QSet<QString> namingKeys; // these and the namesake keys: a cited verse holding one names the entity
    QSet<QString> names;      // the label's and the aliases' name words (fact_names.h)
    QStringList aliases;
    QStringList evidence;
    QString authoredDescription;   // a place's own summary: the card shows it first (names and all)
    QStringList notVerses;    // verses of its keys that speak of a namesake, left out of its references
    QStringList periods;
    QStringList regions;
};

// The seed pack of the same records, checked by the application's validator (MapsBuildError
// when it fails). `routePlaces`: each route's places in order; `sources`: id and label.
json seedPackJson(const std::vector<MapEntityRow>& rows, const std::map<QString, QStringList>& routePlaces,
                  const QList<QPair<QString, QString>>& sources, const MapCalibration& calibration,
                  const QString& version);

} // namespace zyv::mapsbuild
