/*
 * Converts content patches, their operations, validation messages, previews and audit records
 * between JSON and the C++ structs, and checks a patch locally. Enum ids go through tables that
 * serve both directions, so reading and writing share one spelling. Each fromJson reads texts
 * through strictText and nested lists through patchRecords, while toJson mirrors it with
 * patchText, putIfSet and patchRecordsJson. AdminContentPatch::validateBasic gathers its own
 * problems first and then those of its operations, which follow the rule table.
 */
#include "core/admin/admin_content_patch.h"

#include "core/admin/admin_records.h"
#include "core/suggestions/wire_id_table.h"
#include "platform/records/record_error.h"

namespace zyv {

namespace {

using wireids::idOf;
using wireids::valueOf;

// Row order matters as well as content, because adminContentDomains returns the domains in this
// order. The row count is part of the type, so a new domain needs both a row and a larger number.
constexpr wireids::Table<AdminContentDomain, 9> kPatchDomainIds{{
    {AdminContentDomain::strongs, "strongs"},
    {AdminContentDomain::bibleWord, "bible_word"},
    {AdminContentDomain::webText, "web_text"},
    {AdminContentDomain::pericopeHeading, "pericope_heading"},
    {AdminContentDomain::mapData, "map_data"},
    {AdminContentDomain::zadarSong, "zadar_song"},
    {AdminContentDomain::audio, "audio"},
    {AdminContentDomain::learnCourse, "learn_course"},
    {AdminContentDomain::userData, "user_data"},
}};

// What each kind needs of an operation: a field path, an old value, a new value.
struct AdminOperationRule {
    AdminPatchOperationKind kind;
    const char* id;
    // A set flag makes AdminPatchOperation::validateBasic demand that part. A clear flag does not
    // forbid it: a value supplied anyway is kept and written.
    bool fieldPath;
    bool oldValue;
    bool newValue;
};

// One row per kind holds both its wire id and its requirements, in the order field path, old
// value, new value. For example, delete_link is true, true, false: it needs the path and the old
// value but no new one. The first row is also the fallback of operationRule, so set_field has to
// stay on top to agree with adminPatchOperationKindFromId.
constexpr AdminOperationRule kOperationRules[] = {
    {AdminPatchOperationKind::setField, "set_field", true, true, true},
    {AdminPatchOperationKind::replaceText, "replace_text", true, true, true},
    {AdminPatchOperationKind::addRecord, "add_record", false, false, true},
    {AdminPatchOperationKind::supersedeRecord, "supersede_record", false, true, true},
    {AdminPatchOperationKind::softDeleteRecord, "soft_delete_record", false, true, false},
    {AdminPatchOperationKind::restoreRecord, "restore_record", false, false, false},
    {AdminPatchOperationKind::addLink, "add_link", false, false, true},
    {AdminPatchOperationKind::deleteLink, "delete_link", true, true, false},
    {AdminPatchOperationKind::addFile, "add_file", false, false, true},
    {AdminPatchOperationKind::replaceFile, "replace_file", false, false, true},
    {AdminPatchOperationKind::reorder, "reorder", false, false, true},
    {AdminPatchOperationKind::publishResource, "publish_resource", false, false, false},
    {AdminPatchOperationKind::rebuildResource, "rebuild_resource", false, false, false},
};

// Searches the table in order and returns a reference to a static row, which stays valid for the
// whole run. A kind without a row gets the set_field row, and with it that id and those
// requirements.
const AdminOperationRule& operationRule(AdminPatchOperationKind kind)
{
    for (const auto& rule : kOperationRules)
        if (rule.kind == kind)
            return rule;
    return kOperationRules[0];
}

constexpr wireids::Table<AdminPatchStatus, 8> kPatchStatusIds{{
    {AdminPatchStatus::draft, "draft"},
    {AdminPatchStatus::pendingReview, "pending_review"},
    {AdminPatchStatus::validated, "validated"},
    {AdminPatchStatus::applied, "applied"},
    {AdminPatchStatus::rejected, "rejected"},
    {AdminPatchStatus::superseded, "superseded"},
    {AdminPatchStatus::reverted, "reverted"},
    {AdminPatchStatus::failed, "failed"},
}};

constexpr wireids::Table<AdminValidationSeverity, 3> kPatchSeverityIds{{
    {AdminValidationSeverity::error, "error"},
    {AdminValidationSeverity::warning, "warning"},
    {AdminValidationSeverity::info, "info"},
}};

// toStdString yields UTF-8, the encoding JSON strings need.
json patchText(const QString& text)
{
    return text.toStdString();
}

// A value kept as it came; a JSON null or a missing key is none.
std::optional<json> patchValue(const json& object, const char* key)
{
    // The reference avoids a copy while testing for null; the return then copies the value, so the
    // record does not depend on the source object's lifetime.
    const json& v = jsonutil::memberOrNull(object, key);
    if (v.is_null())
        return std::nullopt;
    return v;
}

// Only a truly empty text is left out. A text of blanks is written as it stands, since nothing is
// trimmed here.
void putIfSet(json& out, const char* key, const QString& text)
{
    if (!text.isEmpty())
        out[key] = patchText(text);
}

// Reads leniently about shape: anything but an array gives an empty vector, and elements that are
// not objects are dropped. For example, [{...}, 5, null] gives one record. An exception from
// Record::fromJson is not caught, so one bad object fails the whole read.
template <typename Record>
std::vector<Record> patchRecords(const json& list)
{
    std::vector<Record> out;
    if (!list.is_array())
        return out;
    for (const json& element : list)
        if (element.is_object())
            out.push_back(Record::fromJson(element));
    return out;
}

// Starts from an explicit array so that no records are written as [] and not as null.
template <typename Record>
json patchRecordsJson(const std::vector<Record>& records)
{
    json out = json::array();
    for (const auto& record : records)
        out.push_back(record.toJson());
    return out;
}

} // namespace

QString toWireId(AdminContentDomain domain) { return idOf(kPatchDomainIds, domain); }
QString toWireId(AdminPatchOperationKind kind) { return QString::fromLatin1(operationRule(kind).id); }
QString toWireId(AdminPatchStatus status) { return idOf(kPatchStatusIds, status); }
QString toWireId(AdminValidationSeverity severity) { return idOf(kPatchSeverityIds, severity); }

AdminContentDomain adminContentDomainFromId(const QString& id)
{
    return valueOf(kPatchDomainIds, id, AdminContentDomain::userData);
}

// An unknown id becomes set_field and is then judged by that rule. An operation read with kind
// "foo" and no field path is reported as "set_field requires a field path.", and toJson writes
// "set_field" back.
AdminPatchOperationKind adminPatchOperationKindFromId(const QString& id)
{
    for (const auto& rule : kOperationRules)
        if (id == QLatin1String(rule.id))
            return rule.kind;
    return AdminPatchOperationKind::setField;
}

AdminPatchStatus adminPatchStatusFromId(const QString& id)
{
    return valueOf(kPatchStatusIds, id, AdminPatchStatus::draft);
}

AdminValidationSeverity adminValidationSeverityFromId(const QString& id)
{
    return valueOf(kPatchSeverityIds, id, AdminValidationSeverity::error);
}

const std::vector<AdminContentDomain>& adminContentDomains()
{
    // Built from the id table on the first call and kept for the program's life, so callers may
    // hold the returned reference. Initialisation of a local static is thread-safe in C++.
    static const std::vector<AdminContentDomain> domains = [] {
        std::vector<AdminContentDomain> out;
        for (const auto& [domain, id] : kPatchDomainIds)
            out.push_back(domain);
        return out;
    }();
    return domains;
}

AdminPatchOperation AdminPatchOperation::fromJson(const json& object)
{
    constexpr const char* record = "AdminPatchOperation";
    AdminPatchOperation op;
    op.kind = adminPatchOperationKindFromId(adminread::strictText(object, "kind", record));
    op.fieldPath = adminread::strictText(object, "fieldPath", record);
    // A JSON null counts as missing here, so a set_field operation read with "newValue": null
    // fails validateBasic for want of a new value.
    op.oldValue = patchValue(object, "oldValue");
    op.newValue = patchValue(object, "newValue");
    op.sourceFile = adminread::strictText(object, "sourceFile", record);
    op.reason = adminread::strictText(object, "reason", record);
    return op;
}

json AdminPatchOperation::toJson() const
{
    json out = json::object();
    out["kind"] = patchText(toWireId(kind));
    putIfSet(out, "fieldPath", fieldPath);
    // Tests whether a value is present, not what it is: a held false, 0 or "" is still written.
    if (oldValue)
        out["oldValue"] = *oldValue;
    if (newValue)
        out["newValue"] = *newValue;
    putIfSet(out, "sourceFile", sourceFile);
    putIfSet(out, "reason", reason);
    return out;
}

// Looks up the kind's rule and adds one message for each required part that is missing. A
// delete_link with nothing else set gives two: "delete_link requires a field path." and
// "delete_link requires an old value." A field path of blanks counts as missing, while a value
// only has to be present.
QStringList AdminPatchOperation::validateBasic() const
{
    const AdminOperationRule& rule = operationRule(kind);
    const QString id = QString::fromLatin1(rule.id);
    QStringList problems;
    if (rule.fieldPath && fieldPath.trimmed().isEmpty())
        problems << id + QStringLiteral(" requires a field path.");
    if (rule.newValue && !newValue)
        problems << id + QStringLiteral(" requires a new value.");
    if (rule.oldValue && !oldValue)
        problems << id + QStringLiteral(" requires an old value.");
    return problems;
}

AdminPatchValidationMessage AdminPatchValidationMessage::fromJson(const json& object)
{
    constexpr const char* record = "AdminPatchValidationMessage";
    AdminPatchValidationMessage m;
    m.severity = adminValidationSeverityFromId(adminread::strictText(object, "severity", record));
    m.message = adminread::strictText(object, "message", record);
    m.fieldPath = adminread::strictText(object, "fieldPath", record);
    m.suggestedFix = adminread::strictText(object, "suggestedFix", record);
    return m;
}

// Severity and message are written even when the message is empty; the two optional texts are left
// out when empty.
json AdminPatchValidationMessage::toJson() const
{
    json out = json::object();
    out["severity"] = patchText(toWireId(severity));
    out["message"] = patchText(message);
    putIfSet(out, "fieldPath", fieldPath);
    putIfSet(out, "suggestedFix", suggestedFix);
    return out;
}

AdminPatchValidationResult AdminPatchValidationResult::fromJson(const json& object)
{
    // This check must come before patchRecords, which would turn a list of the wrong shape into no
    // messages, and the answer would then look like a validation that found nothing. A missing or
    // null "messages" is accepted as an empty list.
    const json& list = jsonutil::memberOrNull(object, "messages");
    if (!list.is_null() && !list.is_array())
        throw RecordError(QStringLiteral("AdminPatchValidationResult"), QStringLiteral("messages"),
                          QStringLiteral("is not a list"));
    return AdminPatchValidationResult{patchRecords<AdminPatchValidationMessage>(list)};
}

json AdminPatchValidationResult::toJson() const
{
    json out = json::object();
    out["messages"] = patchRecordsJson(messages);
    return out;
}

AdminPatchPreview AdminPatchPreview::fromJson(const json& object)
{
    constexpr const char* record = "AdminPatchPreview";
    AdminPatchPreview p;
    p.patchId = adminread::strictText(object, "patchId", record);
    p.summary = adminread::strictText(object, "summary", record);
    // Before and after may be any JSON value, and each is kept independently, so a preview can
    // carry just one of them.
    p.before = patchValue(object, "before");
    p.after = patchValue(object, "after");
    p.diff = adminread::strictText(object, "diff", record);
    return p;
}

json AdminPatchPreview::toJson() const
{
    json out = json::object();
    out["patchId"] = patchText(patchId);
    out["summary"] = patchText(summary);
    if (before)
        out["before"] = *before;
    if (after)
        out["after"] = *after;
    putIfSet(out, "diff", diff);
    return out;
}

AdminContentPatch AdminContentPatch::fromJson(const json& object)
{
    constexpr const char* record = "AdminContentPatch";
    const auto text = [&object](const char* key) { return adminread::strictText(object, key, record); };
    AdminContentPatch p;
    // When no number is given the version becomes 1, the one version validateBasic accepts. Other
    // numbers are kept here and reported there.
    p.schemaVersion = adminread::strictNumber(object, "schemaVersion", record).value_or(1);
    p.patchId = text("patchId");
    p.domain = adminContentDomainFromId(text("domain"));
    p.targetKind = text("targetKind");
    p.targetId = text("targetId");
    p.targetRef = text("targetRef");
    p.operations = patchRecords<AdminPatchOperation>(jsonutil::memberOrNull(object, "operations"));
    p.sourceFile = text("sourceFile");
    // Elements go through textForm and not strictText, so an entry is turned into text here
    // instead of being held to the strict text check.
    if (const json& ids = jsonutil::memberOrNull(object, "generatedResourceIds"); ids.is_array())
        for (const json& id : ids)
            p.generatedResourceIds << adminread::textForm(id);
    p.createdByUserId = text("createdByUserId");
    p.createdAt = adminread::dateFromJson(jsonutil::memberOrNull(object, "createdAt"));
    p.reviewedByUserId = text("reviewedByUserId");
    p.reviewedAt = adminread::dateFromJson(jsonutil::memberOrNull(object, "reviewedAt"));
    p.status = adminPatchStatusFromId(text("status"));
    p.adminNote = text("adminNote");
    p.validationMessages = patchRecords<AdminPatchValidationMessage>(jsonutil::memberOrNull(object, "validationMessages"));
    p.previewSummary = text("previewSummary");
    p.revertPatchId = text("revertPatchId");
    p.publishBatchId = text("publishBatchId");
    return p;
}

// Identity, target, domain, status, version and operations are written even when empty, so
// "operations" can be []. The remaining fields appear only when set. An id that was unknown on
// reading is written as its fallback, such as "draft" for the status, not as the text that was
// received.
json AdminContentPatch::toJson() const
{
    json out = json::object();
    out["schemaVersion"] = schemaVersion;
    out["patchId"] = patchText(patchId);
    out["domain"] = patchText(toWireId(domain));
    out["targetKind"] = patchText(targetKind);
    out["targetId"] = patchText(targetId);
    putIfSet(out, "targetRef", targetRef);
    out["operations"] = patchRecordsJson(operations);
    putIfSet(out, "sourceFile", sourceFile);
    if (!generatedResourceIds.isEmpty()) {
        json ids = json::array();
        for (const QString& id : generatedResourceIds)
            ids.push_back(patchText(id));
        out["generatedResourceIds"] = std::move(ids);
    }
    putIfSet(out, "createdByUserId", createdByUserId);
    if (createdAt)
        out["createdAt"] = patchText(createdAt->toIso());
    putIfSet(out, "reviewedByUserId", reviewedByUserId);
    if (reviewedAt)
        out["reviewedAt"] = patchText(reviewedAt->toIso());
    out["status"] = patchText(toWireId(status));
    putIfSet(out, "adminNote", adminNote);
    if (!validationMessages.empty())
        out["validationMessages"] = patchRecordsJson(validationMessages);
    putIfSet(out, "previewSummary", previewSummary);
    putIfSet(out, "revertPatchId", revertPatchId);
    putIfSet(out, "publishBatchId", publishBatchId);
    return out;
}

// Collects problems instead of stopping at the first, so they can be shown together. A
// default-constructed patch yields four: patch id, target kind, target id and the missing
// operation; its version is already 1. Ids made only of blanks count as missing.
QStringList AdminContentPatch::validateBasic() const
{
    QStringList problems;
    if (schemaVersion != 1)
        problems << QStringLiteral("Unsupported admin patch schema version %1.").arg(schemaVersion);
    if (patchId.trimmed().isEmpty())
        problems << QStringLiteral("Patch id is required.");
    if (targetKind.trimmed().isEmpty())
        problems << QStringLiteral("Target kind is required.");
    if (targetId.trimmed().isEmpty())
        problems << QStringLiteral("Target id is required.");
    if (operations.empty())
        problems << QStringLiteral("At least one operation is required.");
    // Appending a QStringList adds its entries one by one, so the result stays flat. The messages
    // name the operation's kind but not its position in the list.
    for (const auto& op : operations)
        problems << op.validateBasic();
    return problems;
}

AdminAuditRecord AdminAuditRecord::fromJson(const json& object)
{
    constexpr const char* record = "AdminAuditRecord";
    const auto text = [&object](const char* key) { return adminread::strictText(object, key, record); };
    AdminAuditRecord a;
    a.auditId = text("auditId");
    a.actorUserId = text("actorUserId");
    // The field is not optional, so a missing time falls back to a default UtcTime. Because toJson
    // writes the timestamp unconditionally, that fallback appears in the output as if it had been
    // received.
    a.timestamp = adminread::dateFromJson(jsonutil::memberOrNull(object, "timestamp")).value_or(UtcTime());
    a.action = text("action");
    a.domain = adminContentDomainFromId(text("domain"));
    a.targetId = text("targetId");
    a.patchId = text("patchId");
    a.publishBatchId = text("publishBatchId");
    a.summary = text("summary");
    return a;
}

json AdminAuditRecord::toJson() const
{
    json out = json::object();
    out["auditId"] = patchText(auditId);
    out["actorUserId"] = patchText(actorUserId);
    out["timestamp"] = patchText(timestamp.toIso());
    out["action"] = patchText(action);
    out["domain"] = patchText(toWireId(domain));
    out["targetId"] = patchText(targetId);
    putIfSet(out, "patchId", patchId);
    putIfSet(out, "publishBatchId", publishBatchId);
    putIfSet(out, "summary", summary);
    return out;
}

} // namespace zyv
