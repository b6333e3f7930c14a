/*
 * Drives the support prompt engine against a fake HTTP server, an in-memory credential store, a
 * preferences file in a temporary directory and a clock that the tests move by hand. A test sets a
 * profile first, since that loads the owner's document, then records activity and asks for a claim
 * at a safe point. For a guest the engine decides by local rules and sends nothing; for an account
 * it asks the server. Results are checked in the engine's memory, in the stored preferences and in
 * the requests that reached the server, because the three can differ after a failure.
 */
#include "core/auth/access_token_store.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace tst_support_prompt_controller {

namespace {

constexpr int64_t kDay = 86400;
const QString kCheckPath = QStringLiteral("/api/v1/support-prompts/check");
const QString kRespondPath = QStringLiteral("/api/v1/support-prompts/respond");
const QString kPreferencePath = QStringLiteral("/api/v1/support-prompts/preference");

// The id also ends the preferences key of the account's document, so storedDocument("u1") reads
// what the engine saved for account("u1").
UserAccessProfile account(const QString& id, AccountStatus status = AccountStatus::signedIn, bool admin = false)
{
    UserAccessProfile p;
    p.status = status;
    p.userId = id;
    p.username = id;
    p.isAdmin = admin;
    return p;
}

// A test home for the engine: its own preferences file, a token store, the fake server and a clock
// the test moves.
struct SupportFixture {
    QTemporaryDir dir;
    FakeHttpServer server;
    InMemoryCredentialStore credentials;
    // The engine reads this through the clock given in make(), so assigning to it or calling
    // advance() takes effect at the engine's next look at the time.
    UtcTime now = *UtcTime::parse(QStringLiteral("2026-03-01T10:00:00.000Z"));
    std::unique_ptr<Preferences> prefs;
    // Declared last and therefore destroyed first, while the preferences, credentials and server
    // it was built on still exist.
    std::unique_ptr<SupportPromptController> engine;

    // Without a server the engine gets a configuration made from empty settings. The fake server
    // exists all the same, but the engine is not told its address.
    explicit SupportFixture(bool withServer = true)
    {
        prefs = std::make_unique<Preferences>(prefsPath());
        make(withServer ? ZYVApiConfig::forBaseUrl(server.baseUrl()) : ZYVApiConfig::fromSettings({}, {}, {}));
    }
    QString prefsPath() const { return dir.filePath(QStringLiteral("prefs.json")); }
    // Can be called again to imitate a restart: the new engine starts on the same preferences and
    // credentials and needs setProfile() before use. The clock captures this, so a fixture must
    // stay where it was created.
    void make(const ZYVApiConfig& config)
    {
        engine = std::make_unique<SupportPromptController>(
            std::make_shared<SupportPromptService>(config, &credentials), *prefs, [this] { return now; });
    }
    // Stores only the token. The engine learns who is signed in from setProfile(), so a test can
    // have an account without a token.
    void signIn(const QString& token = QStringLiteral("token-1"))
    {
        runTask(credentials.write(QString::fromLatin1(AccessTokenStore::kKey), token));
    }
    void advance(int64_t seconds) { now = now.addSeconds(seconds); }
    // One day of learning of `seconds` (reported in 30 s ticks), then the clock moves a day on.
    void learnDay(int64_t seconds)
    {
        // The last tick carries the remainder: 75 seconds are reported as 30, 30 and 15. Larger
        // ticks would be cut, since the engine counts at most 30 seconds for one report.
        for (int64_t left = seconds; left > 0; left -= 30)
            engine->recordActivity(std::chrono::seconds(std::min<int64_t>(left, 30)));
        advance(kDay);
    }
    std::optional<SupportPromptClaim> safePoint(bool completed = false)
    {
        return runTask(engine->safePoint(completed));
    }
    // A missing key gives -1, so a test that expects 0 also proves that the key is there.
    int64_t docInt(const char* key) const { return engine->document().value(key, int64_t(-1)); }
    json storedDocument(const QString& owner) const
    {
        // Reads the preferences and not the engine's memory, so it shows what a restart would
        // find. An owner with nothing stored gives an empty object.
        return jsonutil::parse(prefs->getString(QStringLiteral("zyv.support.v1.") + owner).value_or("{}"));
    }
    // Method and path in the order of arrival, for tests where one request has to go before
    // another.
    QStringList requestPaths() const
    {
        QStringList paths;
        for (const auto& r : server.requests())
            paths << r.method + QLatin1Char(' ') + r.path;
        return paths;
    }
    // Both arguments are raw JSON placed into the reply, so "null" means that the server offers no
    // prompt. A later call replaces the earlier answer.
    void answerCheck(const QByteArray& prompt, const QByteArray& state = R"({"optedOut":false})")
    {
        server.respond(QStringLiteral("POST"), kCheckPath, 200,
                       QByteArray(R"({"state":)") + state + R"(,"prompt":)" + prompt + "}");
    }
};

} // namespace

// Each test makes its own SupportFixture, so clocks, documents and requests are not shared between
// tests.
class TestSupportPromptController : public QObject {
    Q_OBJECT
private slots:
    void deviceIdIsMadeOnceAndKept();
    void activityIsCountedInWholeSecondsUpToThirty();
    void activeDaysNeedSixtySeconds_data();
    void activeDaysNeedSixtySeconds();
    void checksStandThirtyMinutesApart();
    void theFirstAccountTakesOverTheGuest();
    void administratorsAndRestrictedAccountsAreNeverAsked_data();
    void administratorsAndRestrictedAccountsAreNeverAsked();
    void accountCheckSendsTheCountsAndClaimsThePrompt();
    void unknownKindLeavesNoClaim();
    void offlineAnswerGoesBeforeTheNextCheck();
    void switchOffIsSentAndKeptPendingWhenOffline();
    void ownerChangeDuringACheckGivesNothing();
    void failedWriteGivesNothing();
    void serverFailuresGiveNothing_data();
    void serverFailuresGiveNothing();
    void withoutAServerNothingIsOfferedButTimeCounts();
};

void TestSupportPromptController::deviceIdIsMadeOnceAndKept()
{
    SupportFixture f;
    f.engine->setProfile(UserAccessProfile::signedOut());
    const QString id = f.engine->deviceId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(f.prefs->getString(QStringLiteral("zyv.support.device")).value_or(QString()), id);
    // A second engine on the same preferences must find the stored id. The profile changes from
    // guest to account as well, which shows that the id belongs to the device and not to the
    // owner.
    f.make(ZYVApiConfig::forBaseUrl(f.server.baseUrl()));
    f.engine->setProfile(account(QStringLiteral("u1")));
    QCOMPARE(f.engine->deviceId(), id);

    // A stored value that is not ours is replaced.
    f.prefs->setString(QStringLiteral("zyv.support.device"), QStringLiteral("not-an-id"));
    f.make(ZYVApiConfig::forBaseUrl(f.server.baseUrl()));
    f.engine->setProfile(UserAccessProfile::signedOut());
    QVERIFY(f.engine->deviceId() != id);
    QCOMPARE(f.engine->deviceId().size(), 32);
}

void TestSupportPromptController::activityIsCountedInWholeSecondsUpToThirty()
{
    SupportFixture f;
    f.engine->recordActivity(std::chrono::seconds(10));   // not loaded: nothing
    f.engine->setProfile(UserAccessProfile::signedOut());
    QCOMPARE(f.docInt("seconds"), 0);
    // One report counts for 30 seconds at most, so 45 adds 30.
    f.engine->recordActivity(std::chrono::seconds(45));
    QCOMPARE(f.docInt("seconds"), 30);
    f.engine->recordActivity(std::chrono::milliseconds(900));
    QCOMPARE(f.docInt("seconds"), 30);
    // Each report is rounded down by itself and the rest is dropped. Carried over, 900 ms and 1900
    // ms would make 2 whole seconds; here they add 0 and 1, which gives 31.
    f.engine->recordActivity(std::chrono::milliseconds(1900));
    QCOMPARE(f.docInt("seconds"), 31);
    QCOMPARE(f.engine->document()["dailySeconds"]["2026-03-01"].get<int>(), 31);
    f.engine->recordCompletedSession();
    QCOMPARE(f.docInt("sessions"), 1);
    // Nothing asked for a save, so recording activity has to write the document by itself.
    QCOMPARE(f.storedDocument(QStringLiteral("anonymous")).value("seconds", 0), 31);
}

void TestSupportPromptController::activeDaysNeedSixtySeconds_data()
{
    QTest::addColumn<int>("thirdDay");
    QTest::addColumn<bool>("offered");
    // The first two days are the same in both rows, so the third day alone decides whether there
    // are three active days.
    QTest::newRow("59 s") << 59 << false;
    QTest::newRow("60 s") << 60 << true;
}

void TestSupportPromptController::activeDaysNeedSixtySeconds()
{
    QFETCH(int, thirdDay);
    QFETCH(bool, offered);
    SupportFixture f;
    f.engine->setProfile(UserAccessProfile::signedOut());
    f.learnDay(1800);
    f.learnDay(60);
    f.learnDay(thirdDay);
    // Each learnDay() moved the clock one day, so four more make exactly seven days since the
    // first use.
    f.advance(4 * kDay);
    const auto claim = f.safePoint();
    QCOMPARE(claim.has_value(), offered);
    if (claim) {
        QCOMPARE(claim->kind, SupportInvitation::signup);
        // A claim made by the local rules takes its id from the clock, in microseconds, as no
        // server has given one.
        QCOMPARE(claim->id, QString::number(f.now.micros()));
        QVERIFY(f.engine->ownsClaim(*claim));
        QCOMPARE(f.engine->policyState()["lastPromptId"].get<std::string>(), claim->id.toStdString());
        QCOMPARE(f.engine->policyState()["lastPromptType"].get<std::string>(), std::string("signup"));
        // 1800 and 60 from the first two days, plus the third: 1920 in the row that gets an offer.
        QCOMPARE(f.engine->policyState()["secondsAtLastPrompt"].get<int>(), 1860 + thirdDay);
        // One claim at a time.
        f.advance(3600);
        // An hour is more than the thirty minutes between checks, so that spacing is not what
        // refuses this one.
        QVERIFY(!f.safePoint());
    }
    QCOMPARE(f.server.requestCount(), 0);   // the local rules ask nobody
}

void TestSupportPromptController::checksStandThirtyMinutesApart()
{
    SupportFixture f;
    f.engine->setProfile(UserAccessProfile::signedOut());
    for (int i = 0; i < 3; ++i)
        f.learnDay(900);
    f.now = *UtcTime::parse(QStringLiteral("2026-03-08T09:40:00.000Z"));   // 6 d 23 h 40 min after the first use
    QVERIFY(!f.safePoint());
    f.advance(29 * 60);   // the rules allow it now, but a check ran 29 minutes ago
    // The time is 10:09 on the seventh day, nine minutes past the full week, so only the spacing
    // holds the offer back.
    QVERIFY(!f.safePoint());
    f.advance(60);
    // Now 10:10, thirty minutes after the check at 09:40. The refused call at 10:09 therefore did
    // not restart the wait.
    const auto claim = f.safePoint(true);
    QVERIFY(claim);
    QCOMPARE(f.docInt("sessions"), 1);

    // An answer forgets the last check; the cool-down then holds.
    f.engine->respond(*claim, QStringLiteral("later"));
    QVERIFY(!f.engine->ownsClaim(*claim));
    QCOMPARE(f.engine->policyState()["dismissals"].get<int>(), 1);
    // Answering "later" sets a cool-down of fourteen days from the answer, kept as ISO text in the
    // state.
    QCOMPARE(QString::fromStdString(f.engine->policyState()["cooldownUntil"].get<std::string>()),
             f.now.addSeconds(14 * kDay).toIso());
    QVERIFY(!f.safePoint());
    // A claim no longer owned changes nothing.
    f.engine->respond(*claim, QStringLiteral("never"));
    // The claim was given up by the first answer, so this "never" must not switch the prompts off.
    QVERIFY(f.engine->enabled());
}

void TestSupportPromptController::theFirstAccountTakesOverTheGuest()
{
    SupportFixture f;
    f.engine->setProfile(UserAccessProfile::signedOut());
    // Copied before the account takes over, to compare with the value it inherits.
    const QString guestFirstUse = QString::fromStdString(f.engine->document()["firstUsedAt"].get<std::string>());
    f.learnDay(90);
    f.learnDay(40);
    f.engine->recordCompletedSession();
    // Two days have passed, so this is 2026-03-23, well beyond the week that a takeover grants.
    const UtcTime laterCooldown = f.now.addSeconds(20 * kDay);
    // Changes the stored document behind the engine's back. No activity may be recorded between
    // here and the next setProfile(), because the engine would then save its own copy over this
    // state.
    f.prefs->setString(QStringLiteral("zyv.support.v1.anonymous"),
                       QString::fromUtf8(jsonutil::compact([&] {
                           json doc = f.storedDocument(QStringLiteral("anonymous"));
                           doc["state"] = {{"dismissals", 1}, {"cooldownUntil", laterCooldown.toIso().toStdString()}};
                           return doc;
                       }())));
    f.advance(kDay);

    // The first account inherits the guest's time, days, first use and state, with a cool-down of at
    // least a week (here the guest's own, which lies later).
    f.engine->setProfile(account(QStringLiteral("first")));
    const json& doc = f.engine->document();
    // 90 and 40 seconds from the two guest days.
    QCOMPARE(doc["seconds"].get<int>(), 130);
    // The guest had finished one session, but sessions are not taken over.
    QCOMPARE(doc["sessions"].get<int>(), 0);
    QCOMPARE(doc["dailySeconds"]["2026-03-01"].get<int>(), 90);
    QCOMPARE(doc["dailySeconds"]["2026-03-02"].get<int>(), 40);
    QCOMPARE(QString::fromStdString(doc["firstUsedAt"].get<std::string>()), guestFirstUse);
    QCOMPARE(doc["guestMerged"].get<bool>(), true);
    // The guest's state is also kept apart under its own key, to be sent with the account's next
    // check.
    QCOMPARE(doc["guestState"]["dismissals"].get<int>(), 1);
    // The later of two dates wins: a week from the takeover would be 2026-03-11, the guest's own
    // cool-down ends on 2026-03-23.
    QCOMPARE(QString::fromStdString(f.engine->policyState()["cooldownUntil"].get<std::string>()), laterCooldown.toIso());
    // Records which account took the guest over. The guest's document stays in place, so without
    // this mark the second account could inherit it again.
    QCOMPARE(f.prefs->getString(QStringLiteral("zyv.support.guestOwner")).value_or(QString()), QStringLiteral("first"));
    QCOMPARE(f.storedDocument(QStringLiteral("anonymous")).value("seconds", 0), 130);   // left in place

    // A second account inherits nothing.
    f.engine->setProfile(account(QStringLiteral("second")));
    QCOMPARE(f.engine->document()["seconds"].get<int>(), 0);
    QVERIFY(!f.engine->document().contains("guestMerged"));
    QVERIFY(!f.engine->policyState().contains("cooldownUntil"));

    // A first account over a guest whose cool-down ended gets a week from now.
    SupportFixture g;
    g.engine->setProfile(UserAccessProfile::signedOut());
    g.engine->setProfile(account(QStringLiteral("only")));
    // This guest had no cool-down to compare with, so the week from now, until 2026-03-08,
    // applies.
    QCOMPARE(QString::fromStdString(g.engine->policyState()["cooldownUntil"].get<std::string>()),
             g.now.addSeconds(7 * kDay).toIso());
    // An empty object and not a missing key: the takeover happened, but there was no state to
    // bring along.
    QVERIFY(g.engine->document()["guestState"] == json::object());
}

void TestSupportPromptController::administratorsAndRestrictedAccountsAreNeverAsked_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << true;
    QTest::newRow("restricted") << false;
}

void TestSupportPromptController::administratorsAndRestrictedAccountsAreNeverAsked()
{
    QFETCH(bool, admin);
    SupportFixture f;
    f.signIn();
    // The server has a prompt ready and the token is present, so neither can be the reason for
    // getting nothing. The request count of 0 shows that the engine stops before it asks.
    f.answerCheck(R"({"id":"p1","kind":"signup"})");
    f.engine->setProfile(admin ? account(QStringLiteral("a1"), AccountStatus::signedIn, true)
                               : account(QStringLiteral("r1"), AccountStatus::flagged));
    QVERIFY(!f.safePoint(true));
    QCOMPARE(f.docInt("sessions"), 1);   // still counted
    QCOMPARE(f.server.requestCount(), 0);
}

void TestSupportPromptController::accountCheckSendsTheCountsAndClaimsThePrompt()
{
    SupportFixture f;
    f.signIn(QStringLiteral("secret-token"));
    f.answerCheck(R"({"id":"srv-7","kind":"signup"})", R"({"optedOut":false,"serverKey":"kept"})");
    f.engine->setProfile(UserAccessProfile::signedOut());
    f.learnDay(75);
    f.engine->setProfile(account(QStringLiteral("u1")));
    f.learnDay(20);
    // The takeover on 2026-03-02 set a cool-down of a week, yet a day later a claim is made: for
    // an account the server's answer decides, not the local cool-down.
    const auto claim = f.safePoint(true);
    QVERIFY(claim);
    QCOMPARE(claim->id, QStringLiteral("srv-7"));
    const auto request = f.server.lastRequest(kCheckPath);
    QCOMPARE(request.method, QStringLiteral("POST"));
    QCOMPARE(request.header(QStringLiteral("authorization")), QStringLiteral("Bearer secret-token"));
    QCOMPARE(request.header(QStringLiteral("accept")), QStringLiteral("application/json"));
    const json body = jsonutil::parse(request.body);
    QCOMPARE(body["deviceId"].get<std::string>(), f.engine->deviceId().toStdString());
    // Only days that reached 60 seconds are sent. The guest's 75 seconds make 2026-03-01 count,
    // the account's 20 seconds on the next day do not.
    QVERIFY(body["days"] == json::array({"2026-03-01"}));
    // The total has no such limit: 75 taken over from the guest and 20 of the account's own.
    QCOMPARE(body["seconds"].get<int>(), 95);
    QCOMPARE(body["sessions"].get<int>(), 1);
    QCOMPARE(body["claim"].get<bool>(), true);
    QCOMPARE(body["accountId"].get<std::string>(), std::string("u1"));
    QVERIFY(body["guestState"].is_object());
    QVERIFY(body.contains("firstUsedAt"));
    // The server's state replaces ours, and the guest's state went with this check.
    QCOMPARE(f.engine->policyState()["serverKey"].get<std::string>(), std::string("kept"));
    // It is dropped from memory and from the stored document, so a later check does not send it
    // twice.
    QVERIFY(!f.engine->document().contains("guestState"));
    QVERIFY(!f.storedDocument(QStringLiteral("u1")).contains("guestState"));
}

void TestSupportPromptController::unknownKindLeavesNoClaim()
{
    SupportFixture f;
    f.signIn();
    f.answerCheck(R"({"id":"d1","kind":"donate"})");
    f.engine->setProfile(account(QStringLiteral("u1")));
    QVERIFY(!f.safePoint());
    // Exactly the spacing between checks, so the second one is allowed to reach the server.
    f.advance(30 * 60);
    f.answerCheck(R"({"id":"s1","kind":"signup"})");
    const auto claim = f.safePoint();   // no claim stood in the way
    QVERIFY(claim);
    QCOMPARE(claim->id, QStringLiteral("s1"));
    QCOMPARE(f.server.requestsTo(kCheckPath), 2);
}

void TestSupportPromptController::offlineAnswerGoesBeforeTheNextCheck()
{
    SupportFixture f;
    f.signIn();
    f.answerCheck(R"({"id":"p9","kind":"signup"})");
    // The server's handler reads this while the test changes it, hence the atomic. The shared
    // pointer is copied into the handler, which keeps the flag alive as long as the handler
    // exists.
    auto respondUp = std::make_shared<std::atomic<bool>>(false);
    f.server.on(QStringLiteral("POST"), kRespondPath, [respondUp](const httplib::Request&, httplib::Response& res) {
        res.status = respondUp->load() ? 200 : 503;
        res.set_content("{}", "application/json");
    });
    f.engine->setProfile(account(QStringLiteral("u1")));
    const auto claim = f.safePoint();
    QVERIFY(claim);
    f.engine->respond(*claim, QStringLiteral("later"));
    // respond() returns before the answer is delivered, so the test waits for the request to
    // arrive.
    QVERIFY(waitUntil([&] { return f.server.requestsTo(kRespondPath) == 1; }));
    // A failed delivery keeps the answer in the document.
    runTask(f.engine->syncOnly());
    QCOMPARE(f.server.requestsTo(kRespondPath), 2);
    QVERIFY(f.storedDocument(QStringLiteral("u1")).contains("pendingResponse"));

    respondUp->store(true);
    f.answerCheck("null");
    // One minute is enough, because answering a claim also forgets the time of the last check.
    f.advance(60);
    QVERIFY(!f.safePoint());
    const QStringList paths = f.requestPaths();
    // The order matters: the kept answer has to reach the server before the check, so that the
    // server decides with the answer known.
    QCOMPARE(paths.mid(paths.size() - 2),
             (QStringList{QStringLiteral("POST ") + kRespondPath, QStringLiteral("POST ") + kCheckPath}));
    const json sent = jsonutil::parse(f.server.lastRequest(kRespondPath).body);
    QVERIFY(sent == (json{{"promptId", "p9"}, {"action", "later"}, {"accountId", "u1"}}));
    QVERIFY(!f.storedDocument(QStringLiteral("u1")).contains("pendingResponse"));
}

void TestSupportPromptController::switchOffIsSentAndKeptPendingWhenOffline()
{
    SupportFixture f;
    f.signIn();
    f.server.respond(QStringLiteral("PUT"), kPreferencePath, 503, "{}");
    f.engine->setProfile(account(QStringLiteral("u1")));
    // The switch takes effect on the device at once, although the server answers 503.
    runTask(f.engine->setEnabled(false));
    QVERIFY(!f.engine->enabled());
    QCOMPARE(QString::fromStdString(f.engine->policyState()["cooldownUntil"].get<std::string>()),
             f.now.addSeconds(7 * kDay).toIso());
    QVERIFY(jsonutil::parse(f.server.lastRequest(kPreferencePath).body) ==
            (json{{"enabled", false}, {"accountId", "u1"}}));
    // The value waiting to be sent is itself false, so the presence of the key marks it as
    // pending, not its truth.
    QVERIFY(f.storedDocument(QStringLiteral("u1"))["pendingPreference"] == json(false));

    // Delivered first at the next check.
    f.server.respond(QStringLiteral("PUT"), kPreferencePath, 200, "{}");
    f.answerCheck("null", R"({"optedOut":true})");
    // The check runs even with prompts switched off, and that is what delivers the kept
    // preference.
    QVERIFY(!f.safePoint());
    // The first entry is the PUT that failed, so it is left out.
    QCOMPARE(f.requestPaths().mid(1),
             (QStringList{QStringLiteral("PUT ") + kPreferencePath, QStringLiteral("POST ") + kCheckPath}));
    QVERIFY(!f.storedDocument(QStringLiteral("u1")).contains("pendingPreference"));

    // Anonymous: stored only.
    SupportFixture g;
    g.engine->setProfile(UserAccessProfile::signedOut());
    runTask(g.engine->setEnabled(false));
    runTask(g.engine->setEnabled(true));
    QVERIFY(g.engine->enabled());
    QCOMPARE(g.server.requestCount(), 0);
}

void TestSupportPromptController::ownerChangeDuringACheckGivesNothing()
{
    SupportFixture f;
    f.signIn();
    // The server takes the request but keeps its reply back until release(), which leaves time to
    // change the owner in between.
    auto held = f.server.hold(QStringLiteral("POST"), kCheckPath, 200,
                              R"({"state":{"fromServer":true},"prompt":{"id":"h1","kind":"signup"}})");
    f.engine->setProfile(account(QStringLiteral("u1")));
    StartedTask<std::optional<SupportPromptClaim>> check(f.engine->safePoint(false));
    // Without this wait the profile could change before the request was sent, and the test would
    // miss the case it is about.
    QVERIFY(waitUntil([&] { return held->arrived(); }));
    f.engine->setProfile(account(QStringLiteral("u2")));
    held->release();
    // The reply did hold a valid prompt, but it was asked for u1 and u2 is the owner now.
    QVERIFY(!check.finish());
    QVERIFY(!f.engine->policyState().contains("fromServer"));
    // A missing state reads as null, on which contains() is false, so these lines also hold if
    // nothing was stored. The reply's state must reach neither account.
    QVERIFY(!f.storedDocument(QStringLiteral("u2"))["state"].contains("fromServer"));
    QVERIFY(!f.storedDocument(QStringLiteral("u1"))["state"].contains("fromServer"));
}

void TestSupportPromptController::failedWriteGivesNothing()
{
    SupportFixture f;
    f.engine->setProfile(UserAccessProfile::signedOut());
    for (int i = 0; i < 3; ++i)
        f.learnDay(900);
    f.advance(7 * kDay);
    // The preferences file can no longer be replaced.
    QVERIFY(QFile::remove(f.prefsPath()));
    // A directory now stands where the file belongs, so writing the preferences fails.
    QVERIFY(QDir().mkdir(f.prefsPath()));
    // The rules would allow an offer here. A claim that cannot be saved is not handed out, since
    // after a restart nothing would remember that it was made.
    QVERIFY(!f.safePoint());
    QVERIFY(!f.engine->lastSaveOk());
    QVERIFY(QDir().rmdir(f.prefsPath()));
    f.advance(60);
    // Only a minute has passed, so the failed attempt did not start the thirty-minute wait.
    QVERIFY(f.safePoint());   // the same rules offer it once the write works again
}

void TestSupportPromptController::serverFailuresGiveNothing_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The reply would be good, so the missing token is the only reason for getting nothing, and no
    // request may go out.
    QTest::newRow("Sign in first") << false << 200 << QByteArray(R"({"state":{},"prompt":{"id":"x","kind":"signup"}})");
    QTest::newRow("503") << true << 503 << QByteArray(R"({"state":{},"prompt":{"id":"x","kind":"signup"}})");
    QTest::newRow("not an object") << true << 200 << QByteArray(R"([{"id":"x","kind":"signup"}])");
    // The prompt in this reply is well formed, but a state of the wrong type rejects the reply as
    // a whole.
    QTest::newRow("state not an object") << true << 200 << QByteArray(R"({"state":[],"prompt":{"id":"x","kind":"signup"}})");
    QTest::newRow("invalid JSON") << true << 200 << QByteArray("{");
}

void TestSupportPromptController::serverFailuresGiveNothing()
{
    QFETCH(bool, token);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SupportFixture f;
    if (token)
        f.signIn();
    f.server.respond(QStringLiteral("POST"), kCheckPath, status, body);
    f.engine->setProfile(account(QStringLiteral("u1")));
    // The finished session is saved whatever becomes of the check, which is why the stored count
    // is 1 in each row.
    QVERIFY(!f.safePoint(true));
    QCOMPARE(f.server.requestsTo(kCheckPath), token ? 1 : 0);
    QCOMPARE(f.storedDocument(QStringLiteral("u1")).value("sessions", 0), 1);   // what was saved stays
    f.advance(30 * 60);
    QVERIFY(!f.safePoint());   // and nothing stays claimed or checking
    // A second request proves that the failure left neither a claim nor a running check behind.
    // Without a token there is still nothing to send.
    QCOMPARE(f.server.requestsTo(kCheckPath), token ? 2 : 0);
}

void TestSupportPromptController::withoutAServerNothingIsOfferedButTimeCounts()
{
    SupportFixture f(false);
    f.engine->setProfile(UserAccessProfile::signedOut());
    for (int i = 0; i < 4; ++i)
        f.learnDay(900);
    f.advance(7 * kDay);
    // Four days of 900 seconds and a further week would satisfy the guest rules in the other
    // tests, so the missing server alone holds the offer back. Time and sessions go on being
    // counted.
    QVERIFY(!f.safePoint(true));
    QCOMPARE(f.docInt("seconds"), 3600);
    QCOMPARE(f.docInt("sessions"), 1);
    QCOMPARE(f.engine->document()["dailySeconds"].size(), size_t(4));
}

ZYV_TEST_MAIN(TestSupportPromptController)
} // namespace tst_support_prompt_controller
#include "tst_support_prompt_controller.moc"
