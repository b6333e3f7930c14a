/*
 * Sorts a user suggestion by how far it can become a patch, filters the sorted results, and
 * exports suggestions as JSON. suggestionIntake is the centre: it parses the payload, tries the
 * conversions in a fixed order and returns a SuggestionIntake with a state, a label, a summary and
 * at most one payload. The filters then look at that result instead of parsing again. Payloads
 * that cannot be read end as an empty optional or a JSON null, so one malformed suggestion does
 * not stop a list or an export.
 */
#include "features/admin/suggestions/suggestion_intake.h"

#include "core/access/user_access_profile.h"
#include "core/admin/admin_suggestion_patch_conversion.h"
#include "core/admin/admin_suggestion_repository.h"
#include "features/admin/admin_components.h"

#include <algorithm>

namespace zyv {

namespace {

// Folds a missing payload and a blank one into nullopt, so the parsers below have one case to
// test. The text returned is trimmed and never empty.
std::optional<QString> intakePayloadText(const UserSuggestion& suggestion)
{
    if (!suggestion.payloadJson)
        return std::nullopt;
    const QString text = suggestion.payloadJson->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Keeps absent apart from empty: nullopt is exported as null, an empty string as "".
json exportText(const std::optional<QString>& text)
{
    return text ? json(text->toStdString()) : json(nullptr);
}

json exportTime(const std::optional<UtcTime>& time)
{
    return time ? json(time->toIso().toStdString()) : json(nullptr);
}

// Malformed text also gives null. The export writes the raw string beside the decoded value, so
// the reader can still tell a broken payload from a missing one.
json exportJsonOrNull(const std::optional<QString>& text)
{
    auto decoded = decodedJsonOrNull(text);
    return decoded ? std::move(*decoded) : json(nullptr);
}

} // namespace

// Puts the state before the label, as in "Ready: Map data". The unsupported state ignores the
// label, which suggestionIntake leaves empty in that case.
QString SuggestionIntake::listLabel() const
{
    switch (state) {
    case SuggestionIntakeState::ready: return QStringLiteral("Ready: ") + label;
    case SuggestionIntakeState::needsEdit: return QStringLiteral("Needs edit: ") + label;
    case SuggestionIntakeState::unsupported: break;
    }
    return QStringLiteral("Unsupported");
}

// Returns nullopt for another type, a blank payload, invalid JSON, JSON that is not an object, and
// an object that fromJson rejects. Callers cannot tell these apart; suggestionIntake reports the
// malformed ones through the suggestion's type.
std::optional<MapEditPatchDocument> tryParseMapPatch(const UserSuggestion& suggestion)
{
    if (suggestion.type != SuggestionType::mapStructuredEdit)
        return std::nullopt;
    const auto text = intakePayloadText(suggestion);
    if (!text)
        return std::nullopt;
    const auto decoded = jsonutil::tryParse(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    // Valid JSON may still lack what the document needs. The exception is turned into nullopt here
    // so that it does not reach the code listing suggestions.
    try {
        return MapEditPatchDocument::fromJson(*decoded);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Works like tryParseMapPatch, but hands the trimmed text to fromPayloadJson, which does the
// decoding itself; its exceptions cover both bad JSON and bad fields.
std::optional<MapSimpleSuggestionPayload> tryParseSimpleMapSuggestion(const UserSuggestion& suggestion)
{
    if (suggestion.type != SuggestionType::mapSimpleSuggestion)
        return std::nullopt;
    const auto text = intakePayloadText(suggestion);
    if (!text)
        return std::nullopt;
    try {
        return MapSimpleSuggestionPayload::fromPayloadJson(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Strings are given without their JSON quotes, so "Jericho" reads as Jericho; other values become
// one-line JSON. An absent value gives an empty string. A JSON null is not filtered here, so
// MapPatchOperationTile leaves it out before calling.
QString compactPatchValue(const std::optional<json>& value)
{
    if (!value)
        return {};
    if (value->is_string())
        return jsonutil::toQString(*value);
    return QString::fromUtf8(jsonutil::compact(*value));
}

// Counts the stored coordinates and does not check them against the geometry type, so a draft
// without coordinates reads as "0 point(s)".
QString geometrySummary(const MapEditGeometryDraft& geometry)
{
    return QStringLiteral("Geometry: %1, %2 point(s), %3 precision")
        .arg(labelForId(toWireId(geometry.geometryType)))
        .arg(geometry.coordinates.size())
        .arg(labelForId(toWireId(geometry.precision)));
}

// Counts operations, not the entities they touch: two destructive operations on one entity count
// as 2.
int destructiveOperationCount(const MapEditPatchDocument& patch)
{
    return static_cast<int>(std::count_if(patch.operations.begin(), patch.operations.end(),
                                          [](const MapEditPatchOperation& op) { return isDestructive(op.kind); }));
}

// Lists the statuses that still await a decision, including those that have not reached the server
// or failed to sync. The default makes a status added later count as closed until it is listed
// here.
bool reviewOpen(SuggestionStatus status)
{
    switch (status) {
    case SuggestionStatus::pendingLocal:
    case SuggestionStatus::submitted:
    case SuggestionStatus::inReview:
    case SuggestionStatus::syncFailed: return true;
    default: return false;
    }
}

// A caller that has already parsed a payload can pass it in; whatever is missing is worked out
// here. The first match decides, in the order content patch, simple map payload, map patch, then
// the bare type. For example, a structured map edit that yields no content patch and holds 3
// operations, 1 of them destructive, becomes ready with "3 map operation(s), 1 destructive."
SuggestionIntake suggestionIntake(const UserSuggestion& suggestion, UtcTime now,
                                  std::optional<AdminContentPatch> contentPatch,
                                  std::optional<MapEditPatchDocument> mapPatch,
                                  std::optional<MapSimpleSuggestionPayload> simpleMapPayload)
{
    if (!mapPatch)
        mapPatch = tryParseMapPatch(suggestion);
    if (!simpleMapPayload)
        simpleMapPayload = tryParseSimpleMapSuggestion(suggestion);
    // The current time is passed in for the conversion rather than read here, so the caller
    // decides it.
    if (!contentPatch)
        contentPatch = adminContentPatchFromSuggestion(suggestion, now);

    SuggestionIntake intake;
    intake.suggestion = suggestion;
    // A content patch outranks the map payloads. If one of those was parsed as well, it is not
    // stored in the intake, so the map filters do not match this suggestion.
    if (contentPatch) {
        // No problems means ready. With problems the state is needsEdit and the summary lists
        // them, but the patch is attached all the same, so its facts can still be shown.
        const QStringList problems = contentPatch->validateBasic();
        intake.state = problems.isEmpty() ? SuggestionIntakeState::ready : SuggestionIntakeState::needsEdit;
        intake.label = labelForId(toWireId(contentPatch->domain));
        intake.summary = problems.isEmpty() ? contentPatch->previewSummary : problems.join(QLatin1Char('\n'));
        // Moves the patch last, because the label and the summary above still read from it. The
        // two branches below keep the same order.
        intake.contentPatch = std::move(contentPatch);
        return intake;
    }
    // A simple suggestion is never ready, however complete it is: it is free-form input that a
    // person has to turn into a map edit.
    if (simpleMapPayload) {
        intake.state = SuggestionIntakeState::needsEdit;
        intake.label = QStringLiteral("Map/Timeline suggestion");
        intake.summary = QStringLiteral("Simple user suggestion. Review it and convert it into a Map/Timeline Studio edit.");
        intake.simpleMapPayload = std::move(simpleMapPayload);
        return intake;
    }
    // Parsing is the only test here; unlike a content patch, a map patch goes through no
    // validateBasic step before it counts as ready.
    if (mapPatch) {
        intake.state = SuggestionIntakeState::ready;
        intake.label = QStringLiteral("Map data");
        intake.summary = QStringLiteral("%1 map operation(s), %2 destructive.")
                             .arg(mapPatch->operations.size())
                             .arg(destructiveOperationCount(*mapPatch));
        intake.mapPatch = std::move(mapPatch);
        return intake;
    }
    // Reached when no payload could be used. These types do have a conversion, so the fault lies
    // in the data and the state is needsEdit, not unsupported. The intake then carries no payload
    // beyond the suggestion itself.
    switch (suggestion.type) {
    case SuggestionType::zadarSongReference:
    case SuggestionType::mapStructuredEdit:
    case SuggestionType::mapSimpleSuggestion:
        intake.state = SuggestionIntakeState::needsEdit;
        intake.label = labelForId(toWireId(suggestion.type));
        intake.summary = QStringLiteral("This suggestion type can become a patch, but required fields are missing or malformed.");
        return intake;
    default: break;
    }
    // The label stays empty on purpose of display: listLabel prints a fixed text for this state.
    intake.state = SuggestionIntakeState::unsupported;
    intake.summary = QStringLiteral("No Admin patch conversion is currently mapped for this suggestion type.");
    return intake;
}

// With no default in the switch, a compiler that warns about unhandled enumerators can point at a
// filter added without a label. The empty string covers a value outside the enum.
QString label(SuggestionDomainFilter filter)
{
    switch (filter) {
    case SuggestionDomainFilter::all: return QStringLiteral("All domains");
    case SuggestionDomainFilter::contentPatch: return QStringLiteral("Content patch ready");
    case SuggestionDomainFilter::mapPatch: return QStringLiteral("Map patch");
    case SuggestionDomainFilter::mapSuggestion: return QStringLiteral("Map/Timeline suggestion");
    case SuggestionDomainFilter::zadar: return QStringLiteral("ZADAR");
    case SuggestionDomainFilter::unsupported: return QStringLiteral("Unsupported");
    }
    return {};
}

// An overload for the readiness filter. "Ready" and "Needs edit" use the same words as
// SuggestionIntake::listLabel, so filter and list agree.
QString label(SuggestionValidationFilter filter)
{
    switch (filter) {
    case SuggestionValidationFilter::all: return QStringLiteral("All readiness");
    case SuggestionValidationFilter::ready: return QStringLiteral("Ready");
    case SuggestionValidationFilter::needsEdit: return QStringLiteral("Needs edit");
    case SuggestionValidationFilter::unsupported: return QStringLiteral("Unsupported");
    }
    return {};
}

// The payload cases test which payload the intake kept. Since suggestionIntake keeps at most one,
// an intake matches at most one of contentPatch, mapPatch and mapSuggestion.
bool matches(SuggestionDomainFilter filter, const SuggestionIntake& intake)
{
    switch (filter) {
    case SuggestionDomainFilter::all: return true;
    case SuggestionDomainFilter::contentPatch: return intake.contentPatch.has_value();
    case SuggestionDomainFilter::mapPatch: return intake.mapPatch.has_value();
    case SuggestionDomainFilter::mapSuggestion: return intake.simpleMapPayload.has_value();
    // Checks the patch's domain or the suggestion's type. A song reference with missing fields has
    // no patch but is still found by its type, and a patch of that domain is found whatever type
    // it came from.
    case SuggestionDomainFilter::zadar:
        return (intake.contentPatch && intake.contentPatch->domain == AdminContentDomain::zadarSong) ||
               intake.suggestion.type == SuggestionType::zadarSongReference;
    case SuggestionDomainFilter::unsupported: return intake.state == SuggestionIntakeState::unsupported;
    }
    return false;
}

// Compares the state alone, so it combines freely with the domain filter, which looks mostly at
// payloads.
bool matches(SuggestionValidationFilter filter, const SuggestionIntake& intake)
{
    switch (filter) {
    case SuggestionValidationFilter::all: return true;
    case SuggestionValidationFilter::ready: return intake.state == SuggestionIntakeState::ready;
    case SuggestionValidationFilter::needsEdit: return intake.state == SuggestionIntakeState::needsEdit;
    case SuggestionValidationFilter::unsupported: return intake.state == SuggestionIntakeState::unsupported;
    }
    return false;
}

// An intake must pass both filters. The result holds copies in the input order, so the caller's
// full list stays untouched for the next choice of filter; with both set to all, it is a copy of
// the whole list.
std::vector<SuggestionIntake> filterSuggestionsForIntake(const std::vector<SuggestionIntake>& intakes,
                                                         SuggestionDomainFilter domain,
                                                         SuggestionValidationFilter validation)
{
    std::vector<SuggestionIntake> out;
    for (const auto& intake : intakes)
        if (matches(domain, intake) && matches(validation, intake))
            out.push_back(intake);
    return out;
}

// Related types share an icon name. Types not listed, mapSimpleSuggestion among them, get "link",
// so a new type has an icon before it is added here.
QString iconForSuggestion(SuggestionType type)
{
    switch (type) {
    case SuggestionType::mapperPlaceCorrection:
    case SuggestionType::mapperCoordinateCorrection:
    case SuggestionType::mapperAlternateName: return QStringLiteral("place");
    case SuggestionType::mapperEventAddition:
    case SuggestionType::mapperDateCorrection:
    case SuggestionType::mapperTimelineLink:
    case SuggestionType::mapperEventParticipation: return QStringLiteral("timeline");
    case SuggestionType::mapperPersonFact:
    case SuggestionType::mapperPersonRelationship: return QStringLiteral("person_search");
    case SuggestionType::mapperBibleReference: return QStringLiteral("menu_book");
    case SuggestionType::zadarSongReference: return QStringLiteral("library_music");
    case SuggestionType::mapperLocationScope: return QStringLiteral("travel_explore");
    case SuggestionType::mapperAlternateViewpoint: return QStringLiteral("fork_right");
    case SuggestionType::mapperDiscussionTarget: return QStringLiteral("forum");
    case SuggestionType::mapStructuredEdit: return QStringLiteral("edit_location");
    case SuggestionType::mapperRouteAddition: return QStringLiteral("route");
    case SuggestionType::mapperMapLink:
    case SuggestionType::mapperApprovedResource:
    case SuggestionType::mapPlaceAssociation:
    case SuggestionType::mapEventAssociation: return QStringLiteral("public");
    case SuggestionType::historicalNote: return QStringLiteral("history_edu");
    case SuggestionType::typoCorrection: return QStringLiteral("spellcheck");
    case SuggestionType::duplicateEntity: return QStringLiteral("content_copy");
    default: break;
    }
    return QStringLiteral("link");
}

// Trims only to detect blank text; the parser receives the original, since JSON permits whitespace
// around a value. Nullopt stands for missing, blank and unparsable text alike.
std::optional<json> decodedJsonOrNull(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return jsonutil::tryParse(text->toUtf8());
}

// Writes every key for every suggestion, with null for what is absent, so readers find one fixed
// shape. The id prefers the remote one: with local id "a1" and remote id "77", "id" is "77" and
// "clientSuggestionId" is "a1"; before there is a remote id, both are "a1" and "remoteId" is null.
json suggestionExportJson(const UserSuggestion& s)
{
    json out = json::object();
    out["id"] = s.remoteId.value_or(s.id).toStdString();
    out["clientSuggestionId"] = s.id.toStdString();
    out["remoteId"] = exportText(s.remoteId);
    out["type"] = toWireId(s.type).toStdString();
    out["status"] = toWireId(s.status).toStdString();
    out["targetAppLink"] = s.targetAppLink.toStdString();
    out["sourceAppLink"] = exportText(s.sourceAppLink);
    out["proposedAppLink"] = exportText(s.proposedAppLink);
    out["payloadJson"] = exportText(s.payloadJson);
    // The decoded form of the string above, so a reader need not parse JSON held inside JSON. The
    // original payload further down is written as the same kind of pair.
    out["payload"] = exportJsonOrNull(s.payloadJson);
    out["userNote"] = exportText(s.userNote);
    out["originalTargetAppLink"] = exportText(s.originalTargetAppLink);
    out["originalSourceAppLink"] = exportText(s.originalSourceAppLink);
    out["originalProposedAppLink"] = exportText(s.originalProposedAppLink);
    out["originalPayloadJson"] = exportText(s.originalPayloadJson);
    out["originalPayload"] = exportJsonOrNull(s.originalPayloadJson);
    out["originalUserNote"] = exportText(s.originalUserNote);
    out["adminEditNote"] = exportText(s.adminEditNote);
    out["editedByAdminId"] = exportText(s.editedByAdminId);
    out["editedAt"] = exportTime(s.editedAt);
    out["createdAt"] = s.createdAt.toIso().toStdString();
    out["updatedAt"] = s.updatedAt.toIso().toStdString();
    out["submittedAt"] = exportTime(s.submittedAt);
    out["reviewedAt"] = exportTime(s.reviewedAt);
    out["reviewerId"] = exportText(s.reviewerId);
    out["reviewNote"] = exportText(s.reviewNote);
    // This field is a plain string, not an optional, so emptiness is what marks it as absent and
    // becomes null.
    out["syncState"] = s.syncState.isEmpty() ? json(nullptr) : json(s.syncState.toStdString());
    return out;
}

// Wraps the exported suggestions in an envelope, in the order given and without filtering. The
// export time comes from the caller.
json suggestionsExportDocument(const std::vector<UserSuggestion>& suggestions, UtcTime exportedAt)
{
    json out = json::object();
    out["schemaVersion"] = 1;
    out["kind"] = "zyv_admin_suggestions_export";
    out["source"] = "duv_admin_suggestions";
    out["exportedAtUtc"] = exportedAt.toIso().toStdString();
    // Equals the length of the list below, because each suggestion adds exactly one entry; a
    // reader can use it to notice a truncated export.
    out["count"] = suggestions.size();
    // Must start as an array: a default json value is null, so an empty export would otherwise
    // hold null instead of [].
    json list = json::array();
    for (const auto& s : suggestions)
        list.push_back(suggestionExportJson(s));
    out["suggestions"] = std::move(list);
    return out;
}

// Picks the first usable identity: user id, then username, then the console admin id. Blank values
// are skipped and the result is trimmed, so a user id of spaces with the username " dana " gives
// "dana". A null profile is allowed and goes straight to the console id.
QString adminUserId(const UserAccessProfile* profile)
{
    if (profile) {
        if (const QString id = profile->userId.value_or(QString()).trimmed(); !id.isEmpty())
            return id;
        if (const QString name = profile->username.value_or(QString()).trimmed(); !name.isEmpty())
            return name;
    }
    return QString::fromLatin1(AdminSuggestionRepository::kConsoleAdminId);
}

} // namespace zyv
