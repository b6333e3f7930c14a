#pragma once

#include "core/admin/admin_content_patch.h"
#include "core/suggestions/map_edit_patch.h"
#include "core/suggestions/user_suggestion.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

struct UserAccessProfile;

// How a suggestion can become an administrative change.
enum class SuggestionIntakeState { ready, needsEdit, unsupported };

// One suggestion classified: at most one of the three parts is set.
struct SuggestionIntake {
    UserSuggestion suggestion;
    SuggestionIntakeState state = SuggestionIntakeState::unsupported;
    QString label;
    QString summary;
    std::optional<AdminContentPatch> contentPatch;
    std::optional<MapEditPatchDocument> mapPatch;
    std::optional<MapSimpleSuggestionPayload> simpleMapPayload;

    // "Ready: <label>", "Needs edit: <label>" or "Unsupported".
    QString listLabel() const;
};

// Only a structured map edit's payload parses as a patch, and only a simple map suggestion's as a
// simple payload; anything malformed gives none.
std::optional<MapEditPatchDocument> tryParseMapPatch(const UserSuggestion& suggestion);
std::optional<MapSimpleSuggestionPayload> tryParseSimpleMapSuggestion(const UserSuggestion& suggestion);

// A text as it stands; any other value as compact JSON; none as "".
QString compactPatchValue(const std::optional<json>& value);
// "Geometry: Approximate Point, 1 point(s), Traditional precision".
QString geometrySummary(const MapEditGeometryDraft& geometry);
int destructiveOperationCount(const MapEditPatchDocument& patch);
// Whether a suggestion in this state still waits for a decision.
bool reviewOpen(SuggestionStatus status);

// Parts already parsed are passed in; the others are parsed here. A content patch built here has
// no creator, made at `now`.
SuggestionIntake suggestionIntake(const UserSuggestion& suggestion, UtcTime now,
                                  std::optional<AdminContentPatch> contentPatch = std::nullopt,
                                  std::optional<MapEditPatchDocument> mapPatch = std::nullopt,
                                  std::optional<MapSimpleSuggestionPayload> simpleMapPayload = std::nullopt);

enum class SuggestionDomainFilter { all, contentPatch, mapPatch, mapSuggestion, zadar, unsupported };
enum class SuggestionValidationFilter { all, ready, needsEdit, unsupported };
QString label(SuggestionDomainFilter filter);
QString label(SuggestionValidationFilter filter);
bool matches(SuggestionDomainFilter filter, const SuggestionIntake& intake);
bool matches(SuggestionValidationFilter filter, const SuggestionIntake& intake);
// The intakes that pass both filters, in the given order.
std::vector<SuggestionIntake> filterSuggestionsForIntake(const std::vector<SuggestionIntake>& intakes,
                                                         SuggestionDomainFilter domain,
                                                         SuggestionValidationFilter validation);

// The row icon's role name for a suggestion type.
QString iconForSuggestion(SuggestionType type);

// The decoded JSON of a text; none for none, blank text or text that does not decode.
std::optional<json> decodedJsonOrNull(const std::optional<QString>& text);
// A suggestion's object in the export document: 27 keys, JSON null for what is absent.
json suggestionExportJson(const UserSuggestion& suggestion);
json suggestionsExportDocument(const std::vector<UserSuggestion>& suggestions, UtcTime exportedAt);

// The id an admin action records: the profile's user id, else its user name (both trimmed), else
// the console's own id.
QString adminUserId(const UserAccessProfile* profile);

} // namespace zyv
