/*
 * Tests how the admin account, dashboard, operations, support and repair records are read from
 * JSON. The tests parse literal documents, call fromJson or an adminread helper, and compare the
 * fields or expect a RecordError. Their main subject is where reading is lenient and where it is
 * strict, because the same input is treated differently from record to record: the text "4" is a
 * valid table count but an error as a dashboard count. No server or shared state is involved, so
 * the tests do not depend on their order.
 */
#include "core/admin/admin_records.h"
#include "platform/records/record_error.h"
#include "support/test_main.h"

#include <QTest>
#include <QtCore/qfloat16.h>

using namespace zyv;

namespace {

// Malformed text throws the JSON library's own parse error. A typo in a literal therefore fails a
// check for RecordError instead of satisfying it.
json adminDoc(const char* text)
{
    return json::parse(text);
}

} // namespace

class TestAdminRecords : public QObject {
    Q_OBJECT
private slots:
    void intValue_data();
    void intValue();
    void intMap();
    void accountRows_data();
    void accountRows();
    void accountList();
    void dashboardCounts_data();
    void dashboardCounts();
    void operationsStatus_data();
    void operationsStatus();
    void resourcesAndRuns();
    void supportDetail();
    void repairAndExport();
};

void TestAdminRecords::intValue_data()
{
    // The column holds JSON text, so 12 in a row is a number, while \"12\" with its inner quotes
    // is a string.
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << "12" << qint64(12);
    QTest::newRow("fraction truncated") << "12.9" << qint64(12);
    // Truncation goes toward zero, giving -3; rounding down would give -4.
    QTest::newRow("negative fraction toward zero") << "-3.7" << qint64(-3);
    QTest::newRow("numeric text") << "\"12\"" << qint64(12);
    // Spaces around the text are ignored and the 0x prefix selects base 16: 1 * 16 + 15 = 31.
    QTest::newRow("padded hex text") << "\" 0x1F \"" << qint64(31);
    QTest::newRow("signed text") << "\"-7\"" << qint64(-7);
    QTest::newRow("text that is no number") << "\"x\"" << qint64(0);
    // Text is read as a whole integer or not at all, so "12.9" gives 0 although the number 12.9
    // gives 12.
    QTest::newRow("fraction as text") << "\"12.9\"" << qint64(0);
    QTest::newRow("null") << "null" << qint64(0);
    // A boolean is not taken as 1; like null and a list, it gives 0.
    QTest::newRow("true") << "true" << qint64(0);
    QTest::newRow("list") << "[1]" << qint64(0);
}

void TestAdminRecords::intValue()
{
    QFETCH(QString, value);
    QFETCH(qint64, expected);
    QCOMPARE(adminread::intValue(json::parse(value.toStdString())), expected);
}

void TestAdminRecords::intMap()
{
    const auto counts = adminread::intMap(adminDoc(R"({"bookmarks":"4","notes":"x","games":7,"tags":2.5})"));
    QCOMPARE(counts.at(QStringLiteral("bookmarks")), 4);
    // An unreadable count keeps its key with the value 0; at() would throw if the entry had been
    // dropped.
    QCOMPARE(counts.at(QStringLiteral("notes")), 0);
    QCOMPARE(counts.at(QStringLiteral("games")), 7);
    // A fraction gives 0 here, whereas intValue() would truncate 2.5 to 2. The two helpers are not
    // interchangeable.
    QCOMPARE(counts.at(QStringLiteral("tags")), 0);
    // Null stands for no counts at all, but a container of the wrong kind throws.
    QVERIFY(adminread::intMap(json()).empty());
    QVERIFY_THROWS_EXCEPTION(RecordError, adminread::intMap(json::array()));
}

void TestAdminRecords::accountRows_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("fails");
    // In rows that are expected to fail this value is only a filler, since accountRows() returns
    // before comparing it.
    QTest::addColumn<qint64>("games");
    QTest::newRow("integer count") << R"({"userId":"u1","gameScoreCount":3})" << false << qint64(3);
    QTest::newRow("missing count is 0") << R"({"userId":"u1"})" << false << qint64(0);
    QTest::newRow("null count is 0") << R"({"gameScoreCount":null})" << false << qint64(0);
    // The JSON type decides and not the value: 3.0 is a floating-point number and is refused
    // although it is whole.
    QTest::newRow("3.0 fails") << R"({"gameScoreCount":3.0})" << true << qint64(0);
    QTest::newRow("text count fails") << R"({"gameScoreCount":"3"})" << true << qint64(0);
    QTest::newRow("other count fails") << R"({"discussReplyCount":1.5})" << true << qint64(0);
}

void TestAdminRecords::accountRows()
{
    QFETCH(QString, doc);
    QFETCH(bool, fails);
    QFETCH(qint64, games);
    const json object = json::parse(doc.toStdString());
    // Failing rows end here, so the plain read below runs only for documents that must be
    // accepted.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, AdminAccountSummary::fromJson(object));
        return;
    }
    QCOMPARE(AdminAccountSummary::fromJson(object).gameScoreCount, games);
}

void TestAdminRecords::accountList()
{
    const auto mixed = AdminAccountListResult::fromJson(
        adminDoc(R"({"accounts":[{"userId":"u1","username":"ann","lastGameScoreAt":"2026-05-01T10:00:00Z"},4],"total":null})"));
    QCOMPARE(mixed.accounts.size(), size_t(1));
    // With a null total the length of the received list is used. That is 2, counting the entry 4
    // that was skipped as no object, and not the one account that was kept.
    QCOMPARE(mixed.total, 2);
    QCOMPARE(mixed.accounts[0].profile.userId, QStringLiteral("u1"));
    QCOMPARE(mixed.accounts[0].lastGameScoreAt->toIso(), QStringLiteral("2026-05-01T10:00:00.000Z"));

    const auto counted = AdminAccountListResult::fromJson(adminDoc(R"({"accounts":[],"total":250})"));
    // A given total wins over the list length, so 250 stands beside an empty list.
    QCOMPARE(counted.total, 250);
    // A date that cannot be parsed leaves the optional empty and does not reject the account.
    QVERIFY(!AdminAccountListResult::fromJson(adminDoc(R"({"accounts":[{"lastGameScoreAt":"soon"}]})"))
                 .accounts[0]
                 .lastGameScoreAt);
    // A wrong container and a fractional total are errors, in contrast to the unreadable date
    // above.
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminAccountListResult::fromJson(adminDoc(R"({"accounts":{}})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminAccountListResult::fromJson(adminDoc(R"({"total":2.0})")));
    QCOMPARE(remoteName(AdminCreatedAccountStatus::restricted), QStringLiteral("restricted"));
}

void TestAdminRecords::dashboardCounts_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("integer") << "4" << false << qint64(4);
    // Fractions are truncated here, while the account counts refuse them.
    QTest::newRow("3.7 truncated") << "3.7" << false << qint64(3);
    QTest::newRow("negative kept") << "-4" << false << qint64(-4);
    QTest::newRow("null") << "null" << false << qint64(0);
    // Text is refused even when it holds digits, unlike in adminread::intValue().
    QTest::newRow("text fails") << "\"4\"" << true << qint64(0);
}

void TestAdminRecords::dashboardCounts()
{
    QFETCH(QString, count);
    QFETCH(bool, fails);
    QFETCH(qint64, expected);
    // The count is pasted in as raw JSON, so a row can supply a value of another type. The
    // trailing 7 is no object and must be skipped, which is why one entry is expected below.
    const json doc = json::parse("{\"counts\":[{\"sectionId\":\"users\",\"count\":" + count.toStdString() + "},7]}");
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordError, AdminDashboardSummary::fromJson(doc));
        return;
    }
    const auto summary = AdminDashboardSummary::fromJson(doc);
    QCOMPARE(summary.counts.size(), size_t(1));
    QCOMPARE(summary.counts[0].sectionId, QStringLiteral("users"));
    QCOMPARE(summary.counts[0].count, expected);
}

void TestAdminRecords::operationsStatus_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("fails");
    // An empty resources object is enough; the rows below show that leaving it out, or giving null
    // or a list, fails.
    QTest::newRow("minimal") << R"({"resources":{}})" << false;
    QTest::newRow("missing resources") << R"({"operations":[]})" << true;
    QTest::newRow("null resources") << R"({"resources":null})" << true;
    QTest::newRow("resources as a list") << R"({"resources":[]})" << true;
    QTest::newRow("operations as text") << R"({"resources":{},"operations":"x"})" << true;
    QTest::newRow("runs as object") << R"({"resources":{},"recentOperationRuns":{}})" << true;
    // The fault sits inside a single run, and it still fails the whole status.
    QTest::newRow("messages as text") << R"({"resources":{},"recentOperationRuns":[{"messages":"x"}]})" << true;
}

void TestAdminRecords::operationsStatus()
{
    QFETCH(QString, doc);
    QFETCH(bool, fails);
    const json object = json::parse(doc.toStdString());
    // An accepted row has nothing to compare. It passes when fromJson() returns, because Qt Test
    // reports an exception that leaves the slot as a failure.
    if (fails)
        QVERIFY_THROWS_EXCEPTION(RecordError, AdminOperationsStatus::fromJson(object));
    else
        AdminOperationsStatus::fromJson(object);
}

void TestAdminRecords::resourcesAndRuns()
{
    const auto status = AdminOperationsStatus::fromJson(adminDoc(R"({
        "adminUserId": 42, "adminDisplayName": "Ann",
        "resources": {"total": "12", "missingFiles": "x", "mismatchedSizes": 12.9,
            "recent": [{"id": "r1", "type": "audio", "version": 3, "filePresent": "true", "sizeMatches": "yes"},
                       {"id": "r2", "filePresent": true, "sizeMatches": false}, "skipped"]},
        "operations": [{"id": "rebuild", "label": "Rebuild", "enabled": true, "runbook": null}],
        "recentOperationRuns": [{"runId": "run-1", "startedAt": "soon", "finishedAt": "2026-05-01T12:00:00",
            "messages": [1, null, "x"], "resourceIds": ["r1"]}]})"));
    // The id arrives as the number 42 and is kept as text, like version 3 further down.
    QCOMPARE(status.adminUserId, QStringLiteral("42"));
    // These totals follow the rules of intValue(): "12" gives 12, "x" gives 0 and 12.9 gives 12.
    QCOMPARE(status.resources.total, 12);
    QCOMPARE(status.resources.missingFiles, 0);
    QCOMPARE(status.resources.mismatchedSizes, 12);
    QCOMPARE(status.resources.recent.size(), size_t(2));
    QCOMPARE(status.resources.recent[0].version, QStringLiteral("3"));
    // Only a real boolean counts, so the text "true" reads as false.
    QCOMPARE(status.resources.recent[0].filePresent, false);
    // sizeMatches has three states. The text "yes" leaves it empty, which is distinct from the
    // false of the second resource.
    QVERIFY(!status.resources.recent[0].sizeMatches);
    QCOMPARE(status.resources.recent[1].filePresent, true);
    QCOMPARE(status.resources.recent[1].sizeMatches, std::optional<bool>(false));
    QCOMPARE(status.operations[0].enabled, true);
    QVERIFY(!status.operations[0].runbook);

    const auto& run = status.recentOperationRuns[0];
    // The unreadable "soon" becomes the default UtcTime instead of an error or an empty optional.
    QCOMPARE(run.startedAt, UtcTime());
    // A time without a zone is local time, kept in UTC.
    const QDateTime local(QDate(2026, 5, 1), QTime(12, 0), Qt::LocalTime);
    QCOMPARE(run.finishedAt, UtcTime::fromDateTime(local));
    // Entries that are not text are kept in their JSON spelling, so null becomes the word "null"
    // and the list keeps its length.
    QCOMPARE(run.messages, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("null"), QStringLiteral("x")}));
    QCOMPARE(run.resourceIds, std::vector<QString>{QStringLiteral("r1")});
    QCOMPARE(adminread::operationsDate(json(5)), UtcTime());
    QCOMPARE(AdminOperationRunResult::fromJson(adminDoc(R"({"startedAt":"2026-05-01T12:00:00Z"})")).startedAt.toIso(),
             QStringLiteral("2026-05-01T12:00:00.000Z"));
}

void TestAdminRecords::supportDetail()
{
    // A section of the wrong kind throws, and so does a count given as text, which the resource
    // totals accept.
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminUserSupportDetail::fromJson(adminDoc(R"({"sync":[]})")));
    QVERIFY_THROWS_EXCEPTION(RecordError,
                             AdminUserSupportDetail::fromJson(adminDoc(R"({"userData":{"localSuggestionCount":"1"}})")));
    // An empty document is valid: missing sections read as zero counts and empty optionals.
    const auto bare = AdminUserSupportDetail::fromJson(json::object());
    QCOMPARE(bare.sync.sessionCount, 0);
    QVERIFY(!bare.sync.latestSessionAt);

    const auto detail = AdminUserSupportDetail::fromJson(adminDoc(R"({
        "account": {"userId": "u1"},
        "sync": {"sessionCount": 2, "latestSessionAt": "2026-05-01T10:00:00Z"},
        "conflicts": {"issueCount": 2, "issues": [{"count": 1, "message": "m"}, {"severity": "error", "table": "notes"}]},
        "audit": {"totalCount": 1, "recent": [{"auditId": "a1", "action": "reset", "summary": "s"}]},
        "recentGameScores": [{"gameId": "zidiz", "score": 10}]})"));
    QCOMPARE(detail.account.profile.userId, QStringLiteral("u1"));
    QCOMPARE(detail.sync.sessionCount, 2);
    // The first issue names no severity and gets "warning", while a severity that is present but
    // not text throws, as the last check shows.
    QCOMPARE(detail.conflicts.issues[0].severity, QStringLiteral("warning"));
    QVERIFY(!detail.conflicts.issues[0].table);
    QCOMPARE(detail.conflicts.issues[1].table, std::optional<QString>(QStringLiteral("notes")));
    QCOMPARE(detail.audit.recent[0].auditId, QStringLiteral("a1"));
    QCOMPARE(detail.recentGameScores[0].score, 10);
    QVERIFY_THROWS_EXCEPTION(RecordError,
                             AdminUserSupportDetail::fromJson(adminDoc(R"({"conflicts":{"issues":[{"severity":3}]}})")));
}

void TestAdminRecords::repairAndExport()
{
    const auto preview = AdminUserDataRepairPreview::fromJson(adminDoc(R"({
        "repairable": true, "actionCount": 1,
        "actions": [{"action": "drop", "table": null, "removedCount": 2, "message": "m"}],
        "currentTableCounts": {"bookmarks": "4", "notes": "x"}, "repairedTableCounts": null})"));
    QCOMPARE(preview.repairable, true);
    // The table counts follow intMap(): "4" is converted, "x" becomes 0 and a null map is empty.
    QCOMPARE(preview.currentTableCounts.at(QStringLiteral("bookmarks")), 4);
    QCOMPARE(preview.currentTableCounts.at(QStringLiteral("notes")), 0);
    QVERIFY(preview.repairedTableCounts.empty());
    QCOMPARE(preview.actions[0].removedCount, 2);
    // The text "true" is an error here, although filePresent in the resources quietly reads it as
    // false.
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminUserDataRepairPreview::fromJson(adminDoc(R"({"repairable":"true"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminUserDataRepairPreview::fromJson(adminDoc(R"({"currentTableCounts":[]})")));

    // The preview may be missing from the answer. If it is there, it is read strictly, and a
    // fractional actionCount inside it fails the whole response.
    const auto applied = AdminUserDataRepairApplyResponse::fromJson(adminDoc(R"({"applied":true,"auditId":"a9"})"));
    QCOMPARE(applied.auditId, QStringLiteral("a9"));
    QVERIFY_THROWS_EXCEPTION(RecordError,
                             AdminUserDataRepairApplyResponse::fromJson(adminDoc(R"({"preview":{"actionCount":1.5}})")));

    const auto exported = AdminUserDataExport::fromJson(adminDoc(R"({"tableCounts":{"notes":3},"document":{"a":[1]}})"));
    QCOMPARE(exported.tableCounts.at(QStringLiteral("notes")), 3);
    // The exported document is carried as it came, without a look at its keys; it only has to be
    // an object, so a list throws.
    QCOMPARE(exported.document, adminDoc(R"({"a":[1]})"));
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminUserDataExport::fromJson(adminDoc(R"({"document":[]})")));
}

ZYV_QTEST_GUILESS_MAIN(TestAdminRecords)
#include "tst_admin_records.moc"
