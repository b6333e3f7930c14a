#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// A map document that cannot be read as a pack, or a map file whose numbers are unusable.
class MapFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Degrees of latitude and longitude.
struct HistoricalLatLng {
    double lat = 0;
    double lng = 0;
    static HistoricalLatLng fromJson(const json& doc);
    bool operator==(const HistoricalLatLng&) const = default;
};

// A position on the map's base image, in image pixels.
struct HistoricalMapPoint {
    double x = 0;
    double y = 0;
    static HistoricalMapPoint fromJson(const json& doc);
    bool operator==(const HistoricalMapPoint&) const = default;
};

// What every map record shares.
struct HistoricalMapEntity {
    QString id;
    QString label;
    std::optional<QString> summary;
    std::optional<int> startYear;
    std::optional<int> endYear;
    std::optional<int> representativeYear;
    std::optional<QString> dateLabel;
    QStringList periodIds;
    QStringList sourceIds;
    QStringList provenanceIds;
    QStringList relatedLinks;
};

struct HistoricalPlace : HistoricalMapEntity {
    QStringList alternateLabels;
    QStringList strongsKeys;
    std::optional<QString> kind;
    std::optional<HistoricalLatLng> latLng;
    std::optional<HistoricalMapPoint> coordinates;
    QStringList regionIds;
    static HistoricalPlace fromJson(const json& doc);
};

struct HistoricalRegion : HistoricalMapEntity {
    QString kind = QStringLiteral("region");
    std::optional<QString> svgElementId;
    std::optional<QString> geometryRef;
    static HistoricalRegion fromJson(const json& doc);
};

struct HistoricalPerson : HistoricalMapEntity {
    std::optional<QString> primaryPlaceId;
    QStringList placeIds;
    static HistoricalPerson fromJson(const json& doc);
};

struct HistoricalEvent : HistoricalMapEntity {
    std::optional<QString> primaryPlaceId;
    QStringList placeIds;
    QStringList regionIds;
    static HistoricalEvent fromJson(const json& doc);
};

struct HistoricalPeriod : HistoricalMapEntity {
    QStringList defaultLayerIds;   // ids of regions, routes or events
    std::optional<QString> svgElementId;
    std::optional<QString> geometryRef;
    static HistoricalPeriod fromJson(const json& doc);
};

struct HistoricalRoute : HistoricalMapEntity {
    QStringList placeIds;
    QStringList regionIds;
    static HistoricalRoute fromJson(const json& doc);
};

struct HistoricalMapLink {
    QString id;
    QString source;   // app link of the start
    QString target;   // app link of the end
    QString relation;
    QStringList provenanceIds;
    static HistoricalMapLink fromJson(const json& doc);
};

struct HistoricalSource {
    QString id;
    static HistoricalSource fromJson(const json& doc);
};

struct HistoricalProvenance {
    QString id;
    QString recordId;
    QStringList sourceIds;
    static HistoricalProvenance fromJson(const json& doc);
};

struct HistoricalMapValidationResult;

// The map's records as one document. Values of another type fall back to their defaults; a
// missing required text fails the whole parse with MapFormatError.
struct HistoricalMapPack {
    int schemaVersion = 1;
    QString packKind = QStringLiteral("historical_map");
    QString version;
    QString mapSvgResourceId;
    std::vector<HistoricalPlace> places;
    std::vector<HistoricalRegion> regions;
    std::vector<HistoricalPerson> people;
    std::vector<HistoricalEvent> events;
    std::vector<HistoricalPeriod> periods;
    std::vector<HistoricalRoute> routes;
    std::vector<HistoricalMapLink> links;
    std::vector<HistoricalSource> sources;
    std::vector<HistoricalProvenance> provenance;

    static HistoricalMapPack fromJson(const json& doc);
    HistoricalMapValidationResult validate() const;
};

// A finite JSON number, or a text holding one (blanks around allowed); none otherwise. "nan" and
// "inf" parse as numbers but place nothing anywhere.
std::optional<double> finiteMapNumber(const json& value);

// Installed map files, read by path; file-system failures throw MapFormatError.
bool mapResourceFileExists(const QString& path);
QByteArray readMapResourceBytes(const QString& path);
QString readMapResourceTextFile(const QString& path);

} // namespace zyv
