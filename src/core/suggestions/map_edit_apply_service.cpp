/*
 * Approves structured map edits and records each approval as a revision that carries, where
 * possible, a patch to undo it. applyNow checks access, type, payload and confirmation before it
 * builds anything, then derives the approved suggestion and the revision from one timestamp and
 * saves both in one transaction. It stores the patch and its reversal as JSON in the revision row
 * and does not itself change map entities. Separately, a simple map suggestion can be exported as
 * a JSON draft, which saves nothing.
 */
#include "core/suggestions/map_edit_apply_service.h"

#include "platform/errors/invalid_argument_error.h"
#include "core/suggestions/map_edit_patch_validator.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"

namespace zyv {

namespace {

using K = MapEditOperationKind;

const QString kRevisionTable = QStringLiteral("map_edit_revisions");

// Text that is missing, empty or only spaces becomes nullopt, so optional notes and links have a
// single form for "not given".
std::optional<QString> nonBlankTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The oldValue of a reversal is what the map holds after the applied edit, that is, the value the
// reversal replaces or removes.
MapEditPatchOperation reversal(K kind, const char* reason, std::optional<json> oldValue = std::nullopt)
{
    MapEditPatchOperation op;
    op.kind = kind;
    op.oldValue = std::move(oldValue);
    op.reason = QString::fromUtf8(reason);
    return op;
}

// Gives the operation that undoes one applied operation, or nullopt if there is none. Additions
// turn into deletions, and soft delete and restore turn into each other.
std::optional<MapEditPatchOperation> reverseOperation(const MapEditPatchOperation& applied)
{
    switch (applied.kind) {
    case K::addEntity:
        return reversal(K::softDeleteEntity, "Revert newly added entity.");
    case K::editField: {
        // Without a field path there is nothing to aim at, and without the old value nothing to
        // put back, so such an edit has no reversal.
        if (!applied.fieldPath || applied.fieldPath->trimmed().isEmpty() || !applied.oldValue)
            return std::nullopt;
        // Old and new trade places: an edit from "A" to "B" is undone by one from "B" to "A".
        MapEditPatchOperation op = reversal(K::editField, "Revert field edit.", applied.newValue);
        op.fieldPath = applied.fieldPath;
        op.newValue = applied.oldValue;
        return op;
    }
    case K::addRelationship:
        return reversal(K::deleteRelationship, "Revert added relationship.", applied.newValue);
    case K::addReference:
        return reversal(K::deleteReference, "Revert added Bible reference.", applied.newValue);
    case K::addStrongsLink:
        return reversal(K::deleteStrongsLink, "Revert added Strong's link.", applied.newValue);
    case K::softDeleteEntity:
        return reversal(K::restoreEntity, "Revert soft-deleted entity.");
    case K::restoreEntity:
        return reversal(K::softDeleteEntity, "Revert restored entity.");
    // Other kinds, such as deleteRelationship, have no reversal here, which makes the whole patch
    // irreversible in buildRevertPatch.
    default:
        return std::nullopt;
    }
}

std::string text(const QString& s) { return s.toStdString(); }

} // namespace

// Revision records

MapEditRevisionRecord MapEditRevisionRecord::fromMap(const sql::Row& row)
{
    MapEditRevisionRecord r;
    r.revisionId = rowfields::requireText(row, "revision_id");
    // A row without a suggestion id reads as an empty string, because the field itself is not
    // optional.
    r.suggestionId = rowfields::optionalText(row, "suggestion_id").value_or(QString());
    r.targetAppLink = rowfields::requireText(row, "target_app_link");
    r.entityKind = rowfields::requireText(row, "entity_kind");
    r.patchJson = rowfields::requireText(row, "patch_json");
    r.revertPayloadJson = rowfields::optionalText(row, "revert_payload_json");
    r.isRevertSafe = rowfields::requireInteger(row, "is_revert_safe") != 0;
    r.appliedByUserId = rowfields::requireText(row, "applied_by_user_id");
    r.appliedAt = rowfields::requireTime(row, "applied_at");
    r.reviewNote = rowfields::optionalText(row, "review_note");
    r.status = rowfields::requireText(row, "status");
    return r;
}

// Column names must match those fromMap reads. The flag is written as 1 or 0, while fromMap takes
// any nonzero value as true.
ColumnValues MapEditRevisionRecord::toMap() const
{
    return {
        {QStringLiteral("revision_id"), revisionId},
        {QStringLiteral("suggestion_id"), suggestionId},
        {QStringLiteral("target_app_link"), targetAppLink},
        {QStringLiteral("entity_kind"), entityKind},
        {QStringLiteral("patch_json"), patchJson},
        {QStringLiteral("revert_payload_json"), rowfields::textValue(revertPayloadJson)},
        {QStringLiteral("is_revert_safe"), rowfields::integerValue(isRevertSafe ? 1 : 0)},
        {QStringLiteral("applied_by_user_id"), appliedByUserId},
        {QStringLiteral("applied_at"), rowfields::timeValue(appliedAt)},
        {QStringLiteral("review_note"), rowfields::textValue(reviewNote)},
        {QStringLiteral("status"), status},
    };
}

// The service

MapEditApplyService::MapEditApplyService(std::shared_ptr<SuggestionRepository> suggestions, UserDatabase& db,
                                         ProfileSource profile, GuardCapture captureGuard,
                                         const AppLinkResolver& resolver, Clock clock)
    : m_suggestions(std::move(suggestions)), m_db(db), m_profile(std::move(profile)),
      m_captureGuard(std::move(captureGuard)), m_resolver(resolver), m_clock(std::move(clock))
{
}

// The work runs synchronously inside the coroutine, so errors thrown by applyNow reach the caller
// through the awaited task.
QCoro::Task<MapEditRevisionRecord> MapEditApplyService::applyAdminPatch(UserSuggestion suggestion, QString reviewerId,
                                                                        QString reviewNote, bool destructiveConfirmed)
{
    co_return applyNow(suggestion, reviewerId, reviewNote, destructiveConfirmed);
}

MapEditRevisionRecord MapEditApplyService::applyNow(const UserSuggestion& suggestion, const QString& reviewerId,
                                                    const QString& reviewNote, bool destructiveConfirmed)
{
    // The server checks too; this keeps a console nobody signed into from approving anything.
    const UserAccessProfile profile = m_profile ? m_profile() : UserAccessProfile::signedOut();
    // With no profile source set, the profile is the signed-out one and the call is refused here.
    if (!profile.isSignedIn() || !profile.isAdmin)
        throw MapEditAccessError();

    if (suggestion.type != SuggestionType::mapStructuredEdit)
        throw InvalidArgumentError(QStringLiteral("type"), QStringLiteral("Only structured map edits can be applied."),
                                   toWireId(suggestion.type));
    const QString payload = suggestion.payloadJson.value_or(QString()).trimmed();
    if (payload.isEmpty())
        throw InvalidArgumentError(QStringLiteral("payload_json"),
                                   QStringLiteral("Structured map edits require patch payload JSON."),
                                   suggestion.payloadJson);
    // The validator returns the parsed document, and everything below works from it; the revision
    // stores this document serialised again, not the submitted text.
    const MapEditPatchDocument patch = MapEditPatchValidator(m_resolver).requireValidPayload(payload);
    if (hasDestructiveOperation(patch) && !destructiveConfirmed)
        throw MapEditStateError(QStringLiteral("Destructive map edits require confirmation."));

    // One reading of the clock serves the review time, the applied time, the revision id and the
    // creation time of the revert patch, so they all agree.
    const UtcTime now = m_clock();
    // Either trace of an admin edit, the time or the editor's id, is enough for approvedWithEdits.
    const bool edited = suggestion.editedAt.has_value() || suggestion.editedByAdminId.has_value();
    const SuggestionStatus status = edited ? SuggestionStatus::approvedWithEdits : SuggestionStatus::approved;
    const std::optional<QString> note = nonBlankTrimmed(reviewNote);
    UserSuggestion::Changes changes;
    changes.status = status;
    changes.reviewedAt = now;
    changes.reviewerId = reviewerId;
    changes.reviewNote = note;
    changes.syncState = toWireId(status);
    const UserSuggestion approved = suggestion.copyWith(now, changes);

    // No revert patch does not stop the approval: the revision is then stored without a payload
    // and with isRevertSafe false.
    const auto revert = buildRevertPatch(patch, now);
    MapEditRevisionRecord record;
    record.revisionId = newRevisionId(now);
    record.suggestionId = suggestion.id;
    record.targetAppLink = suggestion.targetAppLink;
    record.entityKind = toWireId(patch.entityKind);
    record.patchJson = patch.toPayloadJson();
    if (revert)
        record.revertPayloadJson = revert->toPayloadJson();
    record.isRevertSafe = revert.has_value();
    record.appliedByUserId = reviewerId;
    record.appliedAt = now;
    record.reviewNote = note;

    // Approved with its revision, or not at all: a suggestion marked approved without a record
    // could never be reverted.
    const UserDataGuard guard = m_captureGuard ? m_captureGuard() : UserDataGuard([] {});
    // The guard is captured before the transaction and runs at its start, is handed to the
    // suggestion save, and runs again after both writes, so a change it detects midway throws
    // before the transaction ends. The two writes stand or fall together only if the suggestion
    // repository writes through this same database.
    sql::Database& conn = m_db.database();
    conn.transaction([&] {
        guard();
        m_suggestions->saveSuggestionGuarded(approved, guard);
        rowfields::insertRow(conn, kRevisionTable, record.toMap(), true);
        guard();
    });
    return record;
}

// Either every operation can be reversed or there is no revert patch at all, since a partial one
// would leave the map in a state it never had. An empty patch gives none either.
std::optional<MapEditPatchDocument> MapEditApplyService::buildRevertPatch(const MapEditPatchDocument& applied,
                                                                          UtcTime now)
{
    if (applied.operations.empty())
        return std::nullopt;
    MapEditPatchDocument revert;
    revert.schemaVersion = 1;
    revert.targetEntityId = applied.targetEntityId;
    revert.entityKind = applied.entityKind;
    revert.sourceContextLink = applied.sourceContextLink;
    // Walks backwards so that later operations are undone first: addEntity followed by
    // addReference becomes deleteReference followed by softDeleteEntity.
    for (auto it = applied.operations.rbegin(); it != applied.operations.rend(); ++it) {
        auto reversed = reverseOperation(*it);
        if (!reversed)
            return std::nullopt;
        revert.operations.push_back(std::move(*reversed));
    }
    revert.userNote = QStringLiteral("Revert generated for admin-applied map edit.");
    revert.createdAt = now;
    return revert;
}

// Four random bytes, eight hex digits, keep ids apart when two revisions fall in the same
// microsecond; the leading number comes from the time of approval.
QString MapEditApplyService::newRevisionId(UtcTime at) const
{
    return QStringLiteral("map-revision-%1-%2")
        .arg(at.micros())
        .arg(QString::fromLatin1(crypto::secureRandomBytes(4).toHex()));
}

// Wraps the suggestion and its payload for review in another tool. Optional links, notes and ids
// that are blank are left out rather than written as null, so a reader must expect those keys to
// be absent.
json MapEditApplyService::mapTimelineStudioDraft(const UserSuggestion& suggestion,
                                                 const MapSimpleSuggestionPayload& payload)
{
    json source = json::object();
    source["id"] = text(suggestion.id);
    if (const auto remoteId = nonBlankTrimmed(suggestion.remoteId))
        source["remoteId"] = text(*remoteId);
    source["type"] = text(toWireId(suggestion.type));
    source["status"] = text(toWireId(suggestion.status));
    source["targetAppLink"] = text(suggestion.targetAppLink);
    if (const auto v = nonBlankTrimmed(suggestion.sourceAppLink))
        source["sourceAppLink"] = text(*v);
    if (const auto v = nonBlankTrimmed(suggestion.proposedAppLink))
        source["proposedAppLink"] = text(*v);
    if (const auto v = nonBlankTrimmed(suggestion.userNote))
        source["userNote"] = text(*v);
    source["createdAt"] = text(suggestion.createdAt.toIso());
    source["updatedAt"] = text(suggestion.updatedAt.toIso());
    if (suggestion.submittedAt)
        source["submittedAt"] = text(suggestion.submittedAt->toIso());

    json draft = json::object();
    draft["schemaVersion"] = 1;
    draft["draftKind"] = "map_timeline_studio_suggestion";
    draft["sourceSuggestion"] = std::move(source);
    draft["suggestion"] = payload.toJson();
    // These values are fixed: they tell the reader that the draft still needs a canonical patch
    // and is not to be applied in the app.
    draft["adminWorkflow"] = json{{"recommendedAction", "review_in_map_timeline_studio"},
                                  {"requiresCanonicalPatch", true},
                                  {"applyInApp", false}};
    return draft;
}

QString MapEditApplyService::mapTimelineStudioDraftJson(const UserSuggestion& suggestion,
                                                        const MapSimpleSuggestionPayload& payload)
{
    return QString::fromUtf8(jsonutil::pretty(mapTimelineStudioDraft(suggestion, payload)));
}

} // namespace zyv
