// The seed pack: what the content chain falls back to when the maps database cannot be read.
#include "maps_build_rows.h"

#include "core/maps/historical_map_pack.h"
#include "core/maps/historical_map_validator.h"
#include "maps_builder.h"

namespace zyv::mapsbuild {

// Turns the built entity rows into one JSON pack, sorting them by type into six arrays. Each row
// first gets the fields common to all types, then those of its own type, so a row of an unknown
// type ends up in no array. Periods and routes also need data from outside their row: periods look
// through the other rows, routes look in routePlaces. The finished pack is parsed and validated
// before it is returned, so a caller gets a pack that passed or a MapsBuildError.
json seedPackJson(const std::vector<MapEntityRow>& rows, const std::map<QString, QStringList>& routePlaces,
                  const QList<QPair<QString, QString>>& sources, const MapCalibration& calibration,
                  const QString& version)
{
    json places = json::array(), regions = json::array(), people = json::array(), events = json::array(),
         periods = json::array(), routes = json::array();
    const auto baseRecord = [](const MapEntityRow& row) {
        json r = {{"id", row.id.toStdString()}, {"label", row.label.toStdString()}};
        if (!row.summary.isEmpty())
            r["summary"] = row.summary.toStdString();
        // Tests that a year is present, not its value; an undated row has no startYear key at all.
        if (row.start)
            r["startYear"] = *row.start;
        if (row.end)
            r["endYear"] = *row.end;
        if (!row.dateLabel.isEmpty())
            r["dateLabel"] = row.dateLabel.toStdString();
        // Unlike the optional fields above, this key is written even when the row has no periods,
        // as an empty array.
        r["periodIds"] = json::array();
        for (const auto& p : row.periods)
            r["periodIds"].push_back(p.toStdString());
        r["sourceIds"] = json::array({"bible_text"});
        return r;
    };
    const auto textArray = [](const QStringList& list) {
        json a = json::array();
        for (const auto& t : list)
            a.push_back(t.toStdString());
        return a;
    };
    for (const auto& row : rows) {
        json r = baseRecord(row);
        if (row.type == QLatin1String("place")) {
            r["kind"] = row.kind.toStdString();
            r["alternateLabels"] = textArray(row.aliases);
            r["strongsKeys"] = textArray(row.keys);
            // Both values are dereferenced directly, so a place row must arrive with lat and lng
            // set.
            r["latLng"] = {{"lat", *row.lat}, {"lng", *row.lng}};
            // The pair goes in latitude first, although the method's name says lonLat.
            const QPointF at = calibration.lonLatToImageOffset({*row.lat, *row.lng});
            r["coordinates"] = {{"x", at.x()}, {"y", at.y()}};
            r["regionIds"] = textArray(row.regions);
            places.push_back(r);
        } else if (row.type == QLatin1String("region")) {
            r["geometryRef"] = (QStringLiteral("regions/") + row.id + QStringLiteral(".geojson")).toStdString();
            regions.push_back(r);
        } else if (row.type == QLatin1String("person")) {
            if (row.primaryPlaceId) {
                r["primaryPlaceId"] = row.primaryPlaceId->toStdString();
                r["placeIds"] = json::array({row.primaryPlaceId->toStdString()});
            }
            people.push_back(r);
        } else if (row.type == QLatin1String("event")) {
            // A person may lack a primary place, but an event must have one: it is read here
            // without a test.
            r["primaryPlaceId"] = row.primaryPlaceId->toStdString();
            r["placeIds"] = json::array({row.primaryPlaceId->toStdString()});
            events.push_back(r);
        } else if (row.type == QLatin1String("period")) {
            // Collects, in row order, the ids of the regions, routes and events that list this
            // period. If region a and event b both name it, the result is [a, b]; if none does, it
            // is empty.
            QStringList layers;
            for (const auto& other : rows) {
                if ((other.type == QLatin1String("region") || other.type == QLatin1String("route")
                     || other.type == QLatin1String("event"))
                    && other.periods.contains(row.id))
                    layers << other.id;
            }
            r["defaultLayerIds"] = textArray(layers);
            periods.push_back(r);
        } else if (row.type == QLatin1String("route")) {
            // This iterator hides the outer places array inside the branch. A route without an
            // entry in the map gets an empty placeIds.
            const auto places = routePlaces.find(row.id);
            r["placeIds"] = places == routePlaces.end() ? json::array() : textArray(places->second);
            routes.push_back(r);
        }
    }
    json sourceRecords = json::array();
    for (const auto& [id, label] : sources)
        sourceRecords.push_back({{"id", id.toStdString()}, {"label", label.toStdString()}});
    json pack = {{"schemaVersion", 1},  {"packKind", "historical_map"}, {"version", version.toStdString()},
                 {"mapSvgResourceId", "Ancientworld.png"}, {"places", places}, {"regions", regions},
                 {"people", people}, {"events", events}, {"periods", periods}, {"routes", routes},
                 {"links", json::array()}, {"sources", sourceRecords}, {"provenance", json::array()}};
    // All validation errors are joined into one message, so a single failed build shows them
    // together.
    const auto check = HistoricalMapPack::fromJson(pack).validate();
    if (!check.isValid())
        throw MapsBuildError("the seed pack is invalid: " + check.errors.join(QStringLiteral("; ")).toStdString());
    return pack;
}

} // namespace zyv::mapsbuild
