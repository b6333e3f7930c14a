#pragma once

#include "core/access/user_access_profile.h"
#include "core/links/app_link_resolver.h"
#include "core/suggestions/map_edit_patch.h"
#include "core/suggestions/suggestion_repository.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

// A request that is not allowed in the current state (a destructive patch nobody confirmed).
class MapEditStateError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Applying is for signed-in administrators only.
class MapEditAccessError : public UserFacingError {
public:
    MapEditAccessError() : UserFacingError(QStringLiteral("Only administrators can apply map edits.")) {}
};

// One row of map_edit_revisions: an applied patch and, where every operation can be undone, the
// patch that reverts it.
struct MapEditRevisionRecord {
    QString revisionId;
    QString suggestionId;
    QString targetAppLink;
    QString entityKind;
    QString patchJson;
    std::optional<QString> revertPayloadJson;
    bool isRevertSafe = false;
    QString appliedByUserId;
    UtcTime appliedAt;
    std::optional<QString> reviewNote;
    QString status = QStringLiteral("applied");

    static MapEditRevisionRecord fromMap(const sql::Row& row);
    ColumnValues toMap() const;
    bool operator==(const MapEditRevisionRecord&) const = default;
};

// Approves structured map edits for an administrator: validates the patch again, asks for
// confirmation of destructive operations, marks the suggestion approved and records a revision
// with its revert patch, both in one transaction or neither.
class MapEditApplyService {
public:
    // The signed-in profile at the time of the call.
    using ProfileSource = std::function<UserAccessProfile()>;
    // Captures the current owner's context; the guard it returns throws once that owner is gone.
    using GuardCapture = std::function<UserDataGuard()>;

    MapEditApplyService(std::shared_ptr<SuggestionRepository> suggestions, UserDatabase& db, ProfileSource profile,
                        GuardCapture captureGuard, const AppLinkResolver& resolver = AppLinkResolver::instance(),
                        Clock clock = systemClock());

    // `reviewerId` is the administrator's id; a blank `reviewNote` keeps the suggestion's note.
    QCoro::Task<MapEditRevisionRecord> applyAdminPatch(UserSuggestion suggestion, QString reviewerId,
                                                       QString reviewNote, bool destructiveConfirmed = false);
    // The same, synchronously: nothing in it waits.
    MapEditRevisionRecord applyNow(const UserSuggestion& suggestion, const QString& reviewerId,
                                   const QString& reviewNote, bool destructiveConfirmed = false);

    // A simple suggestion as a draft for review in the map and timeline studio.
    static json mapTimelineStudioDraft(const UserSuggestion& suggestion, const MapSimpleSuggestionPayload& payload);
    static QString mapTimelineStudioDraftJson(const UserSuggestion& suggestion,
                                              const MapSimpleSuggestionPayload& payload);

    // The patch that undoes `applied`, or none when an operation cannot be reversed.
    static std::optional<MapEditPatchDocument> buildRevertPatch(const MapEditPatchDocument& applied, UtcTime now);

private:
    QString newRevisionId(UtcTime at) const;

    std::shared_ptr<SuggestionRepository> m_suggestions;
    UserDatabase& m_db;
    ProfileSource m_profile;
    GuardCapture m_captureGuard;
    const AppLinkResolver& m_resolver;
    Clock m_clock;
};

} // namespace zyv
