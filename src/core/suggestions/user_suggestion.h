#pragma once

#include "platform/records/row_fields.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <optional>

namespace zyv {

// Review states of a suggestion. `draft` and `pendingLocal` are set on the device; the others come
// from the server.
enum class SuggestionStatus {
    draft,
    pendingLocal,
    submitted,
    inReview,
    approved,
    approvedWithEdits,
    denied,
    archived,
    syncFailed,
};

enum class SuggestionType {
    // links
    addLink,
    correctLink,
    removeLink,
    // maps
    mapSimpleSuggestion,
    mapStructuredEdit,
    mapPlaceAssociation,
    mapEventAssociation,
    // mapper facts
    mapperPlaceCorrection,
    mapperCoordinateCorrection,
    mapperAlternateName,
    mapperEventAddition,
    mapperDateCorrection,
    mapperRouteAddition,
    mapperMapLink,
    mapperTimelineLink,
    mapperApprovedResource,
    mapperPersonFact,
    mapperPersonRelationship,
    mapperEventParticipation,
    mapperBibleReference,
    mapperLocationScope,
    mapperAlternateViewpoint,
    mapperDiscussionTarget,
    // associations
    scriptureAssociation,
    historicalNote,
    lexiconAssociation,
    courseAssociation,
    gameAssociation,
    zadarSongReference,
    discussionAssociation,
    // other
    typoCorrection,
    duplicateEntity,
    other,
};

QString toWireId(SuggestionStatus status);
QString toWireId(SuggestionType type);
// Stored and server ids are read leniently: a state or kind this version does not know is kept as
// a draft of another kind rather than making the whole list unreadable.
SuggestionStatus suggestionStatusFromId(const QString& id);   // unknown: draft
SuggestionType suggestionTypeFromId(const QString& id);       // unknown: other

// One learner's proposal about a piece of content, as stored in `user_suggestions`.
struct UserSuggestion {
    QString id;
    std::optional<QString> remoteId;
    SuggestionType type = SuggestionType::other;
    SuggestionStatus status = SuggestionStatus::draft;
    QString targetAppLink;
    std::optional<QString> sourceAppLink;
    std::optional<QString> proposedAppLink;
    std::optional<QString> payloadJson;
    std::optional<QString> userNote;
    // What the learner first proposed, kept apart from an administrator's later edits.
    std::optional<QString> originalTargetAppLink;
    std::optional<QString> originalSourceAppLink;
    std::optional<QString> originalProposedAppLink;
    std::optional<QString> originalPayloadJson;
    std::optional<QString> originalUserNote;
    std::optional<QString> adminEditNote;
    std::optional<QString> editedByAdminId;
    std::optional<UtcTime> editedAt;
    UtcTime createdAt;
    UtcTime updatedAt;   // decides which copy wins a merge
    std::optional<UtcTime> submittedAt;
    std::optional<UtcTime> reviewedAt;
    std::optional<QString> reviewerId;
    std::optional<QString> reviewNote;
    QString syncState;

    // Fields a copy may replace; none keeps the current value. The type never changes.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> remoteId;
        std::optional<SuggestionStatus> status;
        std::optional<QString> targetAppLink;
        std::optional<QString> sourceAppLink;
        std::optional<QString> proposedAppLink;
        std::optional<QString> payloadJson;
        std::optional<QString> userNote;
        std::optional<QString> originalTargetAppLink;
        std::optional<QString> originalSourceAppLink;
        std::optional<QString> originalProposedAppLink;
        std::optional<QString> originalPayloadJson;
        std::optional<QString> originalUserNote;
        std::optional<QString> adminEditNote;
        std::optional<QString> editedByAdminId;
        std::optional<UtcTime> editedAt;
        std::optional<UtcTime> createdAt;
        std::optional<UtcTime> submittedAt;
        std::optional<UtcTime> reviewedAt;
        std::optional<QString> reviewerId;
        std::optional<QString> reviewNote;
        std::optional<QString> syncState;
    };

    // Required: id, type, status, target_app_link, created_at, updated_at and sync_state as texts.
    // Optional times read as none when NULL or empty; malformed time text fails.
    static UserSuggestion fromMap(const sql::Row& row);
    // The 24 columns in the table's order.
    ColumnValues toMap() const;
    UserSuggestion copyWith(UtcTime newUpdatedAt, const Changes& changes) const;

    bool operator==(const UserSuggestion&) const = default;
};

} // namespace zyv
