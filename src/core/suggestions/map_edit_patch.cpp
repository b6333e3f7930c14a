/*
 * Converts map edit suggestions between JSON payload text and typed structs, and runs the basic
 * checks on structured patches. Reading goes from payload text through a JSON object check into
 * nested fromJson calls, document to operation to geometry to coordinate; writing climbs the same
 * nesting back to compact text. Reading is strict about the kind of text and number keys, which
 * throw, but lenient about ids, lists and nested objects, which fall back to a default or are
 * skipped. Validation is a separate step that the caller runs after reading; it collects messages
 * instead of throwing. The simple suggestion types share the same readers but have no validation
 * here.
 */
#include "core/suggestions/map_edit_patch.h"
#include "platform/records/text_presence.h"

#include "core/suggestions/wire_id_table.h"

#include <cmath>
#include <limits>

namespace zyv {

namespace {

using wireids::idOf;
using wireids::valueOf;

// These ids are what toJson writes and fromJson matches. Renaming one makes payloads stored under
// the old id read as edit_field, the fallback. A new enumerator needs its own row, with the count
// in the type raised to match.
constexpr wireids::Table<MapEditOperationKind, 22> kOperationIds{{
    {MapEditOperationKind::addEntity, "add_entity"},
    {MapEditOperationKind::editField, "edit_field"},
    {MapEditOperationKind::deleteField, "delete_field"},
    {MapEditOperationKind::addRelationship, "add_relationship"},
    {MapEditOperationKind::editRelationship, "edit_relationship"},
    {MapEditOperationKind::deleteRelationship, "delete_relationship"},
    {MapEditOperationKind::addReference, "add_reference"},
    {MapEditOperationKind::deleteReference, "delete_reference"},
    {MapEditOperationKind::addStrongsLink, "add_strongs_link"},
    {MapEditOperationKind::deleteStrongsLink, "delete_strongs_link"},
    {MapEditOperationKind::addClaim, "add_claim"},
    {MapEditOperationKind::editClaim, "edit_claim"},
    {MapEditOperationKind::deleteClaim, "delete_claim"},
    {MapEditOperationKind::addGeometry, "add_geometry"},
    {MapEditOperationKind::editGeometry, "edit_geometry"},
    {MapEditOperationKind::deleteGeometry, "delete_geometry"},
    {MapEditOperationKind::addRoutePoints, "add_route_points"},
    {MapEditOperationKind::editRoutePoints, "edit_route_points"},
    {MapEditOperationKind::addRegionPolygon, "add_region_polygon"},
    {MapEditOperationKind::editRegionPolygon, "edit_region_polygon"},
    {MapEditOperationKind::softDeleteEntity, "soft_delete_entity"},
    {MapEditOperationKind::restoreEntity, "restore_entity"},
}};

constexpr wireids::Table<MapEditEntityKind, 8> kEntityIds{{
    {MapEditEntityKind::person, "person"},
    {MapEditEntityKind::location, "location"},
    {MapEditEntityKind::event, "event"},
    {MapEditEntityKind::period, "period"},
    {MapEditEntityKind::region, "region"},
    {MapEditEntityKind::route, "route"},
    {MapEditEntityKind::peopleGroup, "people_group"},
    {MapEditEntityKind::other, "other"},
}};

constexpr wireids::Table<MapEditGeometryType, 4> kGeometryIds{{
    {MapEditGeometryType::point, "point"},
    {MapEditGeometryType::approximatePoint, "approximate_point"},
    {MapEditGeometryType::route, "route"},
    {MapEditGeometryType::polygon, "polygon"},
}};

constexpr wireids::Table<MapEditPrecision, 6> kPrecisionIds{{
    {MapEditPrecision::exact, "exact"},
    {MapEditPrecision::approximate, "approximate"},
    {MapEditPrecision::traditional, "traditional"},
    {MapEditPrecision::alternate, "alternate"},
    {MapEditPrecision::uncertain, "uncertain"},
    {MapEditPrecision::unknown, "unknown"},
}};

// Both conversions go through UTF-8, the encoding of JSON text, so names outside ASCII survive a
// round trip.
QString fromJsonString(const json& value) { return QString::fromStdString(value.get<std::string>()); }
std::string toJsonString(const QString& text) { return text.toStdString(); }

using jsonutil::member;

// Text keys: absent or null reads as none, any other kind is a fault of the payload.
std::optional<QString> readText(const json& obj, const char* key)
{
    const json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw MapEditPayloadError(QString::fromLatin1(key), QStringLiteral("text"));
    return fromJsonString(*v);
}

std::optional<double> readNumber(const json& obj, const char* key)
{
    // Integers count as numbers and are widened, so 31 reads as 31.0. Text that looks numeric,
    // such as "31", throws like other wrong kinds.
    const json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw MapEditPayloadError(QString::fromLatin1(key), QStringLiteral("a number"));
    return v->get<double>();
}

// A missing version counts as 1, and a fraction is cut off, so 2.9 reads as 2. Text in this key
// throws through readNumber.
int64_t readSchemaVersion(const json& obj)
{
    const auto v = readNumber(obj, "schemaVersion");
    if (!v)
        return 1;
    const double t = std::trunc(*v);
    // Casting a double outside the int64 range is undefined behaviour, so the range is tested
    // first. The largest int64 rounds up to 2^63 as a double, which is itself out of range, hence
    // the strict comparison. Writing the tests negated also sends NaN, for which each comparison
    // is false, to the 0 result.
    if (!(t > static_cast<double>(std::numeric_limits<int64_t>::min())) ||
        !(t < static_cast<double>(std::numeric_limits<int64_t>::max())))
        return 0;   // not a version anyone writes; the validator refuses it
    return static_cast<int64_t>(t);
}

// Unlike readText, this never throws on a wrong kind: a value that is not an array gives an empty
// list, and elements that are not text are dropped. For example ["a", 5, "b"] reads as a and b.
QStringList readStringList(const json& obj, const char* key)
{
    QStringList out;
    const json* v = member(obj, key);
    if (!v || !v->is_array())
        return out;
    for (const auto& element : *v) {
        if (element.is_string())
            out << fromJsonString(element);
    }
    return out;
}

// Returns a copy, and an empty object when the key is absent or holds another kind. Callers can
// therefore test the result with empty() and never meet a null or an array.
json readObject(const json& obj, const char* key)
{
    const json* v = member(obj, key);
    return v && v->is_object() ? *v : json::object();
}

json stringArray(const QStringList& list)
{
    json out = json::array();
    for (const auto& s : list)
        out.push_back(toJsonString(s));
    return out;
}

void requireObject(const json& obj)
{
    if (!obj.is_object())
        throw MapEditPayloadError(QStringLiteral("A map edit payload must be a JSON object."));
}

json parseObject(const QString& text)
{
    // Malformed text throws from the parser, while valid JSON of another kind, such as a list,
    // throws MapEditPayloadError. Callers see two different exception types.
    json doc = jsonutil::parse(text);
    requireObject(doc);
    return doc;
}

// Writes the non-blank texts trimmed, in the given order.
json trimmedTexts(std::initializer_list<std::pair<const char*, const QString*>> fields)
{
    // Starting from an object rather than a default null value means that all-blank fields still
    // give {}. The pointers refer to the caller's own members and are used only during this call.
    json out = json::object();
    for (const auto& [key, value] : fields) {
        const QString t = value->trimmed();
        if (!t.isEmpty())
            out[key] = toJsonString(t);
    }
    return out;
}

QString textOrEmpty(const json& obj, const char* key) { return readText(obj, key).value_or(QString()); }

// The fewest coordinates that make the shape: a line needs two ends and an area three corners. The
// switch has no default, so a compiler that checks enum switches can point out a newly added type.
int minimumCoordinates(MapEditGeometryType type)
{
    switch (type) {
    case MapEditGeometryType::route:
        return 2;
    case MapEditGeometryType::polygon:
        return 3;
    case MapEditGeometryType::point:
    case MapEditGeometryType::approximatePoint:
        break;
    }
    return 1;
}

} // namespace

// The base class is initialised before m_key, so key is still intact when the message is built and
// is moved from only afterwards. The two-argument arg() fills both places in one pass, so a "%2"
// inside the key is not substituted again.
MapEditPayloadError::MapEditPayloadError(QString key, const QString& expected)
    : UserFacingError(QStringLiteral("Map edit payload key \"%1\" must hold %2.").arg(key, expected)),
      m_key(std::move(key))
{
}

QString toWireId(MapEditOperationKind kind) { return idOf(kOperationIds, kind); }
QString toWireId(MapEditEntityKind kind) { return idOf(kEntityIds, kind); }
QString toWireId(MapEditGeometryType type) { return idOf(kGeometryIds, type); }
QString toWireId(MapEditPrecision precision) { return idOf(kPrecisionIds, precision); }

MapEditOperationKind mapEditOperationKindFromId(const QString& id)
{
    return valueOf(kOperationIds, id, MapEditOperationKind::editField);
}
MapEditEntityKind mapEditEntityKindFromId(const QString& id)
{
    return valueOf(kEntityIds, id, MapEditEntityKind::other);
}
MapEditGeometryType mapEditGeometryTypeFromId(const QString& id)
{
    return valueOf(kGeometryIds, id, MapEditGeometryType::point);
}
MapEditPrecision mapEditPrecisionFromId(const QString& id)
{
    return valueOf(kPrecisionIds, id, MapEditPrecision::unknown);
}

// hasDestructiveOperation relies on this list alone. A new kind that removes something must be
// added here, or a patch containing it will be reported as not destructive.
bool isDestructive(MapEditOperationKind kind)
{
    using K = MapEditOperationKind;
    return kind == K::deleteField || kind == K::deleteRelationship || kind == K::deleteReference ||
           kind == K::deleteStrongsLink || kind == K::deleteClaim || kind == K::deleteGeometry ||
           kind == K::softDeleteEntity;
}

// MapEditPatchOperation::validateBasic uses this to decide whether a geometry draft is mandatory
// and has to pass its own checks.
bool isGeometryOperation(MapEditOperationKind kind)
{
    using K = MapEditOperationKind;
    return kind == K::addGeometry || kind == K::editGeometry || kind == K::addRoutePoints ||
           kind == K::editRoutePoints || kind == K::addRegionPolygon || kind == K::editRegionPolygon;
}

// Coordinates

MapEditCoordinate MapEditCoordinate::fromJson(const json& obj)
{
    MapEditCoordinate c;
    c.lat = readNumber(obj, "lat");
    c.lng = readNumber(obj, "lng");
    c.mapX = readNumber(obj, "mapX");
    c.mapY = readNumber(obj, "mapY");
    return c;
}

json MapEditCoordinate::toJson() const
{
    // A coordinate with no values is written as {}, not null. The geometry reader keeps objects
    // and skips everything else, so the entry keeps its place in the list when read back.
    json out = json::object();
    if (lat)
        out["lat"] = *lat;
    if (lng)
        out["lng"] = *lng;
    if (mapX)
        out["mapX"] = *mapX;
    if (mapY)
        out["mapY"] = *mapY;
    return out;
}

// Geometry

MapEditGeometryDraft MapEditGeometryDraft::fromJson(const json& obj)
{
    MapEditGeometryDraft g;
    // A missing type becomes an empty id, which matches no row and so reads as point. A missing
    // precision is given the id of its own fallback, unknown.
    g.geometryType = mapEditGeometryTypeFromId(readText(obj, "geometryType").value_or(QString()));
    g.precision = mapEditPrecisionFromId(readText(obj, "precision").value_or(QStringLiteral("unknown")));
    if (const json* list = member(obj, "coordinates"); list && list->is_array()) {
        for (const auto& element : *list) {
            // Entries that are not objects are skipped without an error, so the list can come out
            // shorter than in the payload. validateBasic then counts what is left.
            if (element.is_object())
                g.coordinates.push_back(MapEditCoordinate::fromJson(element));
        }
    }
    g.note = readText(obj, "note");
    return g;
}

json MapEditGeometryDraft::toJson() const
{
    json out = json::object();
    out["geometryType"] = toJsonString(toWireId(geometryType));
    out["precision"] = toJsonString(toWireId(precision));
    // Created as an array so that a draft without coordinates writes [] instead of null.
    json coords = json::array();
    for (const auto& c : coordinates)
        coords.push_back(c.toJson());
    out["coordinates"] = std::move(coords);
    if (!isBlank(note))
        out["note"] = toJsonString(*note);
    return out;
}

QStringList MapEditGeometryDraft::validateBasic() const
{
    QStringList errors;
    // The minimum follows the draft's own type, not the kind of operation that carries it. A
    // polygon with two coordinates gives "polygon requires at least 3 coordinate(s)."
    const int minimum = minimumCoordinates(geometryType);
    if (static_cast<int>(coordinates.size()) < minimum)
        errors << QStringLiteral("%1 requires at least %2 coordinate(s).").arg(toWireId(geometryType)).arg(minimum);
    for (const auto& c : coordinates) {
        // A position needs one complete pair. Latitude together with mapY does not count, while
        // having both pairs is fine. Each incomplete coordinate adds its own message, so the same
        // text can appear several times.
        const bool geographic = c.lat && c.lng;
        const bool image = c.mapX && c.mapY;
        if (!geographic && !image)
            errors << QStringLiteral("Coordinates require lat/lng or map x/y values.");
    }
    return errors;
}

// Operations

MapEditPatchOperation MapEditPatchOperation::fromJson(const json& obj)
{
    MapEditPatchOperation op;
    // An absent or unknown kind is not an error at this point: it becomes edit_field, and
    // validateBasic then asks for a field path if there is none.
    op.kind = mapEditOperationKindFromId(readText(obj, "kind").value_or(QString()));
    op.fieldPath = readText(obj, "fieldPath");
    if (const json* v = member(obj, "oldValue"))
        op.oldValue = *v;
    if (const json* v = member(obj, "newValue"))
        op.newValue = *v;
    op.reason = readText(obj, "reason");
    op.evidenceLinks = readStringList(obj, "evidenceLinks");
    // A geometry of the wrong kind reads as none. For a geometry operation, validateBasic later
    // reports that as missing geometry.
    if (const json* g = member(obj, "geometry"); g && g->is_object())
        op.geometry = MapEditGeometryDraft::fromJson(*g);
    op.metadata = readObject(obj, "metadata");
    return op;
}

json MapEditPatchOperation::toJson() const
{
    json out = json::object();
    out["kind"] = toJsonString(toWireId(kind));
    // A field path is written whenever it is set, even if blank, whereas a blank reason is left
    // out. An operation with a blank reason therefore reads back with none and no longer compares
    // equal.
    if (fieldPath)
        out["fieldPath"] = toJsonString(*fieldPath);
    // fromJson never stores a null here, but an operation built in code can hold one. Leaving it
    // out gives the same result as writing it, since null reads back as none.
    if (oldValue && !oldValue->is_null())
        out["oldValue"] = *oldValue;
    if (newValue && !newValue->is_null())
        out["newValue"] = *newValue;
    if (!isBlank(reason))
        out["reason"] = toJsonString(*reason);
    if (!evidenceLinks.isEmpty())
        out["evidenceLinks"] = stringArray(evidenceLinks);
    if (geometry)
        out["geometry"] = geometry->toJson();
    if (!metadata.empty())
        out["metadata"] = metadata;
    return out;
}

// The entity kind is passed in because it belongs to the document, not to the operation. An empty
// list means that these checks found nothing.
QStringList MapEditPatchOperation::validateBasic(MapEditEntityKind entityKind) const
{
    using K = MapEditOperationKind;
    QStringList errors;
    const QString id = toWireId(kind);
    if (kind == K::addEntity && !newValue)
        errors << QStringLiteral("add_entity requires new entity data.");
    if ((kind == K::editField || kind == K::deleteField) && isBlank(fieldPath))
        errors << QStringLiteral("%1 requires a field path.").arg(id);
    // Testing for presence first keeps the geometry from being dereferenced when it is not set.
    // The draft's own messages are appended to the same list.
    if (isGeometryOperation(kind)) {
        if (!geometry)
            errors << QStringLiteral("%1 requires geometry.").arg(id);
        else
            errors << geometry->validateBasic();
    }
    // Despite its softer wording, this message joins the same list as the others. The rule covers
    // adding a polygon and not editing one.
    if (kind == K::addRegionPolygon && entityKind != MapEditEntityKind::region)
        errors << QStringLiteral("add_region_polygon should target a region entity.");
    return errors;
}

// Documents

MapEditPatchDocument MapEditPatchDocument::fromJson(const json& obj)
{
    // Checked here as well as in parseObject, because callers can pass in a JSON value that did
    // not come from payload text.
    requireObject(obj);
    MapEditPatchDocument doc;
    doc.schemaVersion = readSchemaVersion(obj);
    doc.targetEntityId = readText(obj, "targetEntityId");
    doc.entityKind = mapEditEntityKindFromId(readText(obj, "entityKind").value_or(QStringLiteral("other")));
    // A missing or non-array list leaves the document without operations. Reading succeeds, and
    // validateBasic reports the empty patch.
    if (const json* list = member(obj, "operations"); list && list->is_array()) {
        for (const auto& element : *list) {
            if (element.is_object())
                doc.operations.push_back(MapEditPatchOperation::fromJson(element));
        }
    }
    doc.userNote = readText(obj, "userNote");
    doc.evidenceLinks = readStringList(obj, "evidenceLinks");
    doc.sourceContextLink = readText(obj, "sourceContextLink");
    if (const auto created = readText(obj, "createdAt"))
        doc.createdAt = UtcTime::parse(*created);
    return doc;
}

MapEditPatchDocument MapEditPatchDocument::fromPayloadJson(const QString& text) { return fromJson(parseObject(text)); }

json MapEditPatchDocument::toJson() const
{
    json out = json::object();
    out["schemaVersion"] = schemaVersion;
    if (targetEntityId)
        out["targetEntityId"] = toJsonString(*targetEntityId);
    out["entityKind"] = toJsonString(toWireId(entityKind));
    json ops = json::array();
    for (const auto& op : operations)
        ops.push_back(op.toJson());
    out["operations"] = std::move(ops);
    if (!isBlank(userNote))
        out["userNote"] = toJsonString(*userNote);
    if (!evidenceLinks.isEmpty())
        out["evidenceLinks"] = stringArray(evidenceLinks);
    if (sourceContextLink)
        out["sourceContextLink"] = toJsonString(*sourceContextLink);
    if (createdAt)
        out["createdAt"] = toJsonString(createdAt->toIso());
    return out;
}

// The compact JSON is UTF-8 bytes, so it is decoded as such when turned into a QString.
QString MapEditPatchDocument::toPayloadJson() const { return QString::fromUtf8(jsonutil::compact(toJson())); }

QStringList MapEditPatchDocument::validateBasic() const
{
    QStringList errors;
    if (operations.empty())
        errors << QStringLiteral("At least one map edit operation is required.");
    for (const auto& op : operations)
        errors << op.validateBasic(entityKind);
    return errors;
}

// One destructive operation is enough to mark the whole patch; a patch without operations gives
// false.
bool hasDestructiveOperation(const MapEditPatchDocument& document)
{
    for (const auto& op : document.operations) {
        if (isDestructive(op.kind))
            return true;
    }
    return false;
}

// Simple suggestions

MapSimpleSuggestionTarget MapSimpleSuggestionTarget::fromJson(const json& obj)
{
    MapSimpleSuggestionTarget t;
    // Absent, null and empty text all end up as an empty string, and toJson omits them again, so
    // the three cannot be told apart after reading.
    t.appLink = textOrEmpty(obj, "appLink");
    t.entityId = textOrEmpty(obj, "entityId");
    t.entityType = textOrEmpty(obj, "entityType");
    t.label = textOrEmpty(obj, "label");
    return t;
}

json MapSimpleSuggestionTarget::toJson() const
{
    return trimmedTexts({{"appLink", &appLink}, {"entityId", &entityId}, {"entityType", &entityType}, {"label", &label}});
}

MapSimpleSuggestionProposed MapSimpleSuggestionProposed::fromJson(const json& obj)
{
    MapSimpleSuggestionProposed p;
    p.name = textOrEmpty(obj, "name");
    p.when = textOrEmpty(obj, "when");
    p.where = textOrEmpty(obj, "where");
    p.relatedPeople = textOrEmpty(obj, "relatedPeople");
    p.relatedEvents = textOrEmpty(obj, "relatedEvents");
    p.referencesOrLinks = textOrEmpty(obj, "referencesOrLinks");
    p.description = textOrEmpty(obj, "description");
    p.note = textOrEmpty(obj, "note");
    return p;
}

json MapSimpleSuggestionProposed::toJson() const
{
    // Trimming happens on writing and not on reading. A name held as " Ur " is written as "Ur", so
    // the payload read back can differ from the one in memory.
    return trimmedTexts({{"name", &name},
                         {"when", &when},
                         {"where", &where},
                         {"relatedPeople", &relatedPeople},
                         {"relatedEvents", &relatedEvents},
                         {"referencesOrLinks", &referencesOrLinks},
                         {"description", &description},
                         {"note", &note}});
}

MapSimpleSuggestionPayload MapSimpleSuggestionPayload::fromJson(const json& obj)
{
    requireObject(obj);
    MapSimpleSuggestionPayload p;
    p.schemaVersion = readSchemaVersion(obj);
    // Kept as free text: it is not matched against a table of ids, so an unfamiliar kind survives
    // reading and writing unchanged.
    p.suggestionKind = readText(obj, "suggestionKind").value_or(QStringLiteral("other"));
    if (const json* t = member(obj, "target"); t && t->is_object())
        p.target = MapSimpleSuggestionTarget::fromJson(*t);
    if (const json* v = member(obj, "proposed"); v && v->is_object())
        p.proposed = MapSimpleSuggestionProposed::fromJson(*v);
    p.capturedContext = readObject(obj, "capturedContext");
    return p;
}

MapSimpleSuggestionPayload MapSimpleSuggestionPayload::fromPayloadJson(const QString& text)
{
    return fromJson(parseObject(text));
}

json MapSimpleSuggestionPayload::toJson() const
{
    json out = json::object();
    out["schemaVersion"] = schemaVersion;
    out["suggestionKind"] = toJsonString(suggestionKind);
    // Target and proposal are written even when all their fields are blank, as {}, while an empty
    // captured context is left out. Reading gives the same defaults either way.
    out["target"] = target.toJson();
    out["proposed"] = proposed.toJson();
    if (!capturedContext.empty())
        out["capturedContext"] = capturedContext;
    return out;
}

QString MapSimpleSuggestionPayload::toPayloadJson() const { return QString::fromUtf8(jsonutil::compact(toJson())); }

} // namespace zyv
