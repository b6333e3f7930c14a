/*
 * Declares the plain records that hold admin answers, together with the JSON value readers shared
 * with other admin code. Each record is built by its static fromJson, which returns a filled
 * record or throws, so callers do not see a half-read one. The member initialisers give the values
 * a record has before reading, and an optional marks a field whose absence must stay distinct from
 * zero, false, empty text or the epoch.
 */
#pragma once

#include "core/access/user_access_profile.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zyv {

// Value readers the admin records share (the suggestion and patch readers use them too).
namespace adminread {
// An integer as given, another number truncated, else the text form parsed ("12", " 0x1F "), else 0.
int64_t intValue(const json& value);
// Null is empty; an object maps each key to its integer (text parsed, else 0); another type fails.
std::map<QString, int64_t> intMap(const json& value, const char* record = "", const char* key = "");
// A text read as ISO-8601 (zone-less text is local time) in UTC; anything else is the epoch.
UtcTime operationsDate(const json& value);
// A text that is not blank, read as given; none when it does not parse or is not a text.
std::optional<UtcTime> dateFromJson(const json& value);
// A text, "" for a missing key or null; another type fails the read naming `record` and `key`.
QString strictText(const json& object, const char* key, const char* record);
// A number truncated to an integer, none for a missing key or null; another type fails the read.
std::optional<int64_t> strictNumber(const json& object, const char* key, const char* record);
// A string as it stands, anything else as compact JSON ("null", "1", "{\"a\":1}").
QString textForm(const json& value);
} // namespace adminread

// remoteName turns these into the words used in text form; a new enumerator needs its own case
// there, or it would come out as "free".
enum class AdminCreatedAccountStatus { free, restricted, admin };
QString remoteName(AdminCreatedAccountStatus status);   // "free", "restricted", "admin"

// Read from one flat object in which the profile's keys and the counts are siblings.
struct AdminAccountSummary {
    UserAccessProfile profile;
    // This and the counts below are 0 when missing, so a zero does not prove that the server sent
    // one.
    int64_t gameScoreCount = 0;
    int64_t distinctGameCount = 0;
    int64_t lessonProgressCount = 0;
    int64_t discussTopicCount = 0;
    int64_t discussReplyCount = 0;
    std::optional<UtcTime> lastGameScoreAt;
    static AdminAccountSummary fromJson(const json& object);
};

struct AdminAccountListResult {
    std::vector<AdminAccountSummary> accounts;
    // The total as sent, or the raw list's length when none was sent; it may differ from
    // accounts.size().
    int64_t total = 0;
    static AdminAccountListResult fromJson(const json& object);
};

struct AdminDashboardCount {
    QString sectionId;
    // A fraction is truncated, so 4.8 is held as 4.
    int64_t count = 0;
    static AdminDashboardCount fromJson(const json& object);
};

struct AdminDashboardSummary {
    // Kept in the answer's order; entries with the same sectionId are not merged.
    std::vector<AdminDashboardCount> counts;
    static AdminDashboardSummary fromJson(const json& object);
};

struct AdminResourceDiagnostic {
    QString id;
    QString type;
    QString version;
    bool filePresent = false;
    // Has three states: true, false, or unset when the answer gave no boolean.
    std::optional<bool> sizeMatches;
    static AdminResourceDiagnostic fromJson(const json& object);
};

struct AdminResourceSummary {
    int64_t total = 0;
    int64_t missingFiles = 0;
    int64_t mismatchedSizes = 0;
    // Elements of the answer's list that are not objects are left out.
    std::vector<AdminResourceDiagnostic> recent;
    static AdminResourceSummary fromJson(const json& object);
};

struct AdminOperationDescriptor {
    QString id;
    QString label;
    bool enabled = false;
    // Unset for null or a missing key; a value that is not a string is held in its JSON text form.
    std::optional<QString> runbook;
    std::optional<QString> notes;
    static AdminOperationDescriptor fromJson(const json& object);
};

struct AdminOperationRunResult {
    QString runId;
    QString operationId;
    QString actorUserId;
    QString status;
    QString summary;
    // Neither date is optional: a missing or unreadable one is held as the epoch, so that value
    // can also mean "no date".
    UtcTime startedAt;
    UtcTime finishedAt;
    // Holds one entry for each element of the answer's list, even for a null, which becomes the
    // text "null".
    std::vector<QString> messages;
    std::vector<QString> resourceIds;
    static AdminOperationRunResult fromJson(const json& object);
};

struct AdminOperationsStatus {
    QString adminUserId;
    QString adminDisplayName;
    // The one section the answer must contain; if it is missing or null, the whole status fails.
    AdminResourceSummary resources;
    std::vector<AdminOperationDescriptor> operations;
    std::vector<AdminOperationRunResult> recentOperationRuns;
    static AdminOperationsStatus fromJson(const json& object);
};

struct AdminUserSupportSyncSummary {
    int64_t sessionCount = 0;
    // The dates are optional so that a user without such an event is not shown with the epoch.
    std::optional<UtcTime> latestSessionAt;
    std::optional<UtcTime> latestGameScoreSyncAt;
    std::optional<UtcTime> latestLessonProgressSyncAt;
    std::optional<UtcTime> userDataDocumentUpdatedAt;
    static AdminUserSupportSyncSummary fromJson(const json& object);
};

struct AdminUserSupportForumActivity {
    int64_t topicCount = 0;
    int64_t replyCount = 0;
    // Flagged counts are read on their own and not checked against the totals above.
    int64_t flaggedTopicCount = 0;
    int64_t flaggedPostCount = 0;
    static AdminUserSupportForumActivity fromJson(const json& object);
};

struct AdminUserSupportUserDataActivity {
    int64_t bookmarkCount = 0;
    int64_t wordNoteCount = 0;
    std::optional<UtcTime> latestBookmarkAt;
    std::optional<UtcTime> latestWordNoteAt;
    static AdminUserSupportUserDataActivity fromJson(const json& object);
};

struct AdminUserSupportSuggestionActivity {
    // Not computed from submittedCount or other counts; the answer's number is kept as it is.
    int64_t totalCount = 0;
    int64_t submittedCount = 0;
    std::optional<UtcTime> latestSubmittedAt;
    std::optional<UtcTime> latestReviewedAt;
    static AdminUserSupportSuggestionActivity fromJson(const json& object);
};

struct AdminUserDataConflictIssue {
    // fromJson assigns this field in each read and repeats the same default, so the two must be
    // changed together.
    QString severity = QStringLiteral("warning");
    std::optional<QString> table;
    std::optional<QString> key;
    int64_t count = 0;
    QString message;
    static AdminUserDataConflictIssue fromJson(const json& object);
};

struct AdminUserDataConflictSummary {
    int64_t issueCount = 0;
    // Comes from the answer rather than from counting severities in the list.
    int64_t blockingIssueCount = 0;
    std::vector<AdminUserDataConflictIssue> issues;
    static AdminUserDataConflictSummary fromJson(const json& object);
};

struct AdminUserSupportAuditRecord {
    QString auditId;
    QString action;
    QString summary;
    std::optional<UtcTime> timestamp;
    static AdminUserSupportAuditRecord fromJson(const json& object);
};

struct AdminUserSupportAuditSummary {
    // May be larger than the list, which holds just the entries the answer carried.
    int64_t totalCount = 0;
    std::vector<AdminUserSupportAuditRecord> recent;
    static AdminUserSupportAuditSummary fromJson(const json& object);
};

struct AdminUserSupportLessonProgress {
    QString courseId;
    QString lessonId;
    // Plain text rather than an enum, so an unfamiliar status passes through unchanged.
    QString status;
    std::optional<UtcTime> updatedAt;
    static AdminUserSupportLessonProgress fromJson(const json& object);
};

struct AdminUserSupportGameScore {
    QString gameId;
    // The three numbers are signed and not checked against each other, so a ratio must allow for a
    // totalCount of 0.
    int64_t score = 0;
    int64_t correctCount = 0;
    int64_t totalCount = 0;
    std::optional<UtcTime> playedAt;
    static AdminUserSupportGameScore fromJson(const json& object);
};

// The sections are values, not optionals, so a section missing from the answer looks like one that
// was sent empty.
struct AdminUserSupportDetail {
    AdminAccountSummary account;
    AdminUserSupportSyncSummary sync;
    AdminUserSupportForumActivity forum;
    AdminUserSupportUserDataActivity userData;
    AdminUserSupportSuggestionActivity suggestions;
    AdminUserDataConflictSummary conflicts;
    AdminUserSupportAuditSummary audit;
    std::vector<AdminUserSupportGameScore> recentGameScores;
    std::vector<AdminUserSupportLessonProgress> recentLessonProgress;
    static AdminUserSupportDetail fromJson(const json& object);
};

struct AdminUserDataRepairAction {
    QString action;
    std::optional<QString> table;
    std::optional<QString> key;
    // Must be an integer in the answer, or 0 when missing; negative values are not rejected.
    int64_t removedCount = 0;
    QString message;
    static AdminUserDataRepairAction fromJson(const json& object);
};

struct AdminUserDataRepairPreview {
    AdminAccountSummary account;
    std::optional<UtcTime> generatedAt;
    std::optional<UtcTime> documentUpdatedAt;
    bool repairable = false;
    int64_t actionCount = 0;
    std::vector<AdminUserDataRepairAction> actions;
    // The two maps are read separately, so a table in one may be absent from the other; a
    // comparison has to allow for that.
    std::map<QString, int64_t> currentTableCounts;
    std::map<QString, int64_t> repairedTableCounts;
    static AdminUserDataRepairPreview fromJson(const json& object);
};

// The answer's account and preview are checked during the read but not kept here.
struct AdminUserDataRepairApplyResponse {
    bool applied = false;
    QString auditId;
    static AdminUserDataRepairApplyResponse fromJson(const json& object);
};

struct AdminUserDataExport {
    AdminAccountSummary account;
    std::optional<UtcTime> exportedAt;
    std::optional<UtcTime> documentUpdatedAt;
    std::map<QString, int64_t> tableCounts;
    // Starts as an empty object and is replaced only by another object, so a freshly read export
    // holds an object even when the answer had no document.
    json document = json::object();
    static AdminUserDataExport fromJson(const json& object);
};

} // namespace zyv
