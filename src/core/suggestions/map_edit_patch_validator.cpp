/*
 * Checks a decoded map edit in two rounds: validate looks at the document as a whole, then passes
 * each operation to validateOperation, which runs the common checks and picks further ones by the
 * kind of operation. The checks share one list of messages, passed by reference, and append to it,
 * so the order of the calls is the order of the messages. A valid edit is simply one that left the
 * list empty. Links are judged through the resolver the validator holds, numeric years through its
 * two limits. requireValidPayload puts decoding in front and turns a non-empty list into an
 * exception.
 */
#include "core/suggestions/map_edit_patch_validator.h"
#include "platform/records/text_presence.h"

#include "platform/errors/invalid_argument_error.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zyv {

namespace {

using K = MapEditOperationKind;

// Matched exactly and with case: "father" passes, "Father" does not. validateRelationship trims
// the text before it looks here.
const QSet<QString>& allowedRelations()
{
    // A function-local static is built once, at the first call, even when several threads arrive
    // together; later calls only read it.
    static const QSet<QString> relations{
        "mentions",       "located_at",    "location_scope", "exact_site_unknown", "travels_from",
        "travels_to",     "rules_over",    "battle_at",      "exiled_to",          "born",
        "died",           "father",        "mother",         "spouse",             "child",
        "sibling",        "ancestor",      "descendant",     "participant_in",     "witness_to",
        "reference_for",  "alternate_view_for", "contemporary_with", "background_for", "lesson_reference",
        "discussion_reference", "note_reference",
    };
    return relations;
}

// The names a field path may begin with. Just the part before the first dot or bracket is looked
// up, so a new top-level field has to be added here, while names nested below a root need no
// entry. Singular and plural forms are separate entries.
const QSet<QString>& allowedFieldRoots()
{
    static const QSet<QString> roots{
        "alias",    "aliases",  "claim",        "claims",    "date",     "description", "displayDate",
        "endYear",  "family",   "geometry",     "label",     "life",     "location",    "metadata",
        "participant", "participants", "reference", "references", "relationship", "relationships", "source",
        "startYear", "strongs", "summary",      "timeline",
    };
    return roots;
}

// A name that starts with a letter, then any number of ".name" or "[digits]" steps.
// "claims[0].date" matches; "claims..date", "claims[]" and "0claims" do not.
const QRegularExpression& fieldPathPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+|\[[0-9]+\])*$)"));
    return re;
}

// A capital H or G, one to five digits and at most one letter after them: "H7225" and "G25a"
// match, "h7225" and "H123456" do not.
const QRegularExpression& strongsPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^[HG][0-9]{1,5}[A-Za-z]?$)"));
    return re;
}

// "c. 1000 BC", "AD 30 – AD 33", "586BC-539BC"; the dash is a hyphen or an en dash.
const QRegularExpression& dateTextPattern()
{
    // The raw string hands \x{2013} to the regex engine, which reads it as the en dash, and the
    // hyphen comes first in its class so that it is not taken as a range. The era may stand before
    // or after the number, a year has one to four digits, and case is ignored, so "ad 30" matches
    // too.
    static const QRegularExpression re(
        QStringLiteral(R"(^(c\.\s*)?((AD|BC)\s*)?[0-9]{1,4}(\s*(AD|BC))?)"
                       R"((\s*[-\x{2013}]\s*(c\.\s*)?((AD|BC)\s*)?[0-9]{1,4}(\s*(AD|BC))?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The value must hold a string: get throws a type error on any other JSON type, which is why the
// callers test is_string first.
QString jsonText(const json& value) { return QString::fromStdString(value.get<std::string>()); }

using jsonutil::member;

// Any value as text: a string as it stands, anything else in its JSON form; null is none.
std::optional<QString> anyText(const json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return jsonText(*value);
    return QString::fromUtf8(jsonutil::compact(*value));
}

// The data itself when it is a text (untrimmed); for an object, the first of the keys whose value
// is a non-blank text, trimmed.
std::optional<QString> extractStringValue(const std::optional<json>& data, std::initializer_list<const char*> keys)
{
    if (!data)
        return std::nullopt;
    if (data->is_string())
        return jsonText(*data);
    if (!data->is_object())
        return std::nullopt;
    // The order of the keys is their priority. A key with a blank or non-text value does not end
    // the search: {"appLink": " ", "verseLink": "x"} yields "x".
    for (const char* key : keys) {
        const json* v = member(*data, key);
        if (v && v->is_string()) {
            const QString t = jsonText(*v).trimmed();
            if (!t.isEmpty())
                return t;
        }
    }
    return std::nullopt;
}

// The word may stand anywhere in the name and in any case, so "displayDate", "life.birthYear" and
// "timeline[2]" all count. A match makes validateOperation and validateClaim run validateDateValue
// on the new value.
bool looksLikeDateField(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* word : {"date", "year", "timeline", "birth", "death"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

bool entitySupports(MapEditEntityKind entity, MapEditGeometryType type)
{
    using G = MapEditGeometryType;
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when an entity kind is added. The kinds listed last accept no geometry at all.
    switch (entity) {
    case MapEditEntityKind::location:
    case MapEditEntityKind::event:
        return type == G::point || type == G::approximatePoint;
    case MapEditEntityKind::route:
        return type == G::route;
    case MapEditEntityKind::region:
        return type == G::polygon;
    case MapEditEntityKind::person:
    case MapEditEntityKind::period:
    case MapEditEntityKind::peopleGroup:
    case MapEditEntityKind::other:
        break;
    }
    return false;
}

void validateFieldPath(const QString& path, QStringList& errors)
{
    const QString trimmed = path.trimmed();
    // The root is looked up only in a well-formed path, so a bad path gives one message and not
    // two. The message quotes the path as it came, spaces included.
    if (!fieldPathPattern().match(trimmed).hasMatch()) {
        errors << QStringLiteral("Invalid field path: %1.").arg(path);
        return;
    }
    // Cuts at the first dot, then at the first bracket: "claims[0].date" becomes "claims[0]" and
    // then "claims".
    const QString root = trimmed.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('['), 0, 0);
    if (!allowedFieldRoots().contains(root))
        errors << QStringLiteral("Unsupported field root: %1.").arg(root);
}

void validateStrongs(const MapEditPatchOperation& op, QStringList& errors)
{
    // A deletion names the link it removes, so its key is read from the old value; an addition
    // carries it in the new one. The value may be the key itself or an object with the key under
    // one of the four names.
    const auto& data = op.kind == K::deleteStrongsLink ? op.oldValue : op.newValue;
    const auto key = extractStringValue(data, {"strongsKey", "strongs_key", "dStrong", "dStrongs"});
    if (isBlank(key)) {
        errors << QStringLiteral("Strong's operation requires a dStrong key.");
        return;
    }
    if (!strongsPattern().match(*key).hasMatch())
        errors << QStringLiteral("Invalid dStrong key: %1.").arg(*key);
}

void validateGeometryForEntity(const MapEditGeometryDraft& geometry, MapEditEntityKind entity, QStringList& errors)
{
    for (const auto& c : geometry.coordinates) {
        // The range test needs both halves of the pair, and the limits themselves are allowed: 90
        // passes, while 95 gives "Latitude out of range: 95.0."
        if (c.lat && c.lng) {
            if (*c.lat < -90 || *c.lat > 90)
                errors << QStringLiteral("Latitude out of range: %1.").arg(formatReal(*c.lat));
            if (*c.lng < -180 || *c.lng > 180)
                errors << QStringLiteral("Longitude out of range: %1.").arg(formatReal(*c.lng));
        }
        // Image coordinates have a lower limit only, since the size of the image is not known
        // here. A point with both values negative gives one message.
        if (c.mapX && c.mapY && (*c.mapX < 0 || *c.mapY < 0))
            errors << QStringLiteral("Map image coordinates cannot be negative.");
    }
    if (!entitySupports(entity, geometry.geometryType))
        errors << QStringLiteral("%1 does not support %2 geometry.")
                      .arg(toWireId(entity), toWireId(geometry.geometryType));
}

} // namespace

QString formatReal(double value)
{
    // Whole numbers below 1e21 are written out in full with ".0" added. Larger ones, fractions and
    // non-finite values take the shortest text that reads back as the same number.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The resolver is kept as a reference and has to outlive the validator. Both year limits are
// inclusive, and a minYear above maxYear would refuse every numeric year.
MapEditPatchValidator::MapEditPatchValidator(const AppLinkResolver& resolver, int minYear, int maxYear)
    : m_resolver(resolver), m_minYear(minYear), m_maxYear(maxYear)
{
}

MapEditPatchValidationResult MapEditPatchValidator::validate(const MapEditPatchDocument& document) const
{
    QStringList errors;
    if (document.schemaVersion != 1)
        errors << QStringLiteral("Unsupported map edit patch schema version.");
    if (document.entityKind == MapEditEntityKind::other)
        errors << QStringLiteral("A concrete map entity kind is required.");
    if (document.operations.empty())
        errors << QStringLiteral("At least one map edit operation is required.");
    // One add_entity anywhere in the patch lifts the need for a target id, also for the other
    // operations beside it, because the entry may not exist yet.
    const bool addsEntity = std::any_of(document.operations.begin(), document.operations.end(),
                                        [](const MapEditPatchOperation& op) { return op.kind == K::addEntity; });
    if (!addsEntity && isBlank(document.targetEntityId))
        errors << QStringLiteral("Existing-entry edits require a target entity id.");
    validateLinks(QStringLiteral("patch evidence link"), document.evidenceLinks, errors);
    if (document.sourceContextLink)
        validateLinks(QStringLiteral("source context link"), {*document.sourceContextLink}, errors);

    // Operations are compared by their compact JSON, so two count as duplicates only when their
    // whole serialized form is equal. A repeated one is reported and still validated, so its own
    // errors appear again.
    QSet<QByteArray> seen;
    for (const auto& op : document.operations) {
        const QByteArray text = jsonutil::compact(op.toJson());
        if (seen.contains(text))
            errors << QStringLiteral("Duplicate operation detected: %1.").arg(toWireId(op.kind));
        seen.insert(text);
        validateOperation(op, document.entityKind, errors);
    }
    return {errors};
}

MapEditPatchDocument MapEditPatchValidator::requireValidPayload(const QString& trimmedPayload) const
{
    auto document = MapEditPatchDocument::fromPayloadJson(trimmedPayload);
    const auto result = validate(document);
    if (!result.isValid())
        throw InvalidArgumentError(QStringLiteral("payload_json"), result.errors.join(QLatin1Char(' ')), trimmedPayload);
    return document;
}

void MapEditPatchValidator::validateOperation(const MapEditPatchOperation& op, MapEditEntityKind entityKind,
                                              QStringList& errors) const
{
    errors << op.validateBasic(entityKind);
    validateLinks(QStringLiteral("operation evidence link"), op.evidenceLinks, errors);
    // The general checks come first, whatever the kind; those that depend on the kind follow in
    // the switch.
    if (isDestructive(op.kind) && isBlank(op.reason))
        errors << QStringLiteral("%1 requires a reason.").arg(toWireId(op.kind));
    if (op.fieldPath) {
        validateFieldPath(*op.fieldPath, errors);
        // Runs even when the path was refused just above, so one operation can report both its
        // path and its value.
        if (looksLikeDateField(*op.fieldPath))
            validateDateValue(op.kind, op.newValue, errors);
    }
    switch (op.kind) {
    case K::addEntity:
        if (!op.newValue || !op.newValue->is_object())
            errors << QStringLiteral("add_entity requires object-shaped new entity data.");
        break;
    case K::addRelationship:
    case K::editRelationship:
    case K::deleteRelationship:
        validateRelationship(op, errors);
        break;
    case K::addReference:
    case K::deleteReference:
        validateReference(op, errors);
        break;
    case K::addStrongsLink:
    case K::deleteStrongsLink:
        validateStrongs(op, errors);
        break;
    case K::addClaim:
    case K::editClaim:
        validateClaim(op, errors);
        break;
    // deleteClaim has no case of its own and ends here, so no claim data is asked of it. A
    // geometry operation without geometry gets no message from this branch.
    default:
        if (isGeometryOperation(op.kind) && op.geometry)
            validateGeometryForEntity(*op.geometry, entityKind, errors);
        break;
    }
}

void MapEditPatchValidator::validateLinks(const QString& label, const QStringList& links, QStringList& errors) const
{
    for (const auto& link : links) {
        const QString trimmed = link.trimmed();
        bool valid = false;
        // A link has to parse and also lead somewhere for the resolver; a blank one fails without
        // being parsed. Trimming is for the test alone, as the message quotes the link unchanged.
        if (!trimmed.isEmpty()) {
            const auto parsed = AppLink::parse(trimmed);
            valid = parsed && m_resolver.resolveLink(*parsed).has_value();
        }
        if (!valid)
            errors << QStringLiteral("Invalid %1: %2.").arg(label, link);
    }
}

void MapEditPatchValidator::validateDateValue(MapEditOperationKind kind, const std::optional<json>& value,
                                              QStringList& errors) const
{
    // Removing a date leaves no new value to judge, so these two kinds must return before the test
    // for a missing one.
    if (kind == K::deleteField || kind == K::deleteClaim)
        return;
    if (!value || value->is_null()) {
        errors << QStringLiteral("Date or year edits require a new value.");
        return;
    }
    if (value->is_number()) {
        validateYear(value->get<double>(), errors);
        return;
    }
    if (value->is_object()) {
        auto firstOf = [&](std::initializer_list<const char*> keys) -> const json* {
            for (const char* key : keys) {
                if (const json* v = member(*value, key))
                    return v;
            }
            return nullptr;
        };
        // "year" ends both lists, so a single year serves as start and end alike. In {"startYear":
        // -10, "year": 30} the start is -10 and the end is 30.
        const json* start = firstOf({"startYear", "start_year", "year"});
        const json* end = firstOf({"endYear", "end_year", "year"});
        if (start && start->is_number())
            validateYear(start->get<double>(), errors);
        if (end && end->is_number())
            validateYear(end->get<double>(), errors);
        return;
    }
    // Text is checked for its form; the year limits apply to numbers.
    if (value->is_string()) {
        const QString text = jsonText(*value);
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            errors << QStringLiteral("Date value cannot be empty.");
        else if (!dateTextPattern().match(trimmed).hasMatch())
            errors << QStringLiteral("Unsupported fuzzy date format: %1.").arg(text);
        return;
    }
    errors << QStringLiteral("Unsupported date value type.");
}

void MapEditPatchValidator::validateYear(double year, QStringList& errors) const
{
    const double whole = std::trunc(year);   // 150.7 is the year 150
    // Truncation goes toward zero: with the default limits 200.9 counts as 200 and passes, as does
    // -4000.5, while 201 is refused.
    if (whole >= m_minYear && whole <= m_maxYear)
        return;
    errors << QStringLiteral("Year %1 is outside the supported timeline range %2..%3.")
                  .arg(QString::number(whole, 'f', 0))
                  .arg(m_minYear)
                  .arg(m_maxYear);
}

void MapEditPatchValidator::validateRelationship(const MapEditPatchOperation& op, QStringList& errors) const
{
    const auto& data = op.kind == K::deleteRelationship ? op.oldValue : op.newValue;
    if (!data || !data->is_object()) {
        errors << QStringLiteral("Relationship operation requires object-shaped relationship data.");
        return;
    }
    // A relation that is not text is turned into its JSON form, so 5 is reported as the
    // unsupported relation "5" and not as a missing one.
    const QString relation = anyText(member(*data, "relation")).value_or(QString()).trimmed();
    if (relation.isEmpty())
        errors << QStringLiteral("Relationship operation requires a relation.");
    else if (!allowedRelations().contains(relation))
        errors << QStringLiteral("Unsupported relationship relation: %1.").arg(relation);
    const auto entity = extractStringValue(data, {"relatedEntityId", "related_entity_id", "targetEntityId"});
    const auto link = extractStringValue(data, {"relatedAppLink", "targetAppLink", "appLink"});
    // Either one is enough. The data is an object at this point, so extractStringValue returns
    // none or a non-blank text and no blank test is needed. A link that is given must resolve even
    // when an entity id is there too.
    if (!entity && !link)
        errors << QStringLiteral("Relationship operation requires a related entity or app link.");
    if (link)
        validateLinks(QStringLiteral("relationship app link"), {*link}, errors);
}

void MapEditPatchValidator::validateReference(const MapEditPatchOperation& op, QStringList& errors) const
{
    const auto& data = op.kind == K::deleteReference ? op.oldValue : op.newValue;
    const auto link = extractStringValue(data, {"appLink", "app_link", "verseLink"});
    // The data may be the link itself, and then extractStringValue returns it untrimmed and
    // possibly blank, hence the blank test here and the trimming below.
    if (isBlank(link)) {
        errors << QStringLiteral("Reference operation requires a verse app link.");
        return;
    }
    // The prefix is tested before the link is resolved, so a link to something other than a verse
    // gets one message, even if it would resolve.
    if (!link->trimmed().startsWith(QLatin1String("zyv://verse/"))) {
        errors << QStringLiteral("Reference must use zyv://verse/...: ") + *link;
        return;
    }
    validateLinks(QStringLiteral("reference link"), {*link}, errors);
}

void MapEditPatchValidator::validateClaim(const MapEditPatchOperation& op, QStringList& errors) const
{
    const auto& data = op.newValue;
    if (!data || !data->is_object()) {
        errors << QStringLiteral("Claim operation requires object-shaped claim data.");
        return;
    }
    const json* fieldValue = member(*data, "field");
    // claimType is read only when "field" is missing; a blank "field" does not fall back to it.
    const auto field = anyText(fieldValue ? fieldValue : member(*data, "claimType"));
    if (isBlank(field))
        errors << QStringLiteral("Claim operation requires a claim field.");
    if (const auto link = extractStringValue(data, {"appLink", "sourceAppLink"}))
        validateLinks(QStringLiteral("claim app link"), {*link}, errors);
    // {"field": "birthYear", "value": 500} reaches validateYear through validateDateValue and is
    // refused under the default limit of 200. A missing value is passed on as none, which
    // validateDateValue reports.
    if (!isBlank(field) && looksLikeDateField(*field)) {
        const json* value = member(*data, "value");
        validateDateValue(op.kind, value ? std::optional<json>(*value) : std::nullopt, errors);
    }
}

} // namespace zyv
