/*
 * Runs the admin account, dashboard and operations services against a fake HTTP server and checks
 * both ends of a call: the request that goes out and the error text that comes back. Before each
 * test a fresh in-memory credential store is installed with a known token in it. AdminServices
 * then builds the three services on one base URL, runTask drives their coroutines to the end, and
 * the recorded requests or the caught exception are compared with literals. The credential store
 * is shared by the whole process, so a test that changes the token changes it for every service
 * built there.
 */
#include "core/admin/admin_account_service.h"
#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "core/auth/access_token_store.h"
#include "platform/credentials/credential_store.h"
#include "platform/records/record_error.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>
#include <QtCore/qfloat16.h>

#include <functional>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

const QString kAdminToken = QStringLiteral("admin-token-7d1e");
constexpr std::chrono::milliseconds kAdminTestTimeout{2000};

// Serves as the answer to the create, update and password cases. The value read from it is
// dropped, so it only has to be readable for the service.
const char* const kSummaryJson = R"({"userId":"u1","username":"ann","gameScoreCount":2})";

// Writes the token under the key of AccessTokenStore in the shared store, or removes that entry
// when given nullopt. An empty string is not the same as nullopt here: it is written as an entry.
// Both branches wait in runTask, so the change is done before the next service call starts.
void setAdminToken(const std::optional<QString>& token)
{
    auto& store = CredentialStore::shared();
    const QString key = QString::fromLatin1(AccessTokenStore::kKey);
    if (token)
        runTask(store.write(key, *token));
    else
        runTask(store.remove(key));
}

// Puts the three services on one base URL, so a single fake server sees the requests of them all
// and one request count covers them. A test must create the server first, since its address is
// needed here.
struct AdminServices {
    explicit AdminServices(const QString& baseUrl)
        : accounts(ZYVApiConfig::forBaseUrl(baseUrl), kAdminTestTimeout),
          dashboard(ZYVApiConfig::forBaseUrl(baseUrl), kAdminTestTimeout),
          operations(ZYVApiConfig::forBaseUrl(baseUrl), kAdminTestTimeout)
    {
    }
    RemoteAdminAccountService accounts;
    RemoteAdminDashboardService dashboard;
    RemoteAdminOperationsService operations;
};

// Awaits a task and discards its value, which gives calls with different result types the one
// signature that AdminOperationCase::call can hold. Exceptions still pass through to the awaiting
// side. The task is taken by value so that it lives in this coroutine's frame; a reference to the
// caller's temporary could dangle after a suspension.
template <typename T>
QCoro::Task<> adminDrop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// One row of the request table: the call to make, the request it must produce and the answer to
// give. Rows are filled by position, so the order of the fields matters, and status comes last so
// that rows answered with 200 can leave it out. The char pointers refer to string literals and
// need no owner.
struct AdminOperationCase {
    const char* name;
    std::function<QCoro::Task<>(AdminServices&)> call;
    const char* method;
    const char* target;   // as sent, under the API base
    const char* body;     // "" for none
    const char* answer;
    int status = 200;
};

std::vector<AdminOperationCase> adminOperationCases()
{
    using S = AdminServices&;
    // The lambdas capture this by value because they are called after the function has returned
    // and the local is gone.
    const QString u1 = QStringLiteral("u1");
    // The account list rows fix how the query is cleaned: two blanks drop the q parameter
    // altogether, leaving only limit=20, while " ann " is trimmed and sent as q=ann ahead of the
    // limit.
    return {
        {"accounts blank query", [](S s) { return adminDrop(s.accounts.accounts(20, QStringLiteral("  "))); }, "GET",
         "/admin/accounts?limit=20", "", R"({"accounts":[]})"},
        {"accounts query", [](S s) { return adminDrop(s.accounts.accounts(100, QStringLiteral(" ann "))); }, "GET",
         "/admin/accounts?q=ann&limit=100", "", R"({"accounts":[]})"},
        // A blank inside the query goes as "+", a plus sign itself as %2B.
        {"accounts query with a blank", [](S s) { return adminDrop(s.accounts.accounts(100, QStringLiteral("ann b+c"))); },
         "GET", "/admin/accounts?q=ann+b%2Bc&limit=100", "", R"({"accounts":[]})"},
        {"create",
         [](S s) {
             // Name and password are both trimmed before sending, and a display name of blanks
             // falls back to the trimmed user name: three spaces become "ann_1" in the expected
             // body. Resetting a password differs, as its row below expects " abcdef " with the
             // spaces kept.
             return adminDrop(s.accounts.createAccount({QStringLiteral(" ann_1 "), QStringLiteral(" secret "),
                                                        QStringLiteral("   "), AdminCreatedAccountStatus::restricted}));
         },
         "POST", "/admin/accounts",
         R"({"username":"ann_1","password":"secret","displayName":"ann_1","subscriptionStatus":"restricted"})",
         kSummaryJson},
        {"update without user name",
         [u1](S s) {
             // A nullopt user name leaves the key out of the body, whereas the empty phone is
             // still sent as "". Absent and empty are therefore two different requests.
             return adminDrop(s.accounts.updateAccount({u1, std::nullopt, QStringLiteral("Ann"), QStringLiteral("a@b.co"),
                                                        QString(), true, AdminCreatedAccountStatus::admin}));
         },
         "PATCH", "/admin/accounts/u1",
         R"({"displayName":"Ann","email":"a@b.co","phone":"","isAdmin":true,"subscriptionStatus":"admin"})", kSummaryJson},
        {"update with user name",
         [u1](S s) {
             // With a user name present the key appears in the body. The empty email and the false
             // admin flag are sent too, not skipped as defaults.
             return adminDrop(s.accounts.updateAccount({u1, QStringLiteral("ann2"), QStringLiteral("Ann"), QString(),
                                                        QString(), false, AdminCreatedAccountStatus::free}));
         },
         "PATCH", "/admin/accounts/u1",
         R"({"username":"ann2","displayName":"Ann","email":"","phone":"","isAdmin":false,"subscriptionStatus":"free"})",
         kSummaryJson},
        {"delete", [u1](S s) { return s.accounts.deleteAccount(u1); }, "DELETE", "/admin/accounts/u1", "", R"({})"},
        {"delete empty 204", [u1](S s) { return s.accounts.deleteAccount(u1); }, "DELETE", "/admin/accounts/u1", "",
         "", 204},
        {"reset password as given",
         [u1](S s) { return adminDrop(s.accounts.resetPassword(QStringLiteral(" abcdef "), u1)); }, "POST",
         "/admin/accounts/u1/password", R"({"password":" abcdef "})", kSummaryJson},
        {"support", [u1](S s) { return adminDrop(s.accounts.supportDetail(u1)); }, "GET", "/admin/accounts/u1/support",
         "", R"({})"},
        {"repair preview", [u1](S s) { return adminDrop(s.accounts.previewUserDataRepair(u1)); }, "GET",
         "/admin/accounts/u1/support/user-data-repair-preview", "", R"({})"},
        {"repair", [u1](S s) { return adminDrop(s.accounts.applyUserDataRepair(u1)); }, "POST",
         "/admin/accounts/u1/support/user-data-repair", "", R"({"applied":true})"},
        {"export", [u1](S s) { return adminDrop(s.accounts.exportUserData(u1)); }, "GET",
         "/admin/accounts/u1/support/user-data-export", "", R"({"document":{}})"},
        {"dashboard", [](S s) { return adminDrop(s.dashboard.summary()); }, "GET", "/admin/dashboard", "",
         R"({"counts":[]})"},
        {"operations status", [](S s) { return adminDrop(s.operations.status()); }, "GET", "/admin/operations/status",
         "", R"({"resources":{}})"},
        {"operation run", [](S s) { return adminDrop(s.operations.operationRun(QStringLiteral("run-1"))); }, "GET",
         "/admin/operations/runs/run-1", "", R"({"runId":"run-1"})"},
    };
}

// Builds the path a route is registered under by cutting the target at the first question mark:
// "/admin/accounts?limit=20" gives "/api/v1/admin/accounts". The query is not lost to the test, as
// the full target is compared on the recorded request.
QString adminSentPath(const char* target)
{
    return QStringLiteral("/api/v1") + QString::fromLatin1(target).section(QLatin1Char('?'), 0, 0);
}

// Runs a call that must fail and returns the message of the expected exception type. Error is
// named by the caller and T is deduced from the task. An exception of another type is not caught
// here and escapes from the test, so each use checks the type as well as the text.
template <typename Error, typename T>
QString adminFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Error& e) {
        return e.message();
    }
    // Reached only when the call succeeded. It stands after the try block, so the handler above
    // cannot take it for the service's own error, whatever type Error is.
    throw std::runtime_error("the call did not fail with the service's error");
}

} // namespace

class TestAdminServices : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name before each test function, and again before each data
    // row.
    void init();
    void operationsSendWhatTheServerExpects();
    void checksBeforeSending_data();
    void checksBeforeSending();
    void signedOutSendsNothing();
    void accountErrors_data();
    void accountErrors();
    void dashboardAndOperationsErrors();
    void answersOfTheWrongShape();
    void noConnectionAndNoServer();
    void idsAreOneSegment();
};

void TestAdminServices::init()
{
    // The new store has to be installed before the token is written, because setAdminToken looks
    // up the shared store; the other way round the token would land in the store being replaced.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    setAdminToken(kAdminToken);
}

void TestAdminServices::operationsSendWhatTheServerExpects()
{
    for (const auto& c : adminOperationCases()) {
        // A new server for each case starts the request count at zero and keeps the routes of
        // earlier cases out.
        FakeHttpServer server;
        server.respond(QString::fromLatin1(c.method), adminSentPath(c.target), c.status, QByteArray(c.answer));
        AdminServices services(server.baseUrl());
        try {
            runTask(c.call(services));
        } catch (const std::exception& e) {
            // Names the case, since all of them run in one test function without data rows. A
            // failed check returns from the function, so the cases after it do not run.
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.name), errorText(e))));
        }
        QCOMPARE(server.requestCount(), 1);
        const auto sent = server.requests().front();
        QCOMPARE(sent.method, QString::fromLatin1(c.method));
        QCOMPARE(sent.target, QStringLiteral("/api/v1") + QString::fromLatin1(c.target));
        QCOMPARE(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer ") + kAdminToken);
        QCOMPARE(sent.header(QStringLiteral("accept")), QStringLiteral("application/json"));
        QCOMPARE(sent.headerCount(QStringLiteral("authorization")), 1);
        // Calls without a body must not announce a content type either. This covers the repair
        // call too, which is a POST with nothing in it.
        if (QByteArray(c.body).isEmpty()) {
            QVERIFY2(sent.body.isEmpty(), c.name);
            QCOMPARE(sent.headerCount(QStringLiteral("content-type")), 0);
        } else {
            // Both sides are parsed first, so spacing in the body makes no difference.
            QCOMPARE(json::parse(sent.body.toStdString()), json::parse(c.body));
            QCOMPARE(sent.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        }
    }
}

void TestAdminServices::checksBeforeSending_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString badName =
        QStringLiteral("Username must start with a letter and contain 3-32 letters, numbers, or underscores.");
    const QString shortPassword = QStringLiteral("Password must be at least 6 characters.");
    // The length is taken after trimming: " ab " has four characters but counts as two, one below
    // the minimum. The row of 33 letters is one above the maximum.
    QTest::newRow("two letters padded") << " ab " << "secret" << badName;
    QTest::newRow("starts with a digit") << "1abc" << "secret" << badName;
    QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << "secret" << badName;
    // Both values are wrong here, and the message shows which check runs first.
    QTest::newRow("name checked before password") << "ab" << "x" << badName;
    // Nine characters as typed, five once trimmed, so padding does not help a short password over
    // the limit of six.
    QTest::newRow("five characters padded") << "ann" << "  abcde  " << shortPassword;
}

void TestAdminServices::checksBeforeSending()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, message);
    setAdminToken(std::nullopt);   // the checks come before the token is read
    FakeHttpServer server;
    AdminServices services(server.baseUrl());
    QCOMPARE(adminFailure<AdminAccountException>(
                 services.accounts.createAccount({username, password, QString(), AdminCreatedAccountStatus::free})),
             message);
    QCOMPARE(server.requestCount(), 0);
    // The reset sends the password untrimmed but still measures it trimmed: " abcde " is seven
    // characters long and is refused as five.
    QCOMPARE(adminFailure<AdminAccountException>(services.accounts.resetPassword(QStringLiteral(" abcde "),
                                                                                QStringLiteral("u1"))),
             QStringLiteral("Password must be at least 6 characters."));
    QCOMPARE(server.requestCount(), 0);
}

void TestAdminServices::signedOutSendsNothing()
{
    FakeHttpServer server;
    AdminServices services(server.baseUrl());
    const QString signIn = QStringLiteral("Sign in as an admin first.");
    // Signed out comes in two forms, no stored entry and an entry holding an empty string. Both
    // must give the same message and stop before any request.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        setAdminToken(token);
        QCOMPARE(adminFailure<AdminAccountException>(services.accounts.accounts(100, QString())), signIn);
        QCOMPARE(adminFailure<AdminAccountException>(services.accounts.deleteAccount(QStringLiteral("u1"))), signIn);
        QCOMPARE(adminFailure<AdminDashboardException>(services.dashboard.summary()), signIn);
        QCOMPARE(adminFailure<AdminOperationsException>(services.operations.status()), signIn);
    }
    QCOMPARE(server.requestCount(), 0);
}

// Only a detail that is a string with something in it reaches the user, and it is trimmed and
// shown without a prefix. A list, a blank string or a body that is not JSON falls back to a
// sentence with the status number.
void TestAdminServices::accountErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("padded detail") << 403 << QByteArray(R"({"detail":"  Admins only.  "})") << "Admins only.";
    QTest::newRow("list detail") << 403 << QByteArray(R"({"detail":[{"msg":"x"}]})")
                                 << "Account request failed with status 403.";
    QTest::newRow("blank detail") << 409 << QByteArray(R"({"detail":"  "})") << "Account request failed with status 409.";
    QTest::newRow("html") << 500 << QByteArray("<html>oops</html>") << "Account request failed with status 500.";
}

void TestAdminServices::accountErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts"), status, body);
    // The deletion has no result to read, yet must report failures with the same texts as the list
    // call.
    server.respond(QStringLiteral("DELETE"), QStringLiteral("/api/v1/admin/accounts/u1"), status, body);
    AdminServices services(server.baseUrl());
    QCOMPARE(adminFailure<AdminAccountException>(services.accounts.accounts(100, QString())), message);
    QCOMPARE(adminFailure<AdminAccountException>(services.accounts.deleteAccount(QStringLiteral("u1"))), message);
}

void TestAdminServices::dashboardAndOperationsErrors()
{
    FakeHttpServer server;
    // The dashboard message carries the status alone; the detail in this answer is left out.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard"), 404,
                   R"({"detail":"No dashboard here."})");
    // Operations errors add what the server said after the status: plain text as it came, a detail
    // object as compact JSON. With an empty body the message ends in the space that would have
    // come before it.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/status"), 500, "upstream down",
                   QStringLiteral("text/plain"));
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/runs/r1"), 502,
                   R"({"detail":{"code":7}})");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/runs/r2"), 503, "");
    AdminServices services(server.baseUrl());
    QCOMPARE(adminFailure<AdminDashboardException>(services.dashboard.summary()),
             QStringLiteral("Admin dashboard unavailable: HTTP 404"));
    QCOMPARE(adminFailure<AdminOperationsException>(services.operations.status()),
             QStringLiteral("Admin operations unavailable: HTTP 500 upstream down"));
    QCOMPARE(adminFailure<AdminOperationsException>(services.operations.operationRun(QStringLiteral("r1"))),
             QStringLiteral("Admin operations unavailable: HTTP 502 {\"code\":7}"));
    QCOMPARE(adminFailure<AdminOperationsException>(services.operations.operationRun(QStringLiteral("r2"))),
             QStringLiteral("Admin operations unavailable: HTTP 503 "));
}

// Each answer has status 200 but a shape its reader cannot use, such as an array in place of an
// object or a number in place of a list. Which exception type comes out depends on the service and
// on the stage that fails.
void TestAdminServices::answersOfTheWrongShape()
{
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts"), 200, "[1]");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts/u1/support"), 200, R"({"sync":[]})");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/dashboard"), 200, R"({"counts":{}})");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/status"), 200, "[]");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/operations/runs/r1"), 200, R"({"messages":3})");
    AdminServices services(server.baseUrl());
    QVERIFY(adminFailure<AdminAccountException>(services.accounts.accounts(100, QString()))
                .startsWith(QStringLiteral("Account request failed: Expected a JSON object response.")));
    // Readers run after the request: their error reaches the caller unwrapped.
    QVERIFY_THROWS_EXCEPTION(RecordError, runTask(services.accounts.supportDetail(QStringLiteral("u1"))));
    // Unlike the support detail, the dashboard turns a bad field into its own exception. Only the
    // prefix is compared, which leaves the wording of the cause free.
    QVERIFY(adminFailure<AdminDashboardException>(services.dashboard.summary())
                .startsWith(QStringLiteral("Admin dashboard unavailable: ")));
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(services.operations.status()));
    QVERIFY_THROWS_EXCEPTION(RecordError, runTask(services.operations.operationRun(QStringLiteral("r1"))));
}

void TestAdminServices::noConnectionAndNoServer()
{
    // The token from init is still in place, so these calls get past the sign-in check and fail on
    // the connection.
    AdminServices refused(FakeHttpServer::refusedBaseUrl());
    QCOMPARE(adminFailure<AdminDashboardException>(refused.dashboard.summary()),
             QStringLiteral("Admin dashboard unavailable: No Internet Access."));
    QCOMPARE(adminFailure<AdminAccountException>(refused.accounts.accounts(100, QString())),
             QStringLiteral("Account request failed: No Internet Access."));
    QCOMPARE(adminFailure<AdminOperationsException>(refused.operations.status()),
             QStringLiteral("Admin operations unavailable: No Internet Access."));

    RemoteAdminAccountService accounts{ZYVApiConfig::forBaseUrl(QString())};
    QCOMPARE(adminFailure<AdminAccountException>(accounts.accounts(100, QString())),
             QStringLiteral("Account request failed: No server is configured for this build."));
    RemoteAdminDashboardService dashboard{ZYVApiConfig::forBaseUrl(QString())};
    QCOMPARE(adminFailure<AdminDashboardException>(dashboard.summary()),
             QStringLiteral("Admin dashboard unavailable: No server is configured for this build."));
}

void TestAdminServices::idsAreOneSegment()
{
    FakeHttpServer server;
    // The route is registered with the decoded path, while the check below looks at the raw
    // target. There the slash is %2F and the blank %20, not the "+" used in a query, so the id
    // stays one segment.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/accounts/a/b c/support"), 200, "{}");
    AdminServices services(server.baseUrl());
    runTask(services.accounts.supportDetail(QStringLiteral("a/b c")));
    QCOMPARE(server.lastRequest().target, QStringLiteral("/api/v1/admin/accounts/a%2Fb%20c/support"));
    // An empty id or a dot segment would change which path is addressed, for instance by going up
    // a level, so these are refused under each service's own prefix.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        QCOMPARE(adminFailure<AdminAccountException>(services.accounts.deleteAccount(id)),
                 QStringLiteral("Account request failed: invalid id."));
        QCOMPARE(adminFailure<AdminOperationsException>(services.operations.operationRun(id)),
                 QStringLiteral("Admin operations unavailable: invalid id."));
    }
    // The one request is the support call above; the refused ids added none.
    QCOMPARE(server.requestCount(), 1);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code is included
// after it; without that the meta-object functions would be missing at link time.
ZYV_TEST_MAIN(TestAdminServices)
#include "tst_admin_services.moc"
