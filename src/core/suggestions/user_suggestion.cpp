/*
 * Translates suggestions between the struct, their database row and their fixed id texts, and
 * makes changed copies. Two constant tables pair enum values with texts; toWireId() and the two
 * FromId functions read the same tables in opposite directions. fromMap() and toMap() use the same
 * column names, so a new column has to be added to both. copyWith() runs each possible change
 * through the replace() helpers, which leave a field alone when no change is given.
 */
#include "core/suggestions/user_suggestion.h"

#include "core/suggestions/wire_id_table.h"

namespace zyv {

namespace {

using wireids::idOf;
using wireids::valueOf;

using rowfields::optionalText;
using rowfields::optionalTime;
using rowfields::Reading;
using rowfields::requireText;
using rowfields::requireTime;
using rowfields::textValue;
using rowfields::timeValue;

// The size must equal the number of entries. A smaller one does not compile; a larger one compiles
// and leaves trailing pairs that hold the first enum value and a null text.
constexpr wireids::Table<SuggestionStatus, 9> kStatusIds{{
    {SuggestionStatus::draft, "draft"},
    {SuggestionStatus::pendingLocal, "pending_local"},
    {SuggestionStatus::submitted, "submitted"},
    {SuggestionStatus::inReview, "in_review"},
    {SuggestionStatus::approved, "approved"},
    {SuggestionStatus::approvedWithEdits, "approved_with_edits"},
    {SuggestionStatus::denied, "denied"},
    {SuggestionStatus::archived, "archived"},
    {SuggestionStatus::syncFailed, "sync_failed"},
}};

// These texts are stored in rows, so editing one orphans the rows that hold the old text. They
// would read as `other`, and the next toMap() would write "other" back, losing the original kind
// for good.
constexpr wireids::Table<SuggestionType, 33> kTypeIds{{
    {SuggestionType::addLink, "add_link"},
    {SuggestionType::correctLink, "correct_link"},
    {SuggestionType::removeLink, "remove_link"},
    {SuggestionType::mapSimpleSuggestion, "map_simple_suggestion"},
    {SuggestionType::mapStructuredEdit, "map_structured_edit"},
    {SuggestionType::mapPlaceAssociation, "map_place_association"},
    {SuggestionType::mapEventAssociation, "map_event_association"},
    {SuggestionType::mapperPlaceCorrection, "mapper_place_correction"},
    {SuggestionType::mapperCoordinateCorrection, "mapper_coordinate_correction"},
    {SuggestionType::mapperAlternateName, "mapper_alternate_name"},
    {SuggestionType::mapperEventAddition, "mapper_event_addition"},
    {SuggestionType::mapperDateCorrection, "mapper_date_correction"},
    {SuggestionType::mapperRouteAddition, "mapper_route_addition"},
    {SuggestionType::mapperMapLink, "mapper_map_link"},
    {SuggestionType::mapperTimelineLink, "mapper_timeline_link"},
    {SuggestionType::mapperApprovedResource, "mapper_approved_resource"},
    {SuggestionType::mapperPersonFact, "mapper_person_fact"},
    {SuggestionType::mapperPersonRelationship, "mapper_person_relationship"},
    {SuggestionType::mapperEventParticipation, "mapper_event_participation"},
    {SuggestionType::mapperBibleReference, "mapper_bible_reference"},
    {SuggestionType::mapperLocationScope, "mapper_location_scope"},
    {SuggestionType::mapperAlternateViewpoint, "mapper_alternate_viewpoint"},
    {SuggestionType::mapperDiscussionTarget, "mapper_discussion_target"},
    {SuggestionType::scriptureAssociation, "scripture_association"},
    {SuggestionType::historicalNote, "historical_note"},
    {SuggestionType::lexiconAssociation, "lexicon_association"},
    {SuggestionType::courseAssociation, "course_association"},
    {SuggestionType::gameAssociation, "game_association"},
    {SuggestionType::zadarSongReference, "zadar_song_reference"},
    {SuggestionType::discussionAssociation, "discussion_association"},
    {SuggestionType::typoCorrection, "typo_correction"},
    {SuggestionType::duplicateEntity, "duplicate_entity"},
    {SuggestionType::other, "other"},
}};

// For fields that always hold a value. An empty text is a real change here: only a missing one
// keeps the current value.
template <typename T>
void replace(T& field, const std::optional<T>& change)
{
    if (change)
        field = *change;
}

// For fields that may be none; the overload above cannot match them because its T would have to be
// two types at once. A missing change keeps the current value, so this can set or replace an
// optional field but cannot clear it back to none.
template <typename T>
void replace(std::optional<T>& field, const std::optional<T>& change)
{
    if (change)
        field = change;
}

} // namespace

// A value without a table entry would give a null text rather than an error, so a new enumerator
// needs its entry in the same change.
QString toWireId(SuggestionStatus status) { return idOf(kStatusIds, status); }
QString toWireId(SuggestionType type) { return idOf(kTypeIds, type); }

SuggestionStatus suggestionStatusFromId(const QString& id)
{
    // The comparison is exact and case-sensitive: "in_review" is found, while "In_Review" falls
    // back to draft.
    return valueOf(kStatusIds, id, SuggestionStatus::draft);
}

SuggestionType suggestionTypeFromId(const QString& id) { return valueOf(kTypeIds, id, SuggestionType::other); }

// Reads the columns by name, so their order in the row does not matter, and a failed field fails
// the whole suggestion instead of giving a partly filled one.
UserSuggestion UserSuggestion::fromMap(const sql::Row& row)
{
    UserSuggestion s;
    s.id = requireText(row, "id");
    s.remoteId = optionalText(row, "remote_id");
    // Type and status are strict about presence and lenient about content: the column must hold a
    // text, but an unknown text still gives a usable value.
    s.type = suggestionTypeFromId(requireText(row, "type"));
    s.status = suggestionStatusFromId(requireText(row, "status"));
    s.targetAppLink = requireText(row, "target_app_link");
    s.sourceAppLink = optionalText(row, "source_app_link");
    s.proposedAppLink = optionalText(row, "proposed_app_link");
    s.payloadJson = optionalText(row, "payload_json");
    s.userNote = optionalText(row, "user_note");
    // The originals are taken as stored. When they are none, nothing is filled in from the current
    // fields here, so a reader can tell that no original was recorded.
    s.originalTargetAppLink = optionalText(row, "original_target_app_link");
    s.originalSourceAppLink = optionalText(row, "original_source_app_link");
    s.originalProposedAppLink = optionalText(row, "original_proposed_app_link");
    s.originalPayloadJson = optionalText(row, "original_payload_json");
    s.originalUserNote = optionalText(row, "original_user_note");
    s.adminEditNote = optionalText(row, "admin_edit_note");
    s.editedByAdminId = optionalText(row, "edited_by_admin_id");
    s.editedAt = optionalTime(row, "edited_at", Reading::strict);
    s.createdAt = requireTime(row, "created_at");
    s.updatedAt = requireTime(row, "updated_at");
    s.submittedAt = optionalTime(row, "submitted_at", Reading::strict);
    s.reviewedAt = optionalTime(row, "reviewed_at", Reading::strict);
    s.reviewerId = optionalText(row, "reviewer_id");
    s.reviewNote = optionalText(row, "review_note");
    // Kept as plain text without a table, so an unfamiliar sync state survives reading and writing
    // unchanged, unlike an unknown type or status.
    s.syncState = requireText(row, "sync_state");
    return s;
}

// The reverse of fromMap(). Each optional field goes through textValue() or timeValue(), so its
// column is listed even when the field is none, and a save can overwrite an older value in that
// column.
ColumnValues UserSuggestion::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("remote_id"), textValue(remoteId)},
        {QStringLiteral("type"), toWireId(type)},
        {QStringLiteral("status"), toWireId(status)},
        {QStringLiteral("target_app_link"), targetAppLink},
        {QStringLiteral("source_app_link"), textValue(sourceAppLink)},
        {QStringLiteral("proposed_app_link"), textValue(proposedAppLink)},
        {QStringLiteral("payload_json"), textValue(payloadJson)},
        {QStringLiteral("user_note"), textValue(userNote)},
        {QStringLiteral("original_target_app_link"), textValue(originalTargetAppLink)},
        {QStringLiteral("original_source_app_link"), textValue(originalSourceAppLink)},
        {QStringLiteral("original_proposed_app_link"), textValue(originalProposedAppLink)},
        {QStringLiteral("original_payload_json"), textValue(originalPayloadJson)},
        {QStringLiteral("original_user_note"), textValue(originalUserNote)},
        {QStringLiteral("admin_edit_note"), textValue(adminEditNote)},
        {QStringLiteral("edited_by_admin_id"), textValue(editedByAdminId)},
        {QStringLiteral("edited_at"), timeValue(editedAt)},
        {QStringLiteral("created_at"), timeValue(createdAt)},
        {QStringLiteral("updated_at"), timeValue(updatedAt)},
        {QStringLiteral("submitted_at"), timeValue(submittedAt)},
        {QStringLiteral("reviewed_at"), timeValue(reviewedAt)},
        {QStringLiteral("reviewer_id"), textValue(reviewerId)},
        {QStringLiteral("review_note"), textValue(reviewNote)},
        {QStringLiteral("sync_state"), syncState},
    };
}

// The change time is a separate, required argument because merges compare it: a copy cannot be
// made without the caller deciding how new it is. With only c.status set to submitted, the result
// differs from this suggestion in status and updatedAt alone.
UserSuggestion UserSuggestion::copyWith(UtcTime newUpdatedAt, const Changes& c) const
{
    // Starting from a full copy keeps whatever is not listed below. A field added to Changes also
    // needs its line here, or its change is silently dropped.
    UserSuggestion next = *this;
    next.updatedAt = newUpdatedAt;
    // Saving replaces by id, so a copy with a new id is stored beside the old suggestion and does
    // not replace it.
    replace(next.id, c.id);
    replace(next.remoteId, c.remoteId);
    replace(next.status, c.status);
    replace(next.targetAppLink, c.targetAppLink);
    replace(next.sourceAppLink, c.sourceAppLink);
    replace(next.proposedAppLink, c.proposedAppLink);
    replace(next.payloadJson, c.payloadJson);
    replace(next.userNote, c.userNote);
    replace(next.originalTargetAppLink, c.originalTargetAppLink);
    replace(next.originalSourceAppLink, c.originalSourceAppLink);
    replace(next.originalProposedAppLink, c.originalProposedAppLink);
    replace(next.originalPayloadJson, c.originalPayloadJson);
    replace(next.originalUserNote, c.originalUserNote);
    replace(next.adminEditNote, c.adminEditNote);
    replace(next.editedByAdminId, c.editedByAdminId);
    replace(next.editedAt, c.editedAt);
    replace(next.createdAt, c.createdAt);
    replace(next.submittedAt, c.submittedAt);
    replace(next.reviewedAt, c.reviewedAt);
    replace(next.reviewerId, c.reviewerId);
    replace(next.reviewNote, c.reviewNote);
    replace(next.syncState, c.syncState);
    return next;
}

} // namespace zyv
