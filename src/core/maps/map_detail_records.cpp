/*
 * Turns rows of the map database into the detail card's records, and reads a location out of a
 * claim's JSON text. The queries choose the columns and each fromMap picks them up by name, so an
 * alias in the SQL and the name used here have to change together. Texts a record cannot do
 * without go through requireText and the rest stay optional. Location parsing is a separate, later
 * step: the claim keeps its JSON as plain text until locationClaim is called. No state is shared,
 * so each row is converted on its own.
 */
#include "core/maps/map_detail_records.h"

#include "core/maps/map_row_values.h"
#include "platform/json/json.h"
#include "platform/records/row_fields.h"

namespace zyv {

namespace {

// The result stays optional so that each record decides what a missing number means: most fields
// keep it unset, while a few fall back to 0.
std::optional<int> claimRowInt(const sql::Row& row, const char* column)
{
    return map_rows::int32FromRow(row, QString::fromLatin1(column));
}

// Gives a plain bool, so the records have no third state for a flag that is not known.
bool claimRowFlag(const sql::Row& row, const char* column)
{
    return map_rows::boolFromRow(row, QString::fromLatin1(column));
}

// A JSON number, or a text holding a decimal number; anything else none.
std::optional<double> locationDoubleFromJson(const json& value)
{
    // Whole numbers count too: 31 becomes 31.0.
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return std::nullopt;
}

// A text member; a member of another JSON type counts as absent.
std::optional<QString> locationJsonText(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A JSON null is neither number nor text, so it ends as none, just like a missing key.
std::optional<double> locationJsonDouble(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : locationDoubleFromJson(*it);
}

} // namespace

// Only the two ids and the type are required, so a claim may arrive with a text value, a
// structured value, both or neither. The viewpoint label is not part of the claims table;
// detailClaimsIn joins it in.
HistoricalEntityClaim HistoricalEntityClaim::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map claim";
    HistoricalEntityClaim c;
    c.claimId = rowfields::requireText(row, "claim_id", kRecord);
    c.entityId = rowfields::requireText(row, "entity_id", kRecord);
    c.claimType = rowfields::requireText(row, "claim_type", kRecord);
    c.viewpointId = rowfields::optionalText(row, "viewpoint_id", kRecord);
    c.viewpointLabel = rowfields::optionalText(row, "viewpoint_label", kRecord);
    c.displayLabel = rowfields::optionalText(row, "display_label", kRecord);
    c.structuredValue = rowfields::optionalText(row, "structured_value", kRecord);
    c.textValue = rowfields::optionalText(row, "text_value", kRecord);
    c.confidence = rowfields::optionalText(row, "confidence", kRecord);
    c.isDefault = claimRowFlag(row, "is_default");
    c.sortOrder = claimRowInt(row, "sort_order");
    c.sourceId = rowfields::optionalText(row, "source_id", kRecord);
    c.provenanceId = rowfields::optionalText(row, "provenance_id", kRecord);
    c.note = rowfields::optionalText(row, "note", kRecord);
    return c;
}

// The type decides, not the content: a "birth_place" claim gives none here even when its JSON
// names a place.
std::optional<HistoricalLocationClaim> HistoricalEntityClaim::locationClaim() const
{
    if (claimType != QLatin1String("location"))
        return std::nullopt;
    return HistoricalLocationClaim::fromClaim(*this);
}

// Never fails on bad JSON; the worst case is a location that holds nothing but a label, or not
// even that when the claim has no texts.
HistoricalLocationClaim HistoricalLocationClaim::fromClaim(const HistoricalEntityClaim& claim)
{
    HistoricalLocationClaim out;
    // The text value wins whenever it is set, even if it is empty; the claim's display label is
    // used only when the text value is null.
    const std::optional<QString> fallbackLabel = claim.textValue ? claim.textValue : claim.displayLabel;
    std::optional<json> doc;
    if (claim.structuredValue && !claim.structuredValue->trimmed().isEmpty())
        doc = jsonutil::tryParse(claim.structuredValue->toUtf8());
    // The member lookups below expect an object, so valid JSON of another kind, such as a list or
    // a bare number, must leave here as well.
    if (!doc || !doc->is_object()) {
        out.displayLabel = fallbackLabel;
        return out;
    }
    out.placeEntityId = locationJsonText(*doc, "placeEntityId");
    out.regionEntityId = locationJsonText(*doc, "regionEntityId");
    out.precision = locationJsonText(*doc, "precision");
    out.locationScope = locationJsonText(*doc, "locationScope");
    // Each number is read on its own and kept as written, so a latitude can be present without a
    // longitude. Code that places a point has to test both.
    out.latitude = locationJsonDouble(*doc, "latitude");
    out.longitude = locationJsonDouble(*doc, "longitude");
    out.radiusMeters = locationJsonDouble(*doc, "radiusMeters");
    out.displayLabel = locationJsonText(*doc, "displayLabel");
    // The label inside the JSON comes first. With "Hill" in the JSON and "Town" as the text value
    // the result is "Hill"; without the JSON member it is "Town". An empty JSON text counts as
    // present and blocks the fallback.
    if (!out.displayLabel)
        out.displayLabel = fallbackLabel;
    return out;
}

// No column is required, so a row full of nulls still gives a record. That differs from a person
// with no row at all, for whom personProfileById leaves lifeFacts unset.
HistoricalPersonLifeFacts HistoricalPersonLifeFacts::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map person details";
    HistoricalPersonLifeFacts f;
    f.gender = rowfields::optionalText(row, "gender", kRecord);
    f.birthYearStart = claimRowInt(row, "birth_year_start");
    f.birthYearEnd = claimRowInt(row, "birth_year_end");
    f.birthDateLabel = rowfields::optionalText(row, "birth_date_label", kRecord);
    f.birthApproximate = claimRowFlag(row, "birth_approximate");
    f.deathYearStart = claimRowInt(row, "death_year_start");
    f.deathYearEnd = claimRowInt(row, "death_year_end");
    f.deathDateLabel = rowfields::optionalText(row, "death_date_label", kRecord);
    f.deathApproximate = claimRowFlag(row, "death_approximate");
    f.profileSummary = rowfields::optionalText(row, "profile_summary", kRecord);
    f.notes = rowfields::optionalText(row, "notes", kRecord);
    return f;
}

// The app link is required because the grouping by event compares references by it.
HistoricalEntityReference HistoricalEntityReference::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map reference";
    HistoricalEntityReference r;
    r.referenceId = rowfields::requireText(row, "reference_id", kRecord);
    r.entityId = rowfields::requireText(row, "entity_id", kRecord);
    r.bookCode = rowfields::requireText(row, "book_code", kRecord);
    // A chapter or verse without a number becomes 0, so 0 has to be read as "not given".
    r.chapter = claimRowInt(row, "chapter").value_or(0);
    r.verse = claimRowInt(row, "verse").value_or(0);
    r.displayReference = rowfields::optionalText(row, "display_reference", kRecord);
    r.appLink = rowfields::requireText(row, "app_link", kRecord);
    r.referenceKind = rowfields::optionalText(row, "reference_kind", kRecord);
    r.sortOrder = claimRowInt(row, "sort_order");
    return r;
}

// The ids and the type are required, but the two labels are optional because they come from joined
// entities, not from the relationship table.
HistoricalPersonRelationship HistoricalPersonRelationship::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map person relationship";
    HistoricalPersonRelationship r;
    r.subjectPersonId = rowfields::requireText(row, "subject_person_id", kRecord);
    r.relationshipType = rowfields::requireText(row, "relationship_type", kRecord);
    r.objectPersonId = rowfields::requireText(row, "object_person_id", kRecord);
    // Unlike in the other records, a missing sort order becomes 0 here and cannot be told from a
    // stored 0.
    r.sortOrder = claimRowInt(row, "sort_order").value_or(0);
    r.subjectLabel = rowfields::optionalText(row, "subject_label", kRecord);
    r.objectLabel = rowfields::optionalText(row, "object_label", kRecord);
    r.confidence = rowfields::optionalText(row, "confidence", kRecord);
    r.sourceId = rowfields::optionalText(row, "source_id", kRecord);
    r.note = rowfields::optionalText(row, "note", kRecord);
    return r;
}

// The event and person labels and the event's date fields come from the aliases in
// kDetailParticipantHead; the remaining columns belong to the participants table.
HistoricalEventParticipant HistoricalEventParticipant::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map event participant";
    HistoricalEventParticipant p;
    p.eventId = rowfields::requireText(row, "event_id", kRecord);
    p.personEntityId = rowfields::requireText(row, "person_entity_id", kRecord);
    p.role = rowfields::optionalText(row, "role", kRecord);
    p.sortOrder = claimRowInt(row, "sort_order");
    p.eventLabel = rowfields::optionalText(row, "event_label", kRecord);
    p.personLabel = rowfields::optionalText(row, "person_label", kRecord);
    p.eventDateLabel = rowfields::optionalText(row, "event_date_label", kRecord);
    p.eventStartYear = claimRowInt(row, "event_start_year");
    p.eventEndYear = claimRowInt(row, "event_end_year");
    p.confidence = rowfields::optionalText(row, "confidence", kRecord);
    p.sourceId = rowfields::optionalText(row, "source_id", kRecord);
    p.note = rowfields::optionalText(row, "note", kRecord);
    return p;
}

// The ids are relative to the entity asked about: entity_id is the other end of the row. For a row
// from a to b, asking for a gives b with outbound 1, and asking for b gives a with outbound 0.
HistoricalRelatedEntity HistoricalRelatedEntity::fromMap(const sql::Row& row)
{
    constexpr const char* kRecord = "map related entity";
    HistoricalRelatedEntity e;
    e.entityId = rowfields::requireText(row, "entity_id", kRecord);
    e.relatedEntityType = rowfields::requireText(row, "related_entity_type", kRecord);
    e.label = rowfields::requireText(row, "label", kRecord);
    e.relationshipType = rowfields::requireText(row, "relationship_type", kRecord);
    e.outbound = claimRowFlag(row, "outbound");
    e.sortOrder = claimRowInt(row, "sort_order");
    e.summary = rowfields::optionalText(row, "summary", kRecord);
    e.dateLabel = rowfields::optionalText(row, "date_label", kRecord);
    e.startYear = claimRowInt(row, "start_year");
    e.endYear = claimRowInt(row, "end_year");
    e.representativeYear = claimRowInt(row, "representative_year");
    return e;
}

} // namespace zyv
