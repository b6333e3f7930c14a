/*
 * Runs RemoteAccountService against a scripted HTTP server and checks what it refuses to send, the
 * exact requests it does send, and what each answer does to the stored token and the cached
 * profile. A Device stands for one installation with its own storage. A test scripts the routes
 * with respond(), prepares token and cache, calls the service and then inspects the server and the
 * device. Calls with different result types are wrapped as Call, so that one table can hold them
 * all.
 */
#include "core/auth/access_token_store.h"
#include "core/auth/remote_account_service.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/error_text.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <functional>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

// The one clock reading given to the service and the status store and used for cached rows, so
// stored times can be compared exactly.
constexpr const char* kNow = "2024-06-01T12:00:00.000Z";
// Distinctive text, so that a search through files and log lines finds it only where the token
// itself was written.
const QByteArray kToken = "secret-token-7f3a9c";

// The message handler is a plain function and cannot carry state, so the lines live in a static
// list. It outlasts a single test and has to be cleared before use.
QStringList& capturedLog()
{
    static QStringList lines;
    return lines;
}

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) { capturedLog() << message; }

// One device: its own database, preferences, credential store and a service over `base`.
struct Device {
    // Builds the parts in the order they need each other. The service shares the cache and the
    // status store but gets plain pointers to the token store and the preferences, which must
    // therefore outlive it.
    explicit Device(const QString& base, ZYVApiEnvironment environment = ZYVApiEnvironment::local)
    {
        prefs = std::make_unique<Preferences>(home.file(QStringLiteral("prefs.json")));
        db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        cache = std::make_shared<SqliteCachedAccountProfileRepository>(*db);
        tokens = std::make_unique<AccessTokenStore>(&credentials);
        status = std::make_shared<PreferencesSyncStatusStore>(prefs.get(),
                                                              [] { return *UtcTime::parse(QString::fromLatin1(kNow)); });
        // An empty base gives a configuration without a server address, which the tests for a
        // build without a server use.
        RemoteAccountService::Dependencies d{base.isEmpty() ? ZYVApiConfig(environment, QString())
                                                            : ZYVApiConfig::forBaseUrl(base, environment),
                                             cache, status, tokens.get(), prefs.get(),
                                             [] { return *UtcTime::parse(QString::fromLatin1(kNow)); }};
        // Moving the dependencies leaves no extra reference to the cache behind. The use counts in
        // closedServiceLetsGoOfTheCache rely on that.
        service = std::make_unique<RemoteAccountService>(std::move(d));
    }
    // Reads the credential store directly under the key of the token store, so a check sees what
    // was really kept.
    std::optional<QString> token() { return runTask(credentials.read(QString::fromLatin1(AccessTokenStore::kKey))); }
    void storeToken(const QString& t) { runTask(tokens->write(t)); }
    // Writes a signed-in row straight into the cache, as if an earlier run had saved it. The
    // service does not take part, so it has confirmed nothing about this user.
    void cacheProfile(const QString& userId, const QString& displayName, bool isAdmin = false)
    {
        CachedAccountProfile c;
        c.status = AccountStatus::signedIn;
        c.userId = userId;
        c.displayName = displayName;
        c.isAdmin = isAdmin;
        c.updatedAt = *UtcTime::parse(QString::fromLatin1(kNow));
        cache->saveCachedAccountProfile(c);
    }

    // Destruction runs from the bottom up: the service goes first, then the stores it uses, then
    // the database and last the folder with its files.
    test::TestHome home;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<UserDatabase> db;
    std::shared_ptr<SqliteCachedAccountProfileRepository> cache;
    // Keeps the tests away from the credential store of the system.
    InMemoryCredentialStore credentials;
    std::unique_ptr<AccessTokenStore> tokens;
    std::shared_ptr<PreferencesSyncStatusStore> status;
    std::unique_ptr<RemoteAccountService> service;
};

using Call = std::function<QCoro::Task<>(RemoteAccountService&)>;

// Turns a call with any result into one without a result. Tests that use it look at the error or
// at the request, not at the value returned.
template <typename T>
Call call(std::function<QCoro::Task<T>(RemoteAccountService&)> fn)
{
    // The lambda is a coroutine, and its captured `fn` lives in the Call, not in the running task.
    // The Call must stay alive until the task is done, which messageOf ensures by waiting for it.
    return [fn](RemoteAccountService& s) -> QCoro::Task<> { co_await fn(s); };
}

// Gives the text of the error that the call ended with, or an empty string when it succeeded.
QString messageOf(Device& device, const Call& fn)
{
    return test::errorOf([&] { runTask(fn(*device.service)); });
}

// A sign-in answer with the token. Without a profile the service has to ask "/me" for it, which
// loadProfileFallsBack uses.
QByteArray signInAnswer(const char* profile = nullptr)
{
    QByteArray body = "{\"accessToken\":\"" + kToken + "\"";
    if (profile)
        body += QByteArray(",\"profile\":") + profile;
    return body + "}";
}

const char* kProfile = R"({"subscriptionStatus":"free","userId":"u-1","username":"ruth","displayName":"Ruth"})";

} // namespace

// Needed so that a data column can hold a function.
Q_DECLARE_METATYPE(Call)

class TestRemoteAccountService : public QObject {
    Q_OBJECT

private slots:
    void checksSendNothing_data();
    void checksSendNothing();
    void bodies_data();
    void bodies();
    void profileFromJson_data();
    void profileFromJson();
    void errorStatuses_data();
    void errorStatuses();
    void refusedPortIsNoInternetAccess();
    void noServerSendsNothing();
    void secretsStayOffPlainHttp_data();
    void secretsStayOffPlainHttp();
    void loadProfileFallsBack();
    void cachedAdminRoleNeedsTheServer();
    void unusableAnswersAreNotKept_data();
    void unusableAnswersAreNotKept();
    void closedServiceLetsGoOfTheCache();
    void signInWithoutTokenChangesNothing();
    void saveProfileMerges();
    void codes_data();
    void codes();
    void debugCodesOnlyLocally();
    void tokenStaysOutOfFilesAndLog();
};

// The inputs here must fail before anything is sent. Where a row breaks two rules, its message
// also shows which check comes first.
void TestRemoteAccountService::checksSendNothing_data()
{
    QTest::addColumn<Call>("fn");
    QTest::addColumn<QString>("message");
    using S = RemoteAccountService;
    using P = UserAccessProfile;
    // The inner lambda copies its arguments, because it runs long after this function has
    // returned.
    const auto signIn = [](QString u, QString p) {
        return call<P>([=](S& s) { return s.signIn(u, p); });
    };
    // Both the name and the password are unusable; the name is reported.
    QTest::newRow("short name before empty password")
        << signIn("ab", "") << "Enter a username or display name before signing in.";
    QTest::newRow("empty password") << signIn("abc", "") << "Password must be at least 6 characters.";
    // Passwords are trimmed before they are measured: nine characters here, but five that count.
    QTest::newRow("five after trimming") << signIn("abc", "  12345  ") << "Password must be at least 6 characters.";
    QTest::newRow("magic link email") << call<AccountMagicLinkChallenge>([](S& s) { return s.requestMagicLink("a@b"); })
                                      << "Enter a valid email address.";
    QTest::newRow("confirm email") << call<P>([](S& s) { return s.confirmMagicLink("AB12", "a b@c.d"); })
                                   << "Enter a valid email address.";
    // Dashes and spaces are taken out of a code first, so nothing is left of this one.
    QTest::newRow("only dashes and spaces")
        << call<P>([](S& s) { return s.confirmMagicLink(" - - ", "a@b.cd"); }) << "Sign-in code is required.";
    const char* badUsername = "Username must start with a letter and contain 3-32 letters, numbers, or underscores.";
    const auto create = [](QString username, QString password = "secret") {
        return call<P>([=](S& s) { return s.createAccount("", "", password, username); });
    };
    QTest::newRow("username digit first") << create("1abc") << badUsername;
    QTest::newRow("username two letters") << create("ab") << badUsername;
    // One letter and 32 more make 33, one too many. The 32-letter name in bodies_data is accepted.
    QTest::newRow("username 33") << create("a" + QString(32, 'b')) << badUsername;
    QTest::newRow("create short password") << create("abc", "12345") << "Password must be at least 6 characters.";
    // Three characters are needed after trimming, and " ab " has two.
    QTest::newRow("recovery identifier 2")
        << call<AccountRecoveryChallenge>([](S& s) { return s.requestPasswordRecovery(" ab "); })
        << "Enter the username or email for the account.";
    QTest::newRow("recovery code") << call<P>([](S& s) { return s.confirmPasswordRecovery("", "abc", "secret"); })
                                   << "Recovery code is required.";
    QTest::newRow("recovery password") << call<P>([](S& s) { return s.confirmPasswordRecovery("X", "abc", "12345"); })
                                       << "Password must be at least 6 characters.";
    QTest::newRow("current password")
        << call<P>([](S& s) { return s.changePasswordWithCurrentPassword("", "secret"); })
        << "Current password is required.";
    // Both passwords are fine, so the missing token is what remains. The row before has no token
    // either and still reports the password: input is checked first.
    QTest::newRow("change without token")
        << call<P>([](S& s) { return s.changePasswordWithCurrentPassword("secret", "secret2"); })
        << "Sign in before changing your password.";
    QTest::newRow("change code") << call<P>([](S& s) { return s.changePasswordWithCode("-", "secret"); })
                                 << "Password-change code is required.";
    QTest::newRow("change code email")
        << call<AccountRecoveryChallenge>([](S& s) { return s.requestPasswordChangeCode("nope"); })
        << "Enter a valid account email address.";
    // The address is valid here, unlike in the row before, so the check for a token is reached.
    QTest::newRow("change code without token")
        << call<AccountRecoveryChallenge>([](S& s) { return s.requestPasswordChangeCode("a@b.cd"); })
        << "Sign in before changing your password.";
    QTest::newRow("save without token") << Call([](S& s) { return s.saveProfile(UserAccessProfile()); })
                                        << "Sign in again before updating your profile.";
}

void TestRemoteAccountService::checksSendNothing()
{
    QFETCH(Call, fn);
    QFETCH(QString, message);
    FakeHttpServer server;
    // The device starts without a token, which the rows named "without token" depend on.
    Device device(server.baseUrl());
    QCOMPARE(messageOf(device, fn), message);
    // Even a request that failed later would be counted, so zero proves that the check came first.
    QCOMPARE(server.requestCount(), 0);
}

// Bodies are compared byte for byte, so the order of the keys matters as well as their values.
// Paths are given without the "/api/v1" prefix. `bearer` both stores a token beforehand and
// expects it in the header.
void TestRemoteAccountService::bodies_data()
{
    QTest::addColumn<Call>("fn");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bearer");
    using S = RemoteAccountService;
    using P = UserAccessProfile;
    // The password is trimmed as well as the name, in line with the length check.
    QTest::newRow("sign in trims") << call<P>([](S& s) { return s.signIn(" ruth ", "  secret  "); })
                                   << "/auth/login" << QByteArray(R"({"username":"ruth","password":"secret"})")
                                   << false;
    QTest::newRow("magic link") << call<AccountMagicLinkChallenge>([](S& s) { return s.requestMagicLink(" a@b.cd "); })
                                << "/auth/magic-link/request" << QByteArray(R"({"email":"a@b.cd"})") << false;
    // The code is sent without dash and space and in capitals.
    QTest::newRow("confirm link") << call<P>([](S& s) { return s.confirmMagicLink("ab-12 cd", "a@b.cd"); })
                                  << "/auth/magic-link/confirm" << QByteArray(R"({"email":"a@b.cd","code":"AB12CD"})")
                                  << false;
    // A contact that is not an email goes out as "phone" and again as "emailOrPhone". The blank
    // display name is replaced by the username.
    QTest::newRow("register phone, blank name")
        << call<P>([](S& s) { return s.createAccount("  ", " +1 555 ", "secret", "ruth_1"); }) << "/auth/register"
        << QByteArray(R"({"username":"ruth_1","password":"secret","displayName":"ruth_1","phone":"+1 555",)"
                      R"("emailOrPhone":"+1 555"})")
        << false;
    // The longest username allowed, 32 characters, together with an email as contact.
    QTest::newRow("register email")
        << call<P>([](S& s) { return s.createAccount("Ruth", "r@x.io", "secret", "a" + QString(31, 'b')); })
        << "/auth/register"
        << QByteArray(R"({"username":"a)" + QByteArray(31, 'b') +
                      R"(","password":"secret","displayName":"Ruth","email":"r@x.io","emailOrPhone":"r@x.io"})")
        << false;
    // A blank contact leaves out "email", "phone" and "emailOrPhone" altogether instead of sending
    // them empty.
    QTest::newRow("register blank contact")
        << call<P>([](S& s) { return s.createAccount("Ruth", " ", "secret", "abc"); }) << "/auth/register"
        << QByteArray(R"({"username":"abc","password":"secret","displayName":"Ruth"})") << false;
    QTest::newRow("recovery request")
        << call<AccountRecoveryChallenge>([](S& s) { return s.requestPasswordRecovery("abc"); })
        << "/auth/password/recovery/request" << QByteArray(R"({"identifier":"abc"})") << false;
    // The code is picked out of a pasted link, where "code" wins over "token", and x-9 becomes X9.
    // Identifier and new password are trimmed.
    QTest::newRow("recovery confirm")
        << call<P>([](S& s) { return s.confirmPasswordRecovery("zyv://reset?token=t-1&code=x-9", " ab ", " secret "); })
        << "/auth/password/recovery/confirm" << QByteArray(R"({"identifier":"ab","code":"X9","newPassword":"secret"})")
        << false;
    QTest::newRow("change with password")
        << call<P>([](S& s) { return s.changePasswordWithCurrentPassword(" secret ", "secret2"); })
        << "/me/password/change" << QByteArray(R"({"currentPassword":"secret","newPassword":"secret2"})") << true;
    QTest::newRow("change with code") << call<P>([](S& s) { return s.changePasswordWithCode("q-1", "secret2"); })
                                      << "/me/password/change" << QByteArray(R"({"code":"Q1","newPassword":"secret2"})")
                                      << true;
    QTest::newRow("change code") << call<AccountRecoveryChallenge>([](S& s) { return s.requestPasswordChangeCode("a@b.cd"); })
                                 << "/me/password/change-code" << QByteArray(R"({"email":"a@b.cd"})") << true;
    // Only some fields are set, so the expected body also shows how the others are sent: email and
    // phone as empty text, picture and links as null, visibility as "public".
    UserAccessProfile edited;
    edited.status = AccountStatus::signedIn;
    edited.userId = QStringLiteral("u-1");
    edited.displayName = QStringLiteral("Ruth");
    edited.avatarConfigJson = QStringLiteral(R"({"presetIndex":3})");
    // The avatar configuration travels as text inside the JSON, not as a nested object, hence the
    // escaped quotes.
    QTest::newRow("save profile")
        << Call([edited](S& s) { return s.saveProfile(edited); }) << "/me/profile"
        << QByteArray(R"({"displayName":"Ruth","email":"","phone":"","avatarConfigJson":"{\"presetIndex\":3}",)"
                      R"("avatarPngPath":null,"avatarPngSha256":null,"socialLinksJson":null,"profileVisibility":"public"})")
        << true;
}

void TestRemoteAccountService::bodies()
{
    QFETCH(Call, fn);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, bearer);
    FakeHttpServer server;
    // These routes sign the user in, so their answers need a token; with the profile included, the
    // service has all it needs.
    for (const char* p : {"/auth/login", "/auth/magic-link/confirm", "/auth/register", "/auth/password/recovery/confirm"})
        server.respond("POST", QStringLiteral("/api/v1") + p, 200, signInAnswer(kProfile));
    for (const char* p : {"/auth/magic-link/request", "/auth/password/recovery/request", "/me/password/change",
                          "/me/password/change-code"})
        server.respond("POST", QStringLiteral("/api/v1") + p, 200, "{}");
    server.respond("PATCH", "/api/v1/me/profile", 200, "{}");
    // Scripted for calls that want a profile when their own answer, such as "{}", does not contain
    // one.
    server.respond("GET", "/api/v1/me", 200, kProfile);
    Device device(server.baseUrl());
    // Without a stored token the calls under "/me" would stop with the messages checked in
    // checksSendNothing.
    if (bearer)
        device.storeToken(QString::fromLatin1(kToken));
    // Checked first, so that a call that failed shows its message instead of a missing request.
    QCOMPARE(messageOf(device, fn), QString());
    // Looked up by path, because a request to "/me" may have followed the one under test.
    const auto request = server.lastRequest(QStringLiteral("/api/v1") + path);
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("content-type"), QStringLiteral("application/json"));
    QCOMPARE(request.header("accept"), QStringLiteral("application/json"));
    QCOMPARE(request.header("authorization"), bearer ? QStringLiteral("Bearer ") + kToken : QString());
}

// The expected text is what profileToJson writes: every key is present, in a fixed order, with
// null or a default where the input had nothing usable.
void TestRemoteAccountService::profileFromJson_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");   // read back through profileToJson
    // The tail of a profile with nothing but defaults, from "isAdmin" to the closing brace. Rows
    // join it to their own beginning.
    const QByteArray anonymousRest =
        R"("isAdmin":false,"discussStatus":"clear","displayName":"","avatarConfigJson":null,"avatarPngPath":null,)"
        R"("avatarPngSha256":null,"socialLinksJson":null,"profileVisibility":"public","profileUpdatedAt":null})";
    const QByteArray noIds = R"("userId":null,"username":null,"email":null,"phone":null,)";
    QTest::newRow("empty") << QByteArray("{}")
                           << R"({"subscriptionStatus":"anonymous",)" + noIds + anonymousRest;
    // A numeric id is accepted and kept as the text "42". The admin flag is stricter: the string
    // "true" does not grant it.
    QTest::newRow("number id, string admin")
        << QByteArray(R"({"subscriptionStatus":"free","userId":42,"isAdmin":"true"})")
        << R"({"subscriptionStatus":"free","userId":"42","username":null,"email":null,"phone":null,)" + anonymousRest;
    // The status is compared with its case, and a word that is not known reads as anonymous.
    QTest::newRow("capitalised status") << QByteArray(R"({"subscriptionStatus":"Free"})")
                                        << R"({"subscriptionStatus":"anonymous",)" + noIds + anonymousRest;
    // The status word "admin" counts as a free account and does not set the admin flag, which
    // comes only from "isAdmin".
    QTest::newRow("admin status is free") << QByteArray(R"({"subscriptionStatus":"admin"})")
                                          << R"({"subscriptionStatus":"free",)" + noIds + anonymousRest;
    // Three words lead to one status, which is always written as "flagged", so the word that came
    // in is not preserved.
    for (const char* restricted : {"restricted", "suspended", "flagged"})
        QTest::newRow(restricted) << QByteArray(R"({"subscriptionStatus":")") + restricted + "\"}"
                                  << R"({"subscriptionStatus":"flagged",)" + noIds + anonymousRest;
    // Null is treated like a missing key, "display_name" is not taken for "displayName", and a
    // date that cannot be read becomes null.
    QTest::newRow("nulls fall back")
        << QByteArray(R"({"discussStatus":null,"displayName":null,"profileVisibility":null,"camelCase":1,)"
                      R"("display_name":"snake","profileUpdatedAt":"yesterday"})")
        << R"({"subscriptionStatus":"anonymous",)" + noIds + anonymousRest;
    // Each field has a value other than its default, so one that was dropped or mixed up on the
    // way would show.
    QTest::newRow("full")
        << QByteArray(R"({"subscriptionStatus":"free","userId":"u","username":"n","email":"e@x.io","phone":"1",)"
                      R"("isAdmin":true,"discussStatus":"restricted","displayName":"D","avatarConfigJson":"{}",)"
                      R"("avatarPngPath":"p","avatarPngSha256":"h","socialLinksJson":"{}","profileVisibility":"private",)"
                      R"("profileUpdatedAt":"2024-05-01T10:00:00.000Z"})")
        << QByteArray(R"({"subscriptionStatus":"free","userId":"u","username":"n","email":"e@x.io","phone":"1",)"
                      R"("isAdmin":true,"discussStatus":"restricted","displayName":"D","avatarConfigJson":"{}",)"
                      R"("avatarPngPath":"p","avatarPngSha256":"h","socialLinksJson":"{}","profileVisibility":"private",)"
                      R"("profileUpdatedAt":"2024-05-01T10:00:00.000Z"})");
}

void TestRemoteAccountService::profileFromJson()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // The namespace is spelled out because the test method of the same name would otherwise hide
    // the function.
    const UserAccessProfile p = zyv::profileFromJson(jsonutil::parse(input));
    QCOMPARE(jsonutil::compact(profileToJson(p)), expected);
    // Once written, a profile reads back as an equal one, even if the first input was irregular.
    QCOMPARE(zyv::profileFromJson(profileToJson(p)), p);
}

// Only a "detail" that is text and not blank is shown to the user, after trimming. Anything else
// gives a general message with the status number.
void TestRemoteAccountService::errorStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("detail trimmed") << 401 << QByteArray(R"({"detail":"  Wrong password.  "})") << "Wrong password.";
    QTest::newRow("html") << 500 << QByteArray("<html>oops</html>") << "Account request failed with status 500.";
    // A list of details is not unpacked; the user gets the general message.
    QTest::newRow("detail list") << 422 << QByteArray(R"({"detail":[{"msg":"x"}]})")
                                 << "Account request failed with status 422.";
    QTest::newRow("blank detail") << 400 << QByteArray(R"({"detail":"   "})")
                                  << "Account request failed with status 400.";
}

void TestRemoteAccountService::errorStatuses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeHttpServer server;
    // Every row is labelled as HTML, the JSON ones too, so the service has to go by the body and
    // not by the content type.
    server.respond("POST", "/api/v1/auth/login", status, body, QStringLiteral("text/html"));
    Device device(server.baseUrl());
    device.storeToken(QStringLiteral("earlier"));
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ruth", "secret"); })), message);
    // A failed sign-in must not cost the user the token they already had.
    QCOMPARE(device.token(), QStringLiteral("earlier"));
}

void TestRemoteAccountService::refusedPortIsNoInternetAccess()
{
    // Nothing accepts connections at this address, so the call fails at the network and not with a
    // status.
    Device device(FakeHttpServer::refusedBaseUrl());
    device.cacheProfile(QStringLiteral("u-1"), QStringLiteral("Ruth"));
    // Signing in reports the network failure even though a profile is cached. Only loading falls
    // back to the cache.
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ruth", "secret"); })),
             QStringLiteral("No Internet Access."));
    // Offline, a signed-in learner stays signed in on the cached profile.
    device.storeToken(QString::fromLatin1(kToken));
    const UserAccessProfile p = runTask(device.service->loadProfile());
    QVERIFY(p.isSignedIn());
    QCOMPARE(p.displayName, QStringLiteral("Ruth"));
}

void TestRemoteAccountService::noServerSendsNothing()
{
    // The braces matter: with round brackets this line would declare a function.
    Device device{QString()};
    const QString none = QStringLiteral("No server is configured for this build.");
    // Input checks still come first.
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ab", "secret"); })),
             QStringLiteral("Enter a username or display name before signing in."));
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ruth", "secret"); })), none);
    QCOMPARE(messageOf(device, call<AccountMagicLinkChallenge>([](auto& s) { return s.requestMagicLink("a@b.cd"); })),
             none);
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.createAccount("", "", "secret", "abc"); })),
             none);
    // saveProfile checks for a token before it looks for a server, so one is stored to get as far
    // as the message wanted here.
    device.storeToken(QString::fromLatin1(kToken));
    QCOMPARE(messageOf(device, Call([](auto& s) { return s.saveProfile(UserAccessProfile()); })), none);
    device.cacheProfile(QStringLiteral("u-1"), QStringLiteral("Ruth"));
    // Loading does not report the missing server; it answers from the cache.
    QCOMPARE(runTask(device.service->loadProfile()).userId, QStringLiteral("u-1"));
    // Signing out works without a server.
    runTask(device.service->clearProfile());
    QCOMPARE(device.token(), std::nullopt);
    // The cached row of u-1 would read as signed in, so this shows that clearing dealt with the
    // cache as well as the token.
    QVERIFY(!runTask(device.service->loadProfile()).isSignedIn());
}

// Each row sends a password, a one-time code or both, with input that passes the checks, so that
// the unencrypted address is the only thing left to object to.
void TestRemoteAccountService::secretsStayOffPlainHttp_data()
{
    QTest::addColumn<Call>("fn");
    using S = RemoteAccountService;
    using P = UserAccessProfile;
    QTest::newRow("sign in") << call<P>([](S& s) { return s.signIn("ruth", "secret"); });
    QTest::newRow("register") << call<P>([](S& s) { return s.createAccount("", "", "secret", "ruth_1"); });
    QTest::newRow("sign-in code") << call<P>([](S& s) { return s.confirmMagicLink("AB12CD", "a@b.cd"); });
    QTest::newRow("recovery") << call<P>([](S& s) { return s.confirmPasswordRecovery("AB12CD", "ruth", "secret2"); });
    QTest::newRow("reset") << call<P>([](S& s) { return s.changePasswordWithCode("AB12CD", "secret2"); });
}

// A password or a code to a host that is not this machine goes over https or not at all. The host
// resolves nowhere: a request that were sent would fail as a network error instead.
void TestRemoteAccountService::secretsStayOffPlainHttp()
{
    QFETCH(Call, fn);
    // The production environment together with a remote host and plain http is the combination
    // that has to be refused.
    Device device(QStringLiteral("http://accounts.example.invalid/api/v1"), ZYVApiEnvironment::production);
    // The last row needs a token to get past its own check. For all rows the token must still be
    // there afterwards, so a refusal is not treated as a sign-out.
    device.storeToken(QString::fromLatin1(kToken));
    QCOMPARE(messageOf(device, fn), QStringLiteral("Refusing to send credentials over an unencrypted connection."));
    QCOMPARE(device.token(), std::optional<QString>(QString::fromLatin1(kToken)));
}

// Follows one device through the sources of a profile. The steps build on each other: each finds
// the token and the cached row left by the one before.
void TestRemoteAccountService::loadProfileFallsBack()
{
    FakeHttpServer server;
    Device device(server.baseUrl());
    // No token: nothing sent, the anonymous profile, then the cached one.
    QCOMPARE(runTask(device.service->loadProfile()), UserAccessProfile::signedOut());
    device.cacheProfile(QStringLiteral("u-0"), QStringLiteral("Cached"));
    // A cached row is used even without a token, and still without a request.
    QCOMPARE(runTask(device.service->loadProfile()).userId, QStringLiteral("u-0"));
    QCOMPARE(server.requestCount(), 0);

    // A sign-in answer without a profile, then "/me" fails: the earlier cache, and the new token stays.
    server.respond("POST", "/api/v1/auth/login", 200, signInAnswer());
    // The sign-in itself succeeds but gives no profile, and the request for it fails.
    server.respond("GET", "/api/v1/me", 503, "{}");
    // The sign-in does not fail because of that; it returns the row cached before.
    QCOMPARE(runTask(device.service->signIn("ruth", "secret")).userId, QStringLiteral("u-0"));
    QCOMPARE(device.token(), QString::fromLatin1(kToken));
    // The status store reads the fixed clock, so the time can be compared exactly.
    QCOMPARE(device.status->lastSuccess(QStringLiteral("account_profile")), UtcTime::parse(QString::fromLatin1(kNow)));

    // "/me" answers: it is cached; without a status it reads as not signed in, token kept.
    server.respond("GET", "/api/v1/me", 200, R"({"userId":"u-1"})");
    const UserAccessProfile p = runTask(device.service->loadProfile());
    QCOMPARE(p.userId, QStringLiteral("u-1"));
    QVERIFY(!p.isSignedIn());
    // The new answer has replaced u-0, so the next fallback would give u-1.
    QCOMPARE(device.cache->cachedAccountProfile()->userId, QStringLiteral("u-1"));
    QCOMPARE(server.lastRequest("/api/v1/me").header("authorization"), QStringLiteral("Bearer ") + kToken);
    QVERIFY(device.token().has_value());
}

// The cached row is the device's to edit: an admin flag there opens nothing until the server has
// said so in this run; once it has, an offline reload keeps the role.
void TestRemoteAccountService::cachedAdminRoleNeedsTheServer()
{
    FakeHttpServer server;
    Device device(server.baseUrl());
    device.storeToken(QString::fromLatin1(kToken));
    device.cacheProfile(QStringLiteral("u-1"), QStringLiteral("Ruth"), /*isAdmin=*/true);
    // The failing answer forces the service back to the cached row, whose admin flag nobody has
    // confirmed yet.
    server.respond("GET", "/api/v1/me", 503, "{}");
    UserAccessProfile p = runTask(device.service->loadProfile());
    QCOMPARE(p.userId, QStringLiteral("u-1"));
    // Only the role is withheld. The user remains signed in on the cached profile.
    QVERIFY(p.isSignedIn());
    QVERIFY(!p.isAdmin);
    // The state derived from the profile has to follow the withheld flag too.
    QVERIFY(p.accountState() != AccountLifecycleState::ownerAdmin);

    // The same rule on the other way to the cache, where there is no server to ask at all.
    Device offline{QString()};
    offline.storeToken(QString::fromLatin1(kToken));
    offline.cacheProfile(QStringLiteral("u-1"), QStringLiteral("Ruth"), /*isAdmin=*/true);
    QVERIFY(!runTask(offline.service->loadProfile()).isAdmin);

    server.respond("GET", "/api/v1/me", 200,
                   R"({"subscriptionStatus":"free","userId":"u-1","displayName":"Ruth","isAdmin":true})");
    // This load does two things: it caches the row and lets the service remember that the server
    // confirmed the role of u-1.
    QVERIFY(runTask(device.service->loadProfile()).isAdmin);
    server.respond("GET", "/api/v1/me", 503, "{}");
    // The same failure as at the start, but now the role holds, because it was confirmed earlier
    // by this service object.
    QVERIFY(runTask(device.service->loadProfile()).isAdmin);
    // Another account's cached row does not inherit the confirmation.
    device.cacheProfile(QStringLiteral("u-2"), QStringLiteral("Mallory"), /*isAdmin=*/true);
    QVERIFY(!runTask(device.service->loadProfile()).isAdmin);
}

// Each answer comes with status 200 and would be a signed-in profile but for one defect.
void TestRemoteAccountService::unusableAnswersAreNotKept_data()
{
    QTest::addColumn<QByteArray>("me");
    // One character more than the limit in the row's name.
    const QByteArray longName(1001, 'n');
    QTest::newRow("display name past 1,000 characters")
        << R"({"subscriptionStatus":"free","userId":"u-1","displayName":")" + longName + "\"}";
    // Twice the limit. "padding" is not a profile field, so the size alone is what makes the
    // answer unusable.
    QTest::newRow("answer past 1 MiB")
        << R"({"subscriptionStatus":"free","userId":"u-1","padding":")" + QByteArray(2 << 20, 'p') + "\"}";
    // A numeric id is turned into text, as profileFromJson shows, but an object is refused.
    QTest::newRow("id that is an object") << QByteArray(R"({"subscriptionStatus":"free","userId":{"id":"u-1"}})");
    QTest::newRow("name that is a list") << QByteArray(R"({"subscriptionStatus":"free","username":["r"]})");
}

// A profile answer too long, or with fields of the wrong kind, leaves the cached profile as it was.
void TestRemoteAccountService::unusableAnswersAreNotKept()
{
    QFETCH(QByteArray, me);
    FakeHttpServer server;
    Device device(server.baseUrl());
    device.storeToken(QString::fromLatin1(kToken));
    device.cacheProfile(QStringLiteral("u-0"), QStringLiteral("Cached"));
    server.respond("GET", "/api/v1/me", 200, me);
    // The caller gets the cached profile and no error, just as when the server cannot be reached.
    QCOMPARE(runTask(device.service->loadProfile()).displayName, QStringLiteral("Cached"));
    QCOMPARE(device.cache->cachedAccountProfile()->userId, QStringLiteral("u-0"));
    // An unusable answer is not asked for a second time.
    QCOMPARE(server.requestCount(), 1);

    // A token that is not text is no sign-in.
    server.respond("POST", "/api/v1/auth/login", 200, R"({"accessToken":12345})");
    // Unlike a numeric user id, a numeric token is not turned into text. The message also differs
    // from the one for an empty token in signInWithoutTokenChangesNothing.
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ruth", "secret"); })),
             QStringLiteral("The server's account answer could not be read."));
    QCOMPARE(device.token(), std::optional<QString>(QString::fromLatin1(kToken)));
}

void TestRemoteAccountService::closedServiceLetsGoOfTheCache()
{
    // A load still running when the app's container goes away must not read the user database
    // after it: the closed service holds no cache, answers the anonymous profile and stores nothing.
    Device device{QString()};
    device.cacheProfile(QStringLiteral("u-0"), QStringLiteral("Cached"));
    // One reference is held by the device and one by the service.
    QCOMPARE(device.cache.use_count(), 2);
    device.service->close();
    // Closing gives the reference up at once, while the service object itself lives on.
    QCOMPARE(device.cache.use_count(), 1);
    // A row is cached, but the closed service can no longer see it.
    QCOMPARE(runTask(device.service->loadProfile()), UserAccessProfile::signedOut());
    // Read through the device's own reference: closing and loading left the row untouched.
    QCOMPARE(device.cache->cachedAccountProfile()->userId, QStringLiteral("u-0"));
}

// The answer has status 200 and even a profile, but an empty token. The token has to be checked
// before anything is stored, or the cache would hold user "x" beside the token of somebody else.
void TestRemoteAccountService::signInWithoutTokenChangesNothing()
{
    FakeHttpServer server;
    server.respond("POST", "/api/v1/auth/login", 200, R"({"accessToken":"","profile":{"userId":"x"}})");
    Device device(server.baseUrl());
    device.storeToken(QStringLiteral("earlier"));
    device.cacheProfile(QStringLiteral("u-0"), QStringLiteral("Cached"));
    QCOMPARE(messageOf(device, call<UserAccessProfile>([](auto& s) { return s.signIn("ruth", "secret"); })),
             QStringLiteral("Dev login did not return a token."));
    QCOMPARE(device.token(), QStringLiteral("earlier"));
    QCOMPARE(device.cache->cachedAccountProfile()->userId, QStringLiteral("u-0"));
}

// After a save the cache holds the profile that was sent, overlaid with the fields the server
// answered. A key that is absent keeps the edited value, and one that is null clears it.
void TestRemoteAccountService::saveProfileMerges()
{
    FakeHttpServer server;
    Device device(server.baseUrl());
    device.storeToken(QString::fromLatin1(kToken));
    UserAccessProfile edited;
    edited.status = AccountStatus::signedIn;
    edited.userId = QStringLiteral("u-1");
    edited.displayName = QStringLiteral("Edited");
    edited.profileVisibility = QStringLiteral("private");

    // The answer leaves the name out: the edited one stays, and the status still reads signed in,
    // so the next offline start keeps the learner signed in.
    server.respond("PATCH", "/api/v1/me/profile", 200, R"({"profileVisibility":"public"})");
    runTask(device.service->saveProfile(edited));
    auto cached = device.cache->cachedAccountProfile();
    QCOMPARE(cached->displayName, QStringLiteral("Edited"));
    // The edit said "private", but the server's value wins where it gives one.
    QCOMPARE(cached->profileVisibility, QStringLiteral("public"));
    // Read on its own, an answer without a status would be anonymous, so the status has to come
    // from the edited profile.
    QCOMPARE(cached->status, AccountStatus::signedIn);
    server.respond("GET", "/api/v1/me", 503, "{}");
    // The request fails, so this result comes from the row just saved.
    QVERIFY(runTask(device.service->loadProfile()).isSignedIn());

    edited.status = AccountStatus::flagged;
    // The name is present but null this time, which empties it, while the absent status stays
    // flagged.
    server.respond("PATCH", "/api/v1/me/profile", 200, R"({"displayName":null})");
    runTask(device.service->saveProfile(edited));
    cached = device.cache->cachedAccountProfile();
    QCOMPARE(cached->displayName, QString());
    QCOMPARE(cached->status, AccountStatus::flagged);
}

// Codes may be typed or pasted as a whole link. The result is in capitals, without spaces and
// dashes.
void TestRemoteAccountService::codes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("code");
    QTest::newRow("typed") << " ab-12 cd " << "AB12CD";
    // "code" is taken although "token" stands before it in the link.
    QTest::newRow("code wins over token") << "https://example.org/confirm?token=zz&code=ab-1" << "AB1";
    QTest::newRow("token") << "zyv://login?token=t-9" << "T9";
    // With neither parameter the text is treated like a typed code, so the whole link comes back
    // in capitals.
    QTest::newRow("link without either") << "https://example.org/x?y=1" << "HTTPS://EXAMPLE.ORG/X?Y=1";
    // Nothing is left, which the calls that need a code report as a missing code.
    QTest::newRow("only dashes") << "- - -" << "";
}

void TestRemoteAccountService::codes()
{
    QFETCH(QString, input);
    QFETCH(QString, code);
    QCOMPARE(normalizedAccountCode(input), code);
}

// Both devices get the same answers from the same server and differ only in their environment, so
// that alone decides whether a debug code is passed on.
void TestRemoteAccountService::debugCodesOnlyLocally()
{
    FakeHttpServer server;
    server.respond("POST", "/api/v1/auth/magic-link/request", 200, R"({"debugCode":"123456"})");
    // The recovery code is a number here and has to come out as the text "7".
    server.respond("POST", "/api/v1/auth/password/recovery/request", 200,
                   R"({"deliveryHint":"Sent.","debugRecoveryCode":7})");
    Device local(server.baseUrl(), ZYVApiEnvironment::local);
    const auto link = runTask(local.service->requestMagicLink("a@b.cd"));
    QCOMPARE(link.debugCode, QStringLiteral("123456"));
    // The answer had no hint, so the service supplies its own text.
    QCOMPARE(link.deliveryHint, QStringLiteral("If this email can be used, a sign-in code will be sent."));
    QCOMPARE(runTask(local.service->requestPasswordRecovery("abc")).debugRecoveryCode, QStringLiteral("7"));

    Device hosted(server.baseUrl(), ZYVApiEnvironment::staging);
    QCOMPARE(runTask(hosted.service->requestMagicLink("a@b.cd")).debugCode, std::nullopt);
    const auto recovery = runTask(hosted.service->requestPasswordRecovery("abc"));
    QCOMPARE(recovery.debugRecoveryCode, std::nullopt);
    // Only the code is held back; the hint from the server still gets through.
    QCOMPARE(recovery.deliveryHint, QStringLiteral("Sent."));
}

// Takes a device through a sign-in that works and a save that fails, then searches its files and
// the captured log for the token.
void TestRemoteAccountService::tokenStaysOutOfFilesAndLog()
{
    FakeHttpServer server;
    server.respond("POST", "/api/v1/auth/login", 200, signInAnswer(kProfile));
    server.respond("GET", "/api/v1/me", 200, kProfile);
    // The save has to fail, so that the error path, which handles a request carrying the token, is
    // covered as well.
    server.respond("PATCH", "/api/v1/me/profile", 500, "{}");
    capturedLog().clear();
    // The earlier handler is kept so that it can be put back after the search.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    {
        // The device lives in an inner block, so that whatever it logs while being torn down is
        // still captured.
        Device device(server.baseUrl());
        QVERIFY(runTask(device.service->signIn("ruth", "secret")).isSignedIn());
        QVERIFY(!messageOf(device, Call([](auto& s) { return s.saveProfile(UserAccessProfile()); })).isEmpty());
        // Shows that the token was really kept, in the credential store; otherwise its absence
        // from the files would prove nothing.
        QCOMPARE(device.token(), QString::fromLatin1(kToken));
        // Closes the database before its files are read. The cache was built on it, so nothing may
        // go through the service from here on.
        device.db.reset();
        // Hidden files and subfolders are searched too, so that side files cannot be missed.
        QDirIterator it(device.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Counted so that an empty folder cannot pass the test.
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compares raw bytes, which also finds the token inside a binary file such as the
            // database.
            QVERIFY2(!file.readAll().contains(kToken), qPrintable(file.fileName()));
            ++files;
        }
        QVERIFY(files >= 2);   // the preferences and the database at least
    }
    qInstallMessageHandler(previous);
    QVERIFY(!capturedLog().join('\n').contains(QString::fromLatin1(kToken)));
}

ZYV_TEST_MAIN(TestRemoteAccountService)
#include "tst_remote_account_service.moc"
