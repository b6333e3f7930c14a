#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// The area of published content a patch or audit record concerns.
enum class AdminContentDomain {
    strongs,
    bibleWord,
    webText,
    pericopeHeading,
    mapData,
    zadarSong,
    audio,
    learnCourse,
    userData,
};

enum class AdminPatchOperationKind {
    setField,
    replaceText,
    addRecord,
    supersedeRecord,
    softDeleteRecord,
    restoreRecord,
    addLink,
    deleteLink,
    addFile,
    replaceFile,
    reorder,
    publishResource,
    rebuildResource,
};

enum class AdminPatchStatus { draft, pendingReview, validated, applied, rejected, superseded, reverted, failed };

enum class AdminValidationSeverity { error, warning, info };

// Ids are compared exactly; an unknown id (the empty text included) gives user_data, set_field,
// draft and error.
QString toWireId(AdminContentDomain domain);
QString toWireId(AdminPatchOperationKind kind);
QString toWireId(AdminPatchStatus status);
QString toWireId(AdminValidationSeverity severity);
AdminContentDomain adminContentDomainFromId(const QString& id);
AdminPatchOperationKind adminPatchOperationKindFromId(const QString& id);
AdminPatchStatus adminPatchStatusFromId(const QString& id);
AdminValidationSeverity adminValidationSeverityFromId(const QString& id);
// Every domain in declaration order.
const std::vector<AdminContentDomain>& adminContentDomains();

// One change to a patch's target. Empty texts are "not set" and left out of the JSON form; a value
// is any JSON value, none (never a JSON null) when absent.
struct AdminPatchOperation {
    AdminPatchOperationKind kind = AdminPatchOperationKind::setField;
    QString fieldPath;
    std::optional<json> oldValue;
    std::optional<json> newValue;
    QString sourceFile;
    QString reason;

    static AdminPatchOperation fromJson(const json& object);
    json toJson() const;
    // What the kind requires and the operation lacks: field path, then new value, then old value.
    QStringList validateBasic() const;
    bool operator==(const AdminPatchOperation&) const = default;
};

struct AdminPatchValidationMessage {
    AdminValidationSeverity severity = AdminValidationSeverity::error;
    QString message;
    QString fieldPath;
    QString suggestedFix;

    static AdminPatchValidationMessage fromJson(const json& object);
    json toJson() const;
    bool operator==(const AdminPatchValidationMessage&) const = default;
};

struct AdminPatchValidationResult {
    std::vector<AdminPatchValidationMessage> messages;

    // "messages" must be a list when present; its non-object elements are skipped.
    static AdminPatchValidationResult fromJson(const json& object);
    json toJson() const;
};

struct AdminPatchPreview {
    QString patchId;
    QString summary;
    std::optional<json> before;
    std::optional<json> after;
    QString diff;

    static AdminPatchPreview fromJson(const json& object);
    json toJson() const;
};

// A proposed correction of one record of published content.
struct AdminContentPatch {
    int64_t schemaVersion = 1;
    QString patchId;
    AdminContentDomain domain = AdminContentDomain::userData;
    QString targetKind;
    QString targetId;
    QString targetRef;
    std::vector<AdminPatchOperation> operations;
    QString sourceFile;
    QStringList generatedResourceIds;
    QString createdByUserId;
    std::optional<UtcTime> createdAt;
    QString reviewedByUserId;
    std::optional<UtcTime> reviewedAt;
    AdminPatchStatus status = AdminPatchStatus::draft;
    QString adminNote;
    std::vector<AdminPatchValidationMessage> validationMessages;
    QString previewSummary;
    QString revertPatchId;
    QString publishBatchId;

    // Lenient about lists of the wrong shape (read as empty); wrongly typed texts fail the read.
    static AdminContentPatch fromJson(const json& object);
    json toJson() const;
    // Empty when the patch may be sent; the domain and status are not checked.
    QStringList validateBasic() const;
    bool operator==(const AdminContentPatch&) const = default;
};

// One entry of the server's audit of patch activity.
struct AdminAuditRecord {
    QString auditId;
    QString actorUserId;
    UtcTime timestamp;   // the epoch when the server sent none
    QString action;
    AdminContentDomain domain = AdminContentDomain::userData;
    QString targetId;
    QString patchId;
    QString publishBatchId;
    QString summary;

    static AdminAuditRecord fromJson(const json& object);
    json toJson() const;
};

} // namespace zyv
