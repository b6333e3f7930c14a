#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// A payload key that holds the wrong kind of value (text or number expected), or a payload that is
// not a JSON object.
class MapEditPayloadError : public UserFacingError {
public:
    MapEditPayloadError(QString key, const QString& expected);
    explicit MapEditPayloadError(const QString& message) : UserFacingError(message) {}
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

enum class MapEditOperationKind {
    addEntity,
    editField,
    deleteField,
    addRelationship,
    editRelationship,
    deleteRelationship,
    addReference,
    deleteReference,
    addStrongsLink,
    deleteStrongsLink,
    addClaim,
    editClaim,
    deleteClaim,
    addGeometry,
    editGeometry,
    deleteGeometry,
    addRoutePoints,
    editRoutePoints,
    addRegionPolygon,
    editRegionPolygon,
    softDeleteEntity,
    restoreEntity,
};

enum class MapEditEntityKind { person, location, event, period, region, route, peopleGroup, other };
enum class MapEditGeometryType { point, approximatePoint, route, polygon };
enum class MapEditPrecision { exact, approximate, traditional, alternate, uncertain, unknown };

// Ids are compared exactly (case matters); an unknown id gives the fallback: edit_field, other,
// point and unknown.
QString toWireId(MapEditOperationKind kind);
QString toWireId(MapEditEntityKind kind);
QString toWireId(MapEditGeometryType type);
QString toWireId(MapEditPrecision precision);
MapEditOperationKind mapEditOperationKindFromId(const QString& id);
MapEditEntityKind mapEditEntityKindFromId(const QString& id);
MapEditGeometryType mapEditGeometryTypeFromId(const QString& id);
MapEditPrecision mapEditPrecisionFromId(const QString& id);

// Operations that remove something; they need a reason and an administrator's confirmation.
bool isDestructive(MapEditOperationKind kind);
// Operations that carry a geometry draft (deleting a geometry does not).
bool isGeometryOperation(MapEditOperationKind kind);

struct MapEditCoordinate {
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<double> mapX;   // a position on the map image
    std::optional<double> mapY;

    static MapEditCoordinate fromJson(const json& obj);
    json toJson() const;
    bool operator==(const MapEditCoordinate&) const = default;
};

struct MapEditGeometryDraft {
    MapEditGeometryType geometryType = MapEditGeometryType::point;
    MapEditPrecision precision = MapEditPrecision::unknown;
    std::vector<MapEditCoordinate> coordinates;
    std::optional<QString> note;

    static MapEditGeometryDraft fromJson(const json& obj);
    json toJson() const;
    QStringList validateBasic() const;
    bool operator==(const MapEditGeometryDraft&) const = default;
};

struct MapEditPatchOperation {
    MapEditOperationKind kind = MapEditOperationKind::editField;
    std::optional<QString> fieldPath;
    std::optional<json> oldValue;   // never a JSON null: null reads as none
    std::optional<json> newValue;
    std::optional<QString> reason;
    QStringList evidenceLinks;
    std::optional<MapEditGeometryDraft> geometry;
    json metadata = json::object();

    static MapEditPatchOperation fromJson(const json& obj);
    json toJson() const;
    QStringList validateBasic(MapEditEntityKind entityKind) const;
    bool operator==(const MapEditPatchOperation&) const = default;
};

// A structured edit of one map entity: typed operations, carried as a suggestion's payload.
struct MapEditPatchDocument {
    int64_t schemaVersion = 1;
    std::optional<QString> targetEntityId;
    MapEditEntityKind entityKind = MapEditEntityKind::other;
    std::vector<MapEditPatchOperation> operations;
    std::optional<QString> userNote;
    QStringList evidenceLinks;
    std::optional<QString> sourceContextLink;
    std::optional<UtcTime> createdAt;

    static MapEditPatchDocument fromJson(const json& obj);
    // Throws json::parse_error on text that is not JSON and MapEditPayloadError when it is not an object.
    static MapEditPatchDocument fromPayloadJson(const QString& text);
    json toJson() const;
    QString toPayloadJson() const;   // compact
    QStringList validateBasic() const;
    bool operator==(const MapEditPatchDocument&) const = default;
};

bool hasDestructiveOperation(const MapEditPatchDocument& document);

// The simple map suggestion's free-text proposal.
struct MapSimpleSuggestionTarget {
    QString appLink;
    QString entityId;
    QString entityType;
    QString label;

    static MapSimpleSuggestionTarget fromJson(const json& obj);
    json toJson() const;   // blank fields skipped, the others trimmed
    bool operator==(const MapSimpleSuggestionTarget&) const = default;
};

struct MapSimpleSuggestionProposed {
    QString name;
    QString when;
    QString where;
    QString relatedPeople;
    QString relatedEvents;
    QString referencesOrLinks;
    QString description;
    QString note;

    static MapSimpleSuggestionProposed fromJson(const json& obj);
    json toJson() const;   // blank fields skipped, the others trimmed
    bool operator==(const MapSimpleSuggestionProposed&) const = default;
};

struct MapSimpleSuggestionPayload {
    int64_t schemaVersion = 1;
    QString suggestionKind = QStringLiteral("other");
    MapSimpleSuggestionTarget target;
    MapSimpleSuggestionProposed proposed;
    json capturedContext = json::object();

    static MapSimpleSuggestionPayload fromJson(const json& obj);
    static MapSimpleSuggestionPayload fromPayloadJson(const QString& text);
    json toJson() const;
    QString toPayloadJson() const;   // compact
    bool operator==(const MapSimpleSuggestionPayload&) const = default;
};

} // namespace zyv
