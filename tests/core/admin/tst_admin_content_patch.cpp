/*
 * Tests the JSON form, the basic validation and the HTTP repository of admin content patches. The
 * record tests parse literal JSON, read it into a type and compare either fields or the dumped
 * text. The repository tests register an answer on a FakeHttpServer, run the coroutine to its end
 * with runTask, and then check the request that arrived or the error that came back. They share
 * the process-wide credential store, which init() replaces and fills with a token before a test
 * starts, so the test that signs out leaves nothing behind for the next one.
 */
#include "core/admin/admin_content_patch.h"
#include "core/admin/admin_content_patch_repository.h"
#include "core/auth/access_token_store.h"
#include "platform/credentials/credential_store.h"
#include "platform/http/zyv_http_client.h"
#include "platform/records/record_error.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

constexpr std::chrono::milliseconds kPatchTestTimeout{3000};

// Every key of a patch, in the written order.
const char* const kFullPatch = R"({"schemaVersion":1,"patchId":"patch-bible_word-s1","domain":"bible_word",
"targetKind":"bible_word","targetId":"GEN:1:1","targetRef":"GEN 1:1 w1",
"operations":[{"kind":"set_field","fieldPath":"gloss","oldValue":"in beginning","newValue":{"text":"in the beginning"},
"sourceFile":"words.tsv","reason":"typo"},{"kind":"soft_delete_record","oldValue":false}],
"sourceFile":"gen.tsv","generatedResourceIds":["zyv.sqlite"],"createdByUserId":"u-admin",
"createdAt":"2026-06-01T10:00:00.250Z","reviewedByUserId":"u-rev","reviewedAt":"2026-06-02T10:00:00.000123Z",
"status":"pending_review","adminNote":"note","validationMessages":[{"severity":"warning","message":"m",
"fieldPath":"gloss","suggestedFix":"f"}],"previewSummary":"Update","revertPatchId":"r1","publishBatchId":"b1"})";

// Comparing text instead of json values makes the order of the keys count, and a failed QCOMPARE
// then prints both documents.
QString dumped(const json& value)
{
    return QString::fromStdString(value.dump());
}

// The token goes under the key of AccessTokenStore, and requests() later expects it in the
// Authorization header. No value removes the key, which is the signed-out state. Both store calls
// are coroutines, so runTask completes them before the test goes on.
void setToken(const std::optional<QString>& token)
{
    auto& store = CredentialStore::shared();
    const QString key = QString::fromLatin1(AccessTokenStore::kKey);
    if (token)
        runTask(store.write(key, *token));
    else
        runTask(store.remove(key));
}

// The repository calls return tasks of different result types; wrapping them gives the one type,
// Task<>, that the data column in requests_data() can hold. An exception from the inner task still
// passes through the co_await.
template <typename T>
QCoro::Task<> dropResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The message of the repository's own error, or "" when the call failed otherwise or not at all.
template <typename T>
QString patchFailure(QCoro::Task<T> task)
{
    // Handlers are tried in order, so the repository's own type stands before the general one.
    // Another std::exception yields the marker "<other error>", which differs from the messages
    // expected here, and an empty string means that the task ended without throwing.
    try {
        runTask(std::move(task));
    } catch (const AdminContentPatchException& e) {
        return e.message();
    } catch (const std::exception&) {
        return QStringLiteral("<other error>");
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. It takes the rows of a test from
// the slot with the same name plus _data and calls init() again before each row.
class TestAdminContentPatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void roundTripsKeepKeyOrder();
    void minimalPatchWritesSevenKeys();
    void zonelessTimeReadsAsLocal();
    void validateBasic_data();
    void validateBasic();
    void lenientAndStrictReads();
    void requests_data();
    void requests();
    void failures();
    void signedOutSendsNothing();
};

void TestAdminContentPatch::init()
{
    // The new store has to be in place before setToken(), which writes to whatever store is shared
    // at that moment. In the other order the token would land in the store being replaced.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    setToken(QStringLiteral("admin-token"));
}

void TestAdminContentPatch::roundTripsKeepKeyOrder()
{
    const json full = json::parse(kFullPatch);
    const AdminContentPatch patch = AdminContentPatch::fromJson(full);
    // This covers the precision of times too: createdAt has three fraction digits and reviewedAt
    // has six, and both must come back as they were.
    QCOMPARE(dumped(patch.toJson()), dumped(full));
    QCOMPARE(AdminContentPatch::fromJson(patch.toJson()), patch);
    // false is a value, not an absence.
    QCOMPARE(patch.operations.at(1).oldValue, std::optional<json>(false));

    // before and after take JSON of different shapes, here an object and a list, and are handed
    // back unchanged.
    const json preview = json::parse(R"({"patchId":"p","summary":"s","before":{"a":1},"after":[1],"diff":"-a +b"})");
    QCOMPARE(dumped(AdminPatchPreview::fromJson(preview).toJson()), dumped(preview));
    // A null before counts as absent, so its key is not written again, while the missing summary
    // is written as an empty string.
    const json nullPreview = AdminPatchPreview::fromJson(json::parse(R"({"patchId":"p","before":null})")).toJson();
    QCOMPARE(dumped(nullPreview), QStringLiteral(R"({"patchId":"p","summary":""})"));

    const json audit = json::parse(R"({"auditId":"a1","actorUserId":"u","timestamp":"2026-06-01T10:00:00.000Z",
"action":"patch.create","domain":"strongs","targetId":"G25","patchId":"p1","publishBatchId":"b","summary":"s"})");
    QCOMPARE(dumped(AdminAuditRecord::fromJson(audit).toJson()), dumped(audit));
}

void TestAdminContentPatch::minimalPatchWritesSevenKeys()
{
    // Missing keys fall into two groups. Some are written with a default, such as schemaVersion 1,
    // domain user_data and status draft; others, such as createdAt or adminNote, are left out.
    const json written = AdminContentPatch::fromJson(json::parse(R"({"patchId":"p-1"})")).toJson();
    QCOMPARE(dumped(written), QStringLiteral(R"({"schemaVersion":1,"patchId":"p-1","domain":"user_data",)"
                                             R"("targetKind":"","targetId":"","operations":[],"status":"draft"})"));
}

void TestAdminContentPatch::zonelessTimeReadsAsLocal()
{
    const auto patch = AdminContentPatch::fromJson(json::parse(R"({"createdAt":"2026-06-01T10:00:00"})"));
    // A failed QVERIFY returns from the test, so the optional is not dereferenced below when it is
    // empty.
    QVERIFY(patch.createdAt);
    // The expected time is built in the zone of the machine, so the test holds wherever it runs.
    // At two hours ahead of UTC, for example, 10:00 is stored as 08:00 UTC, and the written text
    // ends in Z although the input named no zone.
    const QDateTime local(QDate(2026, 6, 1), QTime(10, 0), Qt::LocalTime);
    QCOMPARE(patch.createdAt->millis(), local.toMSecsSinceEpoch());
    QVERIFY(QString::fromStdString(patch.toJson().at("createdAt").get<std::string>()).endsWith(QLatin1Char('Z')));
}

void TestAdminContentPatch::validateBasic_data()
{
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QStringList>("problems");
    // These three ids are valid, so the rows built with op() can only show problems of their
    // operations.
    const QString target = QStringLiteral(R"("patchId":"p","targetKind":"k","targetId":"t",)");
    // The argument is pasted between the brackets of the list, so it may hold several objects
    // separated by commas.
    const auto op = [&target](const char* operation) {
        return QStringLiteral("{") + target + QStringLiteral(R"("operations":[)") + QString::fromLatin1(operation) +
               QStringLiteral("]}");
    };
    // Ids made only of spaces count as missing, and a failed check does not stop the later ones:
    // five faults give five problems in this fixed order.
    QTest::newRow("schema 2, blank ids, no operations")
        << R"({"schemaVersion":2,"patchId":"  ","targetKind":"","targetId":" "})"
        << QStringList{"Unsupported admin patch schema version 2.", "Patch id is required.", "Target kind is required.",
                       "Target id is required.", "At least one operation is required."};
    QTest::newRow("set_field without anything")
        << op(R"({"kind":"set_field","fieldPath":"  "})")
        << QStringList{"set_field requires a field path.", "set_field requires a new value.",
                       "set_field requires an old value."};
    // Only the path is reported: the old value is there, and this kind needs no new one.
    QTest::newRow("delete_link without field path")
        << op(R"({"kind":"delete_link","oldValue":"x"})") << QStringList{"delete_link requires a field path."};
    QTest::newRow("add_link needs no field path") << op(R"({"kind":"add_link","newValue":"x"})") << QStringList{};
    // An explicit null reads like a missing key, in contrast to false and 0 in the next row.
    QTest::newRow("old value null is none")
        << op(R"({"kind":"soft_delete_record","oldValue":null})")
        << QStringList{"soft_delete_record requires an old value."};
    QTest::newRow("false and 0 are values")
        << op(R"({"kind":"soft_delete_record","oldValue":false},{"kind":"supersede_record","oldValue":0,"newValue":0})")
        << QStringList{};
    QTest::newRow("always valid kinds")
        << op(R"({"kind":"restore_record"},{"kind":"publish_resource"},{"kind":"rebuild_resource"})") << QStringList{};
    // The empty string is a new value too, so replace_text lacks only its old value.
    QTest::newRow("problems in operation order")
        << op(R"({"kind":"add_record"},{"kind":"replace_text","fieldPath":"f","newValue":""})")
        << QStringList{"add_record requires a new value.", "replace_text requires an old value."};
}

void TestAdminContentPatch::validateBasic()
{
    QFETCH(QString, patch);
    QFETCH(QStringList, problems);
    QCOMPARE(AdminContentPatch::fromJson(json::parse(patch.toStdString())).validateBasic(), problems);
}

void TestAdminContentPatch::lenientAndStrictReads()
{
    // Unknown ids and wrong containers fall back instead of failing: "Strongs" misses because of
    // its capital letter, "done" becomes draft, and an object in place of the operations list
    // gives no operations. The fraction 1.9 is truncated to 1, and the number 1 in the id list
    // turns into text.
    const auto odd = AdminContentPatch::fromJson(json::parse(
        R"({"patchId":"p","domain":"Strongs","status":"done","operations":{"kind":"add_link"},"schemaVersion":1.9,
"generatedResourceIds":[1,"a"],"validationMessages":"none"})"));
    QCOMPARE(odd.domain, AdminContentDomain::userData);   // ids match exactly
    QCOMPARE(odd.status, AdminPatchStatus::draft);
    QVERIFY(odd.operations.empty());
    QCOMPARE(odd.schemaVersion, int64_t(1));
    QCOMPARE(odd.generatedResourceIds, QStringList({"1", "a"}));
    QVERIFY(odd.validationMessages.empty());
    QCOMPARE(AdminPatchOperation::fromJson(json::parse(R"({"kind":"rename"})")).kind, AdminPatchOperationKind::setField);
    QCOMPARE(AdminPatchValidationMessage::fromJson(json::object()).severity, AdminValidationSeverity::error);

    const auto audit = AdminAuditRecord::fromJson(json::parse(R"({"auditId":"a","domain":"lexicon"})"));
    // A missing timestamp becomes the default UtcTime, which is written as the start of 1970
    // rather than left out.
    QCOMPARE(audit.timestamp, UtcTime());
    QCOMPARE(audit.domain, AdminContentDomain::userData);
    QCOMPARE(audit.toJson().at("timestamp").get<std::string>(), std::string("1970-01-01T00:00:00.000Z"));

    // Here the reader is strict. A number as patchId and text as schemaVersion throw, although a
    // fraction was accepted above, and an object as messages throws while one as operations did
    // not.
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminContentPatch::fromJson(json::parse(R"({"patchId":7})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminContentPatch::fromJson(json::parse(R"({"schemaVersion":"1"})")));
    QVERIFY_THROWS_EXCEPTION(RecordError, AdminPatchValidationResult::fromJson(json::parse(R"({"messages":{}})")));
    // The entry 1 is no object and is skipped, which leaves one message of two.
    QCOMPARE(AdminPatchValidationResult::fromJson(json::parse(R"({"messages":[1,{"message":"m"}]})")).messages.size(),
             size_t(1));
}

void TestAdminContentPatch::requests_data()
{
    using Call = std::function<QCoro::Task<>(RemoteAdminContentPatchRepository&)>;
    // requests() spells this type out because the alias is local to this function. Both must name
    // the same type for QFETCH to work.
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("answer");
    AdminContentPatch patch;
    patch.patchId = QStringLiteral("p1");
    // The patch is captured by value because the row is run after this function has returned.
    QTest::newRow("create") << Call([patch](auto& r) { return dropResult(r.createPatch(patch)); }) << "POST"
                            << "/admin/content-patches" << dumped(patch.toJson()) << QByteArray(R"({"patchId":"p1"})");
    // The slash inside the id has to become %2F, otherwise it would split the id into two path
    // segments.
    QTest::newRow("preview, id encoded")
        << Call([](auto& r) { return dropResult(r.previewPatch(QStringLiteral("p 1/a"))); }) << "POST"
        << "/admin/content-patches/p%201%2Fa/preview" << "" << QByteArray(R"({"patchId":"p","summary":"s"})");
    QTest::newRow("validate") << Call([](auto& r) { return dropResult(r.validatePatch(QStringLiteral("p1"))); })
                              << "POST" << "/admin/content-patches/p1/validate" << "" << QByteArray(R"({"messages":[]})");
    // Without a domain and with a blank query both parameters are left out, and the limit 0 is
    // raised to 1.
    QTest::newRow("audit, all domains, blank query, limit 0")
        << Call([](auto& r) { return dropResult(r.listAuditRecords(std::nullopt, 0, QStringLiteral("  "))); }) << "GET"
        << "/admin/content-patches/audit?limit=1" << "" << QByteArray("[]");
    // The query is trimmed to "gen" and the limit 500 is lowered to 200.
    QTest::newRow("audit, domain, query, limit 500")
        << Call([](auto& r) {
               return dropResult(r.listAuditRecords(AdminContentDomain::bibleWord, 500, QStringLiteral(" gen ")));
           })
        << "GET" << "/admin/content-patches/audit?domain=bible_word&q=gen&limit=200" << "" << QByteArray("[]");
}

void TestAdminContentPatch::requests()
{
    QFETCH(std::function<QCoro::Task<>(RemoteAdminContentPatchRepository&)>, call);
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QByteArray, answer);
    FakeHttpServer server;
    // The answer is registered under the path without its query and with the escapes decoded, so
    // p%201%2Fa becomes "p 1/a". The raw target is compared further down.
    const QString path = QStringLiteral("/api/v1") + QUrl::fromPercentEncoding(target.section(QLatin1Char('?'), 0, 0).toUtf8());
    server.respond(method, path, 200, answer);
    RemoteAdminContentPatchRepository repository(ZYVApiConfig::forBaseUrl(server.baseUrl()), kPatchTestTimeout);
    runTask(call(repository));
    // This check comes before front(), as a failed QCOMPARE returns and so avoids reading from an
    // empty list.
    QCOMPARE(server.requestCount(), 1);
    const auto sent = server.requests().front();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.target, QStringLiteral("/api/v1") + target);
    QCOMPARE(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer admin-token"));
    QCOMPARE(QString::fromUtf8(sent.body), body);
}

void TestAdminContentPatch::failures()
{
    FakeHttpServer server;
    RemoteAdminContentPatchRepository repository(ZYVApiConfig::forBaseUrl(server.baseUrl()), kPatchTestTimeout);
    const QString create = QStringLiteral("/api/v1/admin/content-patches");
    const auto createOnce = [&repository] { return repository.createPatch(AdminContentPatch{}); };

    // From a list of details only the first entry becomes the message, as compact JSON; "second"
    // does not appear.
    server.respond(QStringLiteral("POST"), create, 422,
                   R"({"detail":[{"loc":["body","patchId"],"msg":"field required"},{"msg":"second"}]})");
    QCOMPARE(patchFailure(createOnce()), QStringLiteral(R"({"loc":["body","patchId"],"msg":"field required"})"));
    server.respond(QStringLiteral("POST"), create, 409, R"({"detail":"  Patch exists.  "})");
    QCOMPARE(patchFailure(createOnce()), QStringLiteral("Patch exists."));
    // A detail of spaces is empty after trimming, so the message falls back to the status code,
    // just as it does for the HTML body below.
    server.respond(QStringLiteral("POST"), create, 500, R"({"detail":"   "})");
    QCOMPARE(patchFailure(createOnce()), QStringLiteral("Admin content patch request failed with status 500."));
    server.respond(QStringLiteral("POST"), create, 502, "<html>bad gateway</html>", QStringLiteral("text/html"));
    QCOMPARE(patchFailure(createOnce()), QStringLiteral("Admin content patch request failed with status 502."));
    // A success that is no JSON is a failure of the request.
    server.respond(QStringLiteral("POST"), create, 200, "");
    QVERIFY(patchFailure(createOnce()).startsWith(QStringLiteral("Admin content patch request failed: ")));

    // Answers of the wrong shape fail with their own type error, unwrapped.
    server.respond(QStringLiteral("POST"), create, 200, "[]");
    // patchFailure() would reduce this to "<other error>", so the macro is used to check the exact
    // type. createPatch() wants an object and gets a list; the audit call below wants a list and
    // gets an object.
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(createOnce()));
    server.respond(QStringLiteral("GET"), create + QStringLiteral("/audit"), 200, R"({"records":[]})");
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError,
                             runTask(repository.listAuditRecords(std::nullopt, 100, QString())));
    // The list itself is right here, so the error comes from reading the record, whose auditId is
    // a number.
    server.respond(QStringLiteral("GET"), create + QStringLiteral("/audit"), 200, R"([{"auditId":5}])");
    QVERIFY_THROWS_EXCEPTION(RecordError, runTask(repository.listAuditRecords(std::nullopt, 100, QString())));

    // The temporary repository lives until the end of this full expression, and patchFailure()
    // finishes the task within it. Keeping the task and running it in a later statement would
    // outlive the repository.
    const QString refused =
        patchFailure(RemoteAdminContentPatchRepository(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl()),
                                                       kPatchTestTimeout)
                         .validatePatch(QStringLiteral("p")));
    QCOMPARE(refused, QStringLiteral("Admin content patch request failed: No Internet Access."));
}

void TestAdminContentPatch::signedOutSendsNothing()
{
    setToken(std::nullopt);
    FakeHttpServer server;
    RemoteAdminContentPatchRepository repository(ZYVApiConfig::forBaseUrl(server.baseUrl()), kPatchTestTimeout);
    QCOMPARE(patchFailure(repository.createPatch(AdminContentPatch{})), QStringLiteral("Sign in as an admin first."));
    QCOMPARE(patchFailure(repository.listAuditRecords(std::nullopt, 100, QString())),
             QStringLiteral("Sign in as an admin first."));
    // Zero requests show that the missing token is noticed before anything goes out, for the POST
    // and the GET alike.
    QCOMPARE(server.requestCount(), 0);
}

ZYV_TEST_MAIN(TestAdminContentPatch)
#include "tst_admin_content_patch.moc"
