/*
 * Turns the JSON answers for the admin pages into typed records. Each fromJson wraps its object in
 * an AdminFieldReader that carries the record's name, then picks for each field how strict the
 * read is: lenient forms convert what they find, strict forms throw RecordError on a wrong type.
 * Nested objects and lists are read by handing the child's fromJson to the reader, so a failure
 * inside a child names the child's record. A value that breaks its rule abandons the whole read,
 * up to the outermost record.
 */
#include "core/admin/admin_records.h"

#include "core/auth/remote_account_service.h"
#include "platform/records/record_error.h"

#include <cmath>
#include <limits>

namespace zyv {

namespace {

// A JSON value's text form: a string as it stands, anything else as compact JSON ("null", "1").
QString adminTextForm(const json& value)
{
    // A string must be taken directly, because its compact JSON form would keep the quotes.
    if (value.is_string())
        return jsonutil::toQString(value);
    return QString::fromUtf8(jsonutil::compact(value));
}

// Drops the fraction toward zero and clamps to the int64_t range; NaN and the infinities give 0.
// For example, -2.9 gives -2 and 1e300 gives the largest int64_t.
int64_t adminTruncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    // The largest int64_t becomes 2^63 as a double, which no longer fits, so equality has to clamp
    // too; casting an out-of-range double is undefined behaviour.
    if (t >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(t);
}

// Expects a JSON integer; the callers test is_number_integer first. An unsigned value above the
// int64_t maximum is clamped to it rather than wrapping to a negative number.
int64_t adminJsonInteger(const json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(u);
    }
    return value.get<int64_t>();
}

// Decimal digits with an optional sign, or hexadecimal after 0x; surrounding white space allowed.
std::optional<int64_t> adminParseIntText(const QString& raw)
{
    QString text = raw.trimmed();
    bool negative = false;
    // The sign comes off before the prefix test, so "-0x1F" loses "-", then "0x", and the
    // remaining 1F is read as 31 and returned as -31.
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        base = 16;
        text.remove(0, 2);
    }
    // Catches blank text as well as a bare sign or prefix, such as "-" or "0x".
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong would itself accept another sign or prefix, so the characters are checked first;
    // "--5", "1 000" and "2.5" all give no value.
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    // Digits beyond the int64_t range clear ok, so such text counts as unparsable and is not
    // clamped as a JSON number would be.
    const qlonglong value = text.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

// The rules of one record's reader; the first value that breaks its rule fails the whole read.
class AdminFieldReader {
public:
    // Holds a reference and a raw pointer, so the object and the record name must outlive the
    // reader.
    AdminFieldReader(const json& object, const char* record) : m_object(object), m_record(record) {}

    // Missing keys and null look the same to the readers below, since both arrive as null.
    const json& value(const char* key) const { return jsonutil::memberOrNull(m_object, key); }

    // Being [[noreturn]], a call to this after a type check lets the reader carry on with the type
    // settled.
    [[noreturn]] void fail(const char* key, const char* problem) const
    {
        throw RecordError(QString::fromLatin1(m_record), QString::fromLatin1(key), QString::fromLatin1(problem));
    }

    // Converts rather than rejects: 7 reads as "7" and true as "true". The fallback stands in for
    // null or a missing key, not for an empty string.
    QString text(const char* key, const QString& fallback = {}) const
    {
        const json& v = value(key);
        return v.is_null() ? fallback : adminTextForm(v);
    }

    // Keeps absence apart from an empty string, which text() with its default fallback cannot do.
    std::optional<QString> optText(const char* key) const
    {
        const json& v = value(key);
        if (v.is_null())
            return std::nullopt;
        return adminTextForm(v);
    }

    // Like optText, but a number, boolean, list or object fails the read rather than being
    // converted.
    std::optional<QString> optStrictText(const char* key) const
    {
        const json& v = value(key);
        if (v.is_null())
            return std::nullopt;
        if (!v.is_string())
            fail(key, "is not a text");
        return jsonutil::toQString(v);
    }

    QString strictText(const char* key, const QString& fallback = {}) const
    {
        return optStrictText(key).value_or(fallback);
    }

    // Null or a missing key counts as 0. A value written 3.0 fails, because the JSON library holds
    // it as floating point; number() would accept it as 3.
    int64_t strictInt(const char* key) const
    {
        const json& v = value(key);
        if (v.is_null())
            return 0;
        if (!v.is_number_integer())
            fail(key, "is not an integer");
        return adminJsonInteger(v);
    }

    // Accepts fractions, truncating 4.8 to 4, yet fails on the text "4". Integers take their own
    // path because a double would lose precision on large ones.
    int64_t number(const char* key) const
    {
        const json& v = value(key);
        if (v.is_null())
            return 0;
        if (v.is_number_integer())
            return adminJsonInteger(v);
        if (!v.is_number())
            fail(key, "is not a number");
        return adminTruncated(v.get<double>());
    }

    // A wrong type is converted or becomes 0 rather than failing: "12" gives 12 and a list gives
    // 0.
    int64_t lenientInt(const char* key) const { return adminread::intValue(value(key)); }

    // Only a JSON true sets the flag; 1, "true" and null all read as false without failing.
    bool trueFlag(const char* key) const { return value(key).is_boolean() && value(key).get<bool>(); }

    // Null or a missing key is false, but 1 or "true" fails the read, unlike in trueFlag.
    bool strictBool(const char* key) const
    {
        const json& v = value(key);
        if (v.is_null())
            return false;
        if (!v.is_boolean())
            fail(key, "is not a boolean");
        return v.get<bool>();
    }

    std::optional<UtcTime> accountDate(const char* key) const { return accountDateFromJson(m_object, key); }

    UtcTime operationsDate(const char* key) const { return adminread::operationsDate(value(key)); }

    // Null or a missing key is read as an empty object, so the child's reader still runs and
    // supplies its own defaults. Another type fails under this record's name, not the child's.
    template <typename Reader>
    auto object(const char* key, Reader reader) const
    {
        const json& v = value(key);
        if (v.is_null())
            return reader(json::object());
        if (!v.is_object())
            fail(key, "is not an object");
        return reader(v);
    }

    // The element type is deduced from what the reader returns. Elements that are not objects are
    // skipped, so the result can be shorter than the JSON list, but an object that the reader
    // rejects still fails the whole read.
    template <typename Reader>
    auto records(const char* key, Reader reader) const
    {
        std::vector<decltype(reader(json::object()))> out;
        const json& v = value(key);
        if (v.is_null())
            return out;
        if (!v.is_array())
            fail(key, "is not a list");
        for (const json& element : v)
            if (element.is_object())
                out.push_back(reader(element));
        return out;
    }

    // Unlike records(), this keeps each element: ["a", 1, null] gives "a", "1" and "null".
    std::vector<QString> texts(const char* key) const
    {
        std::vector<QString> out;
        const json& v = value(key);
        if (v.is_null())
            return out;
        if (!v.is_array())
            fail(key, "is not a list");
        for (const json& element : v)
            out.push_back(adminTextForm(element));
        return out;
    }

    // The record name and key are passed on so that a failure in intMap is reported in the same
    // form as one from fail().
    std::map<QString, int64_t> countMap(const char* key) const { return adminread::intMap(value(key), m_record, key); }

private:
    const json& m_object;
    const char* m_record;
};

} // namespace

namespace adminread {

int64_t intValue(const json& value)
{
    if (value.is_null())
        return 0;
    if (value.is_number_integer())
        return adminJsonInteger(value);
    if (value.is_number())
        return adminTruncated(value.get<double>());
    // Booleans, lists and objects reach this point as well; their JSON text, such as "true", does
    // not parse and ends as 0.
    return adminParseIntText(adminTextForm(value)).value_or(0);
}

std::map<QString, int64_t> intMap(const json& value, const char* record, const char* key)
{
    std::map<QString, int64_t> out;
    if (value.is_null())
        return out;
    if (!value.is_object())
        throw RecordError(QString::fromLatin1(record), QString::fromLatin1(key), QStringLiteral("is not an object"));
    // Fractions go through their text form here, so 2.7 gives 0, where intValue would truncate it
    // to 2.
    for (auto it = value.begin(); it != value.end(); ++it) {
        const json& v = it.value();
        out[QString::fromStdString(it.key())] =
            v.is_number_integer() ? adminJsonInteger(v) : adminParseIntText(adminTextForm(v)).value_or(0);
    }
    return out;
}

UtcTime operationsDate(const json& value)
{
    if (!value.is_string())
        return UtcTime();
    return UtcTime::parse(jsonutil::toQString(value)).value_or(UtcTime());
}

std::optional<UtcTime> dateFromJson(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = jsonutil::toQString(value);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return UtcTime::parse(text);
}

// A reader made for this one call gives outside callers the same rules and error wording as the
// records below.
QString strictText(const json& object, const char* key, const char* record)
{
    return AdminFieldReader(object, record).strictText(key);
}

std::optional<int64_t> strictNumber(const json& object, const char* key, const char* record)
{
    const AdminFieldReader r(object, record);
    // number() turns null into 0, so absence has to be tested first to be reported as none.
    if (r.value(key).is_null())
        return std::nullopt;
    return r.number(key);
}

QString textForm(const json& value)
{
    return adminTextForm(value);
}

} // namespace adminread

QString remoteName(AdminCreatedAccountStatus status)
{
    switch (status) {
    case AdminCreatedAccountStatus::free: return QStringLiteral("free");
    case AdminCreatedAccountStatus::restricted: return QStringLiteral("restricted");
    case AdminCreatedAccountStatus::admin: return QStringLiteral("admin");
    }
    // Reached only for a value outside the enumerators, since each of them returns above.
    return QStringLiteral("free");
}

AdminAccountSummary AdminAccountSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminAccountSummary");
    AdminAccountSummary s;
    // The profile's keys lie in the same JSON object as the counts, not under a key of their own,
    // so the whole object is passed on.
    s.profile = profileFromJson(object);
    s.gameScoreCount = r.strictInt("gameScoreCount");
    s.distinctGameCount = r.strictInt("distinctGameCount");
    s.lessonProgressCount = r.strictInt("lessonProgressCount");
    s.discussTopicCount = r.strictInt("discussTopicCount");
    s.discussReplyCount = r.strictInt("discussReplyCount");
    s.lastGameScoreAt = r.accountDate("lastGameScoreAt");
    return s;
}

AdminAccountListResult AdminAccountListResult::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminAccountListResult");
    AdminAccountListResult result;
    result.accounts = r.records("accounts", AdminAccountSummary::fromJson);
    // Without a total, the length of the raw list is used, which includes elements that records()
    // skipped: a list of one object and the number 5 gives one account but a total of 2. A total
    // that is present is taken as sent and not compared with the list.
    if (r.value("total").is_null()) {
        const json& list = r.value("accounts");
        result.total = list.is_array() ? static_cast<int64_t>(list.size()) : 0;
    } else {
        result.total = r.strictInt("total");
    }
    return result;
}

AdminDashboardCount AdminDashboardCount::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminDashboardCount");
    AdminDashboardCount c;
    c.sectionId = r.strictText("sectionId");
    c.count = r.number("count");
    // The results are dropped on purpose of the check alone: a label or detail that is not a text
    // still fails the record.
    r.strictText("label");
    r.strictText("detail");
    return c;
}

AdminDashboardSummary AdminDashboardSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminDashboardSummary");
    AdminDashboardSummary s;
    // One malformed count fails the whole summary, because the child's error passes straight
    // through records().
    s.counts = r.records("counts", AdminDashboardCount::fromJson);
    return s;
}

AdminResourceDiagnostic AdminResourceDiagnostic::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminResourceDiagnostic");
    AdminResourceDiagnostic d;
    d.id = r.text("id");
    d.type = r.text("type");
    d.version = r.text("version");
    d.filePresent = r.trueFlag("filePresent");
    // Anything but a boolean leaves the field unset, which keeps a missing answer apart from a
    // reported false.
    if (const json& v = r.value("sizeMatches"); v.is_boolean())
        d.sizeMatches = v.get<bool>();
    return d;
}

AdminResourceSummary AdminResourceSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminResourceSummary");
    AdminResourceSummary s;
    // These counts are lenient, so "12" is taken as 12 and an unreadable value as 0; a "recent"
    // that is not a list still fails below.
    s.total = r.lenientInt("total");
    s.missingFiles = r.lenientInt("missingFiles");
    s.mismatchedSizes = r.lenientInt("mismatchedSizes");
    s.recent = r.records("recent", AdminResourceDiagnostic::fromJson);
    return s;
}

AdminOperationDescriptor AdminOperationDescriptor::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminOperationDescriptor");
    AdminOperationDescriptor d;
    d.id = r.text("id");
    d.label = r.text("label");
    // Stays false unless the answer holds a real true, so an unclear value leaves the operation
    // disabled.
    d.enabled = r.trueFlag("enabled");
    d.runbook = r.optText("runbook");
    d.notes = r.optText("notes");
    return d;
}

AdminOperationRunResult AdminOperationRunResult::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminOperationRunResult");
    AdminOperationRunResult run;
    run.runId = r.text("runId");
    run.operationId = r.text("operationId");
    run.actorUserId = r.text("actorUserId");
    run.status = r.text("status");
    run.summary = r.text("summary");
    // An unusable date becomes the epoch here and does not fail the run, nor the status that may
    // contain it.
    run.startedAt = r.operationsDate("startedAt");
    run.finishedAt = r.operationsDate("finishedAt");
    run.messages = r.texts("messages");
    run.resourceIds = r.texts("resourceIds");
    return run;
}

AdminOperationsStatus AdminOperationsStatus::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminOperationsStatus");
    AdminOperationsStatus s;
    s.adminUserId = r.text("adminUserId");
    s.adminDisplayName = r.text("adminDisplayName");
    // This section is required: r.object() would accept null or a missing key and yield zero
    // counts, so the type is tested here before the child reads it.
    if (!r.value("resources").is_object())
        r.fail("resources", "is not an object");
    s.resources = AdminResourceSummary::fromJson(r.value("resources"));
    s.operations = r.records("operations", AdminOperationDescriptor::fromJson);
    s.recentOperationRuns = r.records("recentOperationRuns", AdminOperationRunResult::fromJson);
    return s;
}

AdminUserSupportSyncSummary AdminUserSupportSyncSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportSyncSummary");
    AdminUserSupportSyncSummary s;
    // A missing count is 0, but one sent as text, such as "3", fails this record and with it the
    // support detail around it.
    s.sessionCount = r.strictInt("sessionCount");
    s.latestSessionAt = r.accountDate("latestSessionAt");
    s.latestGameScoreSyncAt = r.accountDate("latestGameScoreSyncAt");
    s.latestLessonProgressSyncAt = r.accountDate("latestLessonProgressSyncAt");
    s.userDataDocumentUpdatedAt = r.accountDate("userDataDocumentUpdatedAt");
    return s;
}

AdminUserSupportForumActivity AdminUserSupportForumActivity::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportForumActivity");
    AdminUserSupportForumActivity a;
    a.topicCount = r.strictInt("topicCount");
    a.replyCount = r.strictInt("replyCount");
    a.flaggedTopicCount = r.strictInt("flaggedTopicCount");
    a.flaggedPostCount = r.strictInt("flaggedPostCount");
    return a;
}

AdminUserSupportUserDataActivity AdminUserSupportUserDataActivity::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportUserDataActivity");
    AdminUserSupportUserDataActivity a;
    a.bookmarkCount = r.strictInt("bookmarkCount");
    a.wordNoteCount = r.strictInt("wordNoteCount");
    a.latestBookmarkAt = r.accountDate("latestBookmarkAt");
    a.latestWordNoteAt = r.accountDate("latestWordNoteAt");
    // Not stored; the read only makes a value of a wrong type fail the record.
    r.strictInt("localSuggestionCount");
    return a;
}

AdminUserSupportSuggestionActivity AdminUserSupportSuggestionActivity::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportSuggestionActivity");
    AdminUserSupportSuggestionActivity a;
    a.totalCount = r.strictInt("totalCount");
    a.submittedCount = r.strictInt("submittedCount");
    a.latestSubmittedAt = r.accountDate("latestSubmittedAt");
    a.latestReviewedAt = r.accountDate("latestReviewedAt");
    // Both counts are checked for type and then discarded, so they can still fail the read
    // although the record has no field for them.
    r.strictInt("approvedCount");
    r.strictInt("rejectedCount");
    return a;
}

AdminUserDataConflictIssue AdminUserDataConflictIssue::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataConflictIssue");
    AdminUserDataConflictIssue i;
    // Only an absent severity becomes "warning"; an empty or unfamiliar text is kept as sent.
    i.severity = r.strictText("severity", QStringLiteral("warning"));
    i.table = r.optStrictText("table");
    i.key = r.optStrictText("key");
    i.count = r.strictInt("count");
    i.message = r.strictText("message");
    return i;
}

AdminUserDataConflictSummary AdminUserDataConflictSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataConflictSummary");
    AdminUserDataConflictSummary s;
    // Both counts are taken from the answer and not checked against the list of issues, so they
    // may differ from its length.
    s.issueCount = r.strictInt("issueCount");
    s.blockingIssueCount = r.strictInt("blockingIssueCount");
    s.issues = r.records("issues", AdminUserDataConflictIssue::fromJson);
    r.strictInt("warningCount");
    return s;
}

AdminUserSupportAuditRecord AdminUserSupportAuditRecord::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportAuditRecord");
    AdminUserSupportAuditRecord a;
    a.auditId = r.strictText("auditId");
    a.action = r.strictText("action");
    a.summary = r.strictText("summary");
    a.timestamp = r.accountDate("timestamp");
    // These three must be texts if present, though their values are not kept.
    r.strictText("actorUserId");
    r.strictText("domain");
    r.strictText("targetId");
    return a;
}

AdminUserSupportAuditSummary AdminUserSupportAuditSummary::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportAuditSummary");
    AdminUserSupportAuditSummary s;
    // Read independently of the list below, whose length need not match it.
    s.totalCount = r.strictInt("totalCount");
    s.recent = r.records("recent", AdminUserSupportAuditRecord::fromJson);
    return s;
}

AdminUserSupportLessonProgress AdminUserSupportLessonProgress::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportLessonProgress");
    AdminUserSupportLessonProgress p;
    p.courseId = r.strictText("courseId");
    p.lessonId = r.strictText("lessonId");
    p.status = r.strictText("status");
    p.updatedAt = r.accountDate("updatedAt");
    return p;
}

AdminUserSupportGameScore AdminUserSupportGameScore::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportGameScore");
    AdminUserSupportGameScore g;
    g.gameId = r.strictText("gameId");
    g.score = r.strictInt("score");
    g.correctCount = r.strictInt("correctCount");
    g.totalCount = r.strictInt("totalCount");
    g.playedAt = r.accountDate("playedAt");
    // Checked to be an integer and then discarded.
    r.strictInt("elapsedSeconds");
    return g;
}

// An absent section is read as an empty object, while one bad value in any section aborts the
// whole detail. The sections are read in this order, so the first faulty one decides which error
// the caller sees.
AdminUserSupportDetail AdminUserSupportDetail::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserSupportDetail");
    AdminUserSupportDetail d;
    d.account = r.object("account", AdminAccountSummary::fromJson);
    d.sync = r.object("sync", AdminUserSupportSyncSummary::fromJson);
    d.forum = r.object("forum", AdminUserSupportForumActivity::fromJson);
    d.userData = r.object("userData", AdminUserSupportUserDataActivity::fromJson);
    d.suggestions = r.object("suggestions", AdminUserSupportSuggestionActivity::fromJson);
    d.conflicts = r.object("conflicts", AdminUserDataConflictSummary::fromJson);
    d.audit = r.object("audit", AdminUserSupportAuditSummary::fromJson);
    d.recentGameScores = r.records("recentGameScores", AdminUserSupportGameScore::fromJson);
    d.recentLessonProgress = r.records("recentLessonProgress", AdminUserSupportLessonProgress::fromJson);
    return d;
}

AdminUserDataRepairAction AdminUserDataRepairAction::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataRepairAction");
    AdminUserDataRepairAction a;
    a.action = r.strictText("action");
    // Left unset when absent, so that an action without a table or key differs from one with an
    // empty text.
    a.table = r.optStrictText("table");
    a.key = r.optStrictText("key");
    a.removedCount = r.strictInt("removedCount");
    a.message = r.strictText("message");
    return a;
}

AdminUserDataRepairPreview AdminUserDataRepairPreview::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataRepairPreview");
    AdminUserDataRepairPreview p;
    p.account = r.object("account", AdminAccountSummary::fromJson);
    p.generatedAt = r.accountDate("generatedAt");
    p.documentUpdatedAt = r.accountDate("documentUpdatedAt");
    // Read strictly, so a value such as "true" fails the preview rather than quietly showing it as
    // not repairable.
    p.repairable = r.strictBool("repairable");
    p.actionCount = r.strictInt("actionCount");
    p.actions = r.records("actions", AdminUserDataRepairAction::fromJson);
    // The table counts follow the looser rule of intMap: a count sent as text is parsed and an
    // unreadable one becomes 0, while actionCount above must be an integer.
    p.currentTableCounts = r.countMap("currentTableCounts");
    p.repairedTableCounts = r.countMap("repairedTableCounts");
    return p;
}

AdminUserDataRepairApplyResponse AdminUserDataRepairApplyResponse::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataRepairApplyResponse");
    AdminUserDataRepairApplyResponse a;
    a.applied = r.strictBool("applied");
    a.auditId = r.strictText("auditId");
    // Both nested records are read in full and thrown away, so a malformed account or preview
    // fails the response even when applied and auditId were readable.
    r.object("account", AdminAccountSummary::fromJson);
    r.object("preview", AdminUserDataRepairPreview::fromJson);
    return a;
}

AdminUserDataExport AdminUserDataExport::fromJson(const json& object)
{
    const AdminFieldReader r(object, "AdminUserDataExport");
    AdminUserDataExport e;
    e.account = r.object("account", AdminAccountSummary::fromJson);
    e.exportedAt = r.accountDate("exportedAt");
    e.documentUpdatedAt = r.accountDate("documentUpdatedAt");
    e.tableCounts = r.countMap("tableCounts");
    const json& document = r.value("document");
    // Null or a missing document leaves the empty object set by the member's initialiser; a list,
    // text or number fails the read.
    if (!document.is_null()) {
        if (!document.is_object())
            r.fail("document", "is not an object");
        // Copied whole without looking inside, so the export keeps its own document after the
        // parsed answer is gone.
        e.document = document;
    }
    return e;
}

} // namespace zyv
