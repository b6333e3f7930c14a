/*
 * Checks which requests go out after a sign-in, in what order, and what is kept when a step fails,
 * the token changes or the account leaves. The earlier tests start from u-1 already signed in and
 * hand the steps of bootstrapSyncSteps to AuthenticatedBootstrapSync, or run one step alone. The
 * later ones start as a guest and let a bootstrap react to the profile, through the Guest helper
 * or a real AppComponent. Both talk to a FakeHttpServer whose held answers let a test change
 * something while a request is under way. The database, preferences, credentials and tokens are
 * shared by the whole process, so startDevice and cleanup must replace them between tests.
 */
#include "app/app_component.h"
#include "app/bootstrap_sync_steps.h"
#include "ui/service_container.h"
#include "app/zyv_app.h"
#include "ui/navigator.h"
#include "platform/http/zyv_api_config.h"
#include "core/auth/access_token_store.h"
#include "core/auth/authenticated_sync_bootstrap.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "features/play/play_favorites_controller.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace {

const char* kNote =
    R"({"word_id":7,"corpus_id":1,"book_id":1,"chapter":1,"verse":1,"word_num":1,"note":"from the server","updated_at":"2024-05-01T10:00:00.000Z"})";

// Wraps kNote as the single row of a backup document. The text "preferences":{} has to keep this
// exact spelling, because favouritesFollowTheMergedDocument swaps it for a filled object by plain
// text replacement.
QByteArray userDataAnswer()
{
    return QByteArray(R"({"accepted":1,"document":{"kind":"zyv.user-data-backup","schemaVersion":1,)"
                      R"("exportedAt":"2024-05-01T10:00:00.000Z","app":{"userDatabaseSchemaVersion":27},)"
                      R"("tables":{"word_notes":[)") +
           kNote + "]},\"preferences\":{}}}";
}

} // namespace

class TestBootstrapSync : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<test::FakeAccountServer> m_accounts;
    size_t m_signInRequests = 0;   // the requests of the sign-in in init, left out of requests()
    std::unique_ptr<ZYVApiConfig> m_config;
    std::unique_ptr<ServiceContainer> m_services;

    // Dereferences m_services unchecked, so it must not be called between cleanup() and the next
    // startDevice().
    ServiceContainer& s() { return *m_services; }
    AccessTokenStore& tokens() { return AccessTokenStore::shared(); }
    std::optional<UtcTime> lastSuccess(const char* id) { return s().get<SyncStatusStore>().lastSuccess(QString::fromLatin1(id)); }
    // Starts at index m_signInRequests and cuts the seven characters of "/api/v1" from the front
    // of each path without checking them, so a GET of /api/v1/forum/topics reads "GET
    // /forum/topics".
    QStringList requests()
    {
        QStringList lines;
        const auto all = m_server->requests();
        for (size_t i = m_signInRequests; i < all.size(); ++i) {
            const auto& r = all[i];
            lines << r.method + QLatin1Char(' ') + r.path.mid(QStringLiteral("/api/v1").size());
        }
        return lines;
    }
    // Reads the first stored suggestion, which is the s-1 that startDevice saves for a signed-in
    // device. A guest device gets no such row, so there is nothing at index 0 to read there.
    SuggestionStatus suggestionStatus()
    {
        return s().get<SuggestionRepository>().suggestions().at(0).status;
    }
    // Runs the steps to their end on the test thread. What they throw comes out of here, which is
    // how secondLeaseTokenChanged can expect StaleScoreSnapshot from this call.
    void run(BootstrapSyncSteps steps)
    {
        runTask(AuthenticatedBootstrapSync(s().get<ScoreSnapshotLifecycle>()).run(std::move(steps)));
    }

    // Sets a good answer for the sync routes but none for GET /forum/topics, which bootstrapOrder
    // counts on. A later respond() or hold() for the same route takes its place, so tests call
    // this first and then change the one answer they are about.
    void answerEverything()
    {
        m_server->respond("POST", "/api/v1/sync/user-data", 200, userDataAnswer());
        m_server->respond("POST", "/api/v1/sync/lesson-progress", 200, R"({"accepted":0})");
        m_server->respond("GET", "/api/v1/sync/lesson-progress", 200, R"({"progress":[]})");
        m_server->respond("POST", "/api/v1/sync/game-scores", 200, R"({"accepted":0})");
        m_server->respond("GET", "/api/v1/sync/game-scores", 200, R"({"scores":[]})");
        // Sends the posted suggestion back under the server's id r-1 with status "submitted". This
        // answer is where the submitted status that suggestionStatus() later reports comes from;
        // the waiting copy went out as pendingLocal.
        m_server->on("POST", "/api/v1/suggestions", [](const httplib::Request& req, httplib::Response& res) {
            json copy = json::parse(req.body);
            copy["id"] = "r-1";
            copy["status"] = "submitted";
            copy["updatedAt"] = "2024-05-02T00:00:00Z";
            res.status = 201;
            res.set_content(copy.dump(), "application/json");
        });
        m_server->respond("GET", "/api/v1/suggestions/mine", 200, R"({"suggestions":[]})");
    }

    // A key that was not stored and a stored empty list both read as an empty list, so a
    // comparison with QStringList() accepts either.
    QStringList favourites() { return Preferences::shared().getStringList(QStringLiteral("play.favoriteGameIds")).value_or(QStringList()); }
    void setFavourites(const QStringList& ids) { Preferences::shared().setStringList(QStringLiteral("play.favoriteGameIds"), ids); }

    // A fresh device with a guest on it and the bootstrap watching, its questions answered here.
    struct Guest {
        // init() has already built a device with u-1 on it, so that one is torn down before the
        // guest's is started. The answers are registered before the bootstrap exists, as it may
        // act as soon as it is built.
        explicit Guest(TestBootstrapSync& t) : test(t)
        {
            t.cleanup();
            t.startDevice(false);
            t.answerEverything();
            AuthenticatedSyncBootstrap::Callbacks c;
            // The callbacks keep the address of this Guest, so it must stay where it was built for
            // as long as the bootstrap lives.
            c.confirmClaimAnonymousProgress = [this] { return ask(this); };
            c.notifyGuestProgressPreserved = [this] { return tell(this); };
            // Builds the steps when they are asked for, from the container that is current at that
            // moment.
            c.syncSteps = [&t] { return bootstrapSyncSteps(t.s()); };
            // With manualTimers set, only delays above zero are parked in pending; zero-delay work
            // still goes through the event loop, so a run can start while its retries stand still.
            // Real timers have the bootstrap as context object, and Qt drops them when it is
            // destroyed.
            c.schedule = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
                if (manualTimers && delay.count() > 0)
                    pending.emplace_back(delay, std::move(fn));
                else
                    QTimer::singleShot(delay, bootstrap.get(), std::move(fn));
            };
            auto& s = t.s();
            bootstrap = std::make_unique<AuthenticatedSyncBootstrap>(s.get<UserProfileController>(),
                                                                     s.get<ScoreSnapshotLifecycle>(),
                                                                     s.get<UserDatabase>(),
                                                                     s.get<UserDataBackupService>(), std::move(c));
            QObject::connect(bootstrap.get(), &AuthenticatedSyncBootstrap::runFinished, bootstrap.get(),
                             [this] { ++runs; });
            // Lets the work begun at construction settle, so that what a test sees afterwards
            // comes from its own sign-in.
            runTask(bootstrap->whenIdle());
        }
        // Ends the bootstrap while the counters and pending, which its callbacks write to, still
        // exist. Left to member order, pending would be destroyed first, since it is declared
        // after bootstrap. A Guest is local to its test, so this also happens before cleanup()
        // takes the services away.
        ~Guest() { bootstrap.reset(); }

        // A static coroutine with the Guest as a parameter: the pointer is copied into the
        // coroutine frame, whereas a capture would belong to a lambda object that may be gone when
        // the coroutine resumes.
        static QCoro::Task<bool> ask(Guest* g)
        {
            ++g->asked;
            if (g->overtake) {
                // Another preparation for the same owner overtakes this one.
                auto& lifecycle = g->test.s().get<ScoreSnapshotLifecycle>();
                // Spawned without waiting, so the question can still be answered while the other
                // preparation goes on. The lambda captures nothing and takes the lifecycle as an
                // argument, because the lambda itself is a temporary that ends with this
                // statement.
                spawn([](ScoreSnapshotLifecycle* l) -> QCoro::Task<> {
                    co_await l->prepareOwnedStorage(l->actualAccountId(),
                                                    [](UserDataGuard) -> QCoro::Task<> { co_return; });
                }(&lifecycle), "overtake");
            }
            // Only 1 is a yes. Both 0 (start fresh) and -1 (dismissed) give false, so the
            // bootstrap cannot tell them apart.
            co_return g->answer == 1;
        }
        static QCoro::Task<> tell(Guest* g)
        {
            ++g->told;
            co_return;
        }
        // Pass wait = false when the run is meant to hang on a held answer or storage is not going
        // to become ready, otherwise the wait times out. A QVERIFY that fails in here leaves only
        // this helper: the failure is recorded, but the test function itself goes on.
        void signIn(const QString& id, bool wait = true)
        {
            test.m_accounts->signIn(test.s().get<UserProfileController>(), test::signedInProfile(id));
            if (wait)
                QVERIFY(waitUntil([&] {
                    return !bootstrap->running() && test.s().get<ScoreSnapshotLifecycle>().storageReady();
                }));
        }
        void signOut()
        {
            test::signOut(test.s().get<UserProfileController>());
            QVERIFY(waitUntil([&] { return !bootstrap->hideRunning(); }));
            // Turns the event loop for another 20 ms after the hide has ended, so that work it
            // queued can run before the test reads the preferences.
            QTest::qWait(20);
        }

        TestBootstrapSync& test;
        std::unique_ptr<AuthenticatedSyncBootstrap> bootstrap;
        int answer = 0;
        int asked = 0;
        int told = 0;
        int runs = 0;
        bool overtake = false;
        bool manualTimers = false;
        // Parked retries, oldest first, so back() is the latest one. Tests empty it before they
        // fire a retry, to tell the next one from the last.
        std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    };

private slots:
    // Qt Test calls this before each test function and each data row, so a row does not inherit
    // the device of the row before.
    void init() { startDevice(true); }

    // Qt Test calls this after each test, and some tests call it themselves to change devices.
    // With no services left it returns at once, so a second call in a row does nothing.
    void cleanup()
    {
        if (!m_services)
            return;
        // The services close while the server they talk to is still up. m_accounts was built on
        // *m_server and so goes before it, and the home directory goes last, once the shared
        // database instance has been let go.
        m_services->dispose();
        m_services.reset();
        m_accounts.reset();
        m_server.reset();
        UserDatabase::resetInstance();
        AccessTokenStore::resetShared();
        m_home.reset();
    }

private:
    // A fresh device over a fresh server: the guest's, or u-1 signed in with storage prepared and
    // one suggestion waiting to go out.
    void startDevice(bool signedIn)
    {
        // The home directory comes first and the shared instances are reset after it, so that what
        // is opened from here on belongs to the new device. The server has to exist before the
        // config, which takes its base URL.
        m_home = std::make_unique<test::TestHome>();
        UserDatabase::resetInstance();
        // Tokens stay in memory and start out empty, so nothing written by an earlier test, such
        // as t-2, is carried over.
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        AccessTokenStore::resetShared();
        m_server = std::make_unique<FakeHttpServer>();
        m_accounts = std::make_unique<test::FakeAccountServer>(*m_server);
        m_config = std::make_unique<ZYVApiConfig>(ZYVApiConfig::forBaseUrl(m_server->baseUrl()));
        m_services = std::make_unique<ServiceContainer>();
        registerServices(*m_services, *m_config);
        m_services->start();
        runTask(s().get<UserProfileController>().load());
        // A guest device has had no sign-in, so requests() lists everything the server got.
        m_signInRequests = 0;
        if (!signedIn)
            return;
        m_accounts->signIn(s().get<UserProfileController>(), test::signedInProfile(QStringLiteral("u-1")),
                           QStringLiteral("t-1"));
        // Counted right after the sign-in and before storage is prepared: a request made by the
        // preparation would show up in requests() and break the expected lists.
        m_signInRequests = m_server->requests().size();
        // The callback has nothing to do, only the result matters. If it is false, QVERIFY leaves
        // startDevice before the suggestion is saved, and Qt Test does not run the test function
        // after a failed init().
        QVERIFY(runTask(s().get<ScoreSnapshotLifecycle>().prepareOwnedStorage(
            QStringLiteral("u-1"), [](UserDataGuard) -> QCoro::Task<> { co_return; })));
        UserSuggestion waiting;
        waiting.id = QStringLiteral("s-1");
        waiting.type = SuggestionType::typoCorrection;
        waiting.status = SuggestionStatus::pendingLocal;
        waiting.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
        // The server's copy is stamped 2024-05-02, a day after this one, so it is the newer of the
        // two. The parse result is dereferenced unchecked, so the literal has to be a valid time.
        waiting.createdAt = waiting.updatedAt = *UtcTime::parse(QStringLiteral("2024-05-01T00:00:00Z"));
        waiting.syncState = QStringLiteral("pending_local");
        s().get<SuggestionRepository>().saveSuggestionGuarded(waiting, [] {});
    }

private slots:

    // Pins the whole order with every sync route answering. Each of the lesson, score and
    // suggestion steps sends its own data before it fetches, and the user data goes ahead of them
    // all.
    void bootstrapOrder()
    {
        answerEverything();
        run(bootstrapSyncSteps(s()));
        const QStringList lines = requests();
        qInfo().noquote() << "bootstrap requests:" << lines.join(QStringLiteral(", "));
        QCOMPARE(lines, (QStringList{"POST /sync/user-data", "POST /sync/lesson-progress", "GET /sync/lesson-progress",
                                     "POST /sync/game-scores", "GET /sync/game-scores", "POST /suggestions",
                                     "GET /suggestions/mine", "GET /forum/topics"}));
        // QVERIFY2 prints the id, which tells which of the five contracts has no recorded success.
        for (const char* id : {"user_data", "forum_drafts", "lesson_progress", "game_scores", "suggestions"})
            QVERIFY2(lastSuccess(id), id);
        QVERIFY(!lastSuccess("forum_posts"));   // the server had no forum: the preview answered
        // The drafts have no request of their own in the list above: they are recorded with the
        // user data, at the very same time.
        QCOMPARE(lastSuccess("forum_drafts"), lastSuccess("user_data"));
        QCOMPARE(suggestionStatus(), SuggestionStatus::submitted);
    }

    // The counterpart to bootstrapOrder: once the topics route answers, even an empty list counts
    // as a success for forum_posts.
    void forumPostsRecordedWhenTheServerAnswers()
    {
        answerEverything();
        m_server->respond("GET", "/api/v1/forum/topics", 200, R"({"topics":[]})");
        run(bootstrapSyncSteps(s()));
        QVERIFY(lastSuccess("forum_posts"));
    }

    void favouritesFollowTheMergedDocument()
    {
        // The play hub has read the favourites already.
        auto& favorites = s().get<PlayFavoritesController>();
        // Loading first leaves the controller with an empty list of its own. The test can then
        // show that the sync reaches a controller that has already read, and not just the stored
        // preference.
        runTask(favorites.load());
        QCOMPARE(favorites.favoriteIds(), QStringList());
        answerEverything();
        QByteArray answer = userDataAnswer();
        answer.replace("\"preferences\":{}", R"("preferences":{"play.favoriteGameIds":["dik-duk","zidiz"]})");
        m_server->respond("POST", "/api/v1/sync/user-data", 200, answer);
        // Connected after load(), so only changes brought by the sync are counted. How many
        // signals there are is left open; one is enough.
        int told = 0;
        connect(&favorites, &ChangeNotifier::changed, this, [&] { ++told; });
        run(bootstrapSyncSteps(s()));
        QCOMPARE(favourites(), (QStringList{"dik-duk", "zidiz"}));
        QCOMPARE(favorites.favoriteIds(), (QStringList{"dik-duk", "zidiz"}));
        QVERIFY(told > 0);
    }

    // A 500 on the first step must not end the run. The failed POST is still one of the eight
    // requests and the other seven follow it, but afterUserData is left out because there was no
    // import to follow up.
    void aFailedUserDataSyncStillRunsTheRest()
    {
        answerEverything();
        m_server->respond("POST", "/api/v1/sync/user-data", 500, "{}");
        auto steps = bootstrapSyncSteps(s());
        int followUps = 0;
        steps.afterUserData = [&followUps]() -> QCoro::Task<> {
            ++followUps;
            co_return;
        };
        run(std::move(steps));
        QCOMPARE(followUps, 0);
        QCOMPARE(requests().size(), 8);
        QVERIFY(!lastSuccess("user_data"));
        QVERIFY(lastSuccess("suggestions"));
    }

    // The import changes the owner context, so a lease taken before it no longer matches. The run
    // has to go on under a second one for the same account, and the later steps prove that it
    // does: all eight requests go out and the suggestion is submitted.
    void secondLease()
    {
        answerEverything();
        auto& lifecycle = s().get<ScoreSnapshotLifecycle>();
        const ScoreSnapshotContext before = lifecycle.context();
        auto steps = bootstrapSyncSteps(s());
        std::vector<ScoreSnapshotContext> seen;
        std::vector<int> requestsBefore;
        // The follow-up runs after the import and before the lesson sync.
        steps.afterUserData = [&seen, &requestsBefore, &lifecycle, this]() -> QCoro::Task<> {
            seen.push_back(lifecycle.context());
            // Takes off the sign-in's requests, so the 1 expected below is the user-data POST
            // alone.
            requestsBefore.push_back(m_server->requestCount() - int(m_signInRequests));
            co_return;
        };
        run(std::move(steps));
        QCOMPARE(seen.size(), size_t(1));
        QCOMPARE(requestsBefore, std::vector<int>{1});
        QVERIFY(!(seen.front() == before));   // the import moved the owner context on
        QCOMPARE(seen.front().accountId, QStringLiteral("u-1"));
        QCOMPARE(requests().size(), 8);
        QCOMPARE(suggestionStatus(), SuggestionStatus::submitted);
    }

    // Changes the token from t-1 to t-2 after the import and before the next step. The run must
    // stop there with StaleScoreSnapshot, while the success already recorded for the user data
    // stays.
    void secondLeaseTokenChanged()
    {
        answerEverything();
        auto steps = bootstrapSyncSteps(s());
        // The original step is copied into inner before steps.userData is overwritten. Calling
        // steps.userData from inside the wrapper would call the wrapper again.
        steps.userData = [inner = steps.userData]() -> QCoro::Task<UserDataSyncResult> {
            UserDataSyncResult result = co_await inner();
            co_await AccessTokenStore::shared().write(QStringLiteral("t-2"));
            co_return result;
        };
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, run(std::move(steps)));
        QCOMPARE(requests(), QStringList{"POST /sync/user-data"});
        QVERIFY(lastSuccess("user_data"));
        QCOMPARE(suggestionStatus(), SuggestionStatus::pendingLocal);
    }

    // The token changes while the last suggestion request is open. By then the server has already
    // answered the POST with "submitted", yet s-1 must stay pendingLocal and r-9 must not appear,
    // since neither answer may be stored under a changed token.
    void tokenChangeMidRun()
    {
        answerEverything();
        auto held = m_server->hold("GET", "/api/v1/suggestions/mine", 200,
                                   R"({"suggestions":[{"id":"r-9","type":"other","status":"approved",)"
                                   R"("targetAppLink":"zyv://verse/GEN/1/2","createdAt":"2024-01-01T00:00:00Z",)"
                                   R"("updatedAt":"2024-01-01T00:00:00Z"}]})");
        StartedTask<void> bootstrap(
            AuthenticatedBootstrapSync(s().get<ScoreSnapshotLifecycle>()).run(bootstrapSyncSteps(s())));
        // Waits until the server has the request; a token written earlier could stop the run at an
        // earlier step and test something else.
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        runTask(tokens().write(QStringLiteral("t-2")));
        held->release();
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, bootstrap.finish());
        QCOMPARE(s().get<SuggestionRepository>().suggestions().size(), size_t(1));   // nothing merged
        QCOMPARE(suggestionStatus(), SuggestionStatus::pendingLocal);
        QVERIFY(!lastSuccess("suggestions"));
        QVERIFY(lastSuccess("game_scores"));
    }

    // Signing out while the scores are being fetched stops the run at that step: no score success
    // is recorded and neither suggestion route is called.
    void signOutDuringSync()
    {
        answerEverything();
        auto held = m_server->hold("GET", "/api/v1/sync/game-scores", 200, R"({"scores":[]})");
        StartedTask<void> bootstrap(
            AuthenticatedBootstrapSync(s().get<ScoreSnapshotLifecycle>()).run(bootstrapSyncSteps(s())));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        test::signOut(s().get<UserProfileController>());
        held->release();
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, bootstrap.finish());
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/suggestions")), 0);
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/suggestions/mine")), 0);
        QVERIFY(!lastSuccess("game_scores"));
        QCOMPARE(suggestionStatus(), SuggestionStatus::pendingLocal);
    }

    // The services close while a step waits for the server: its owner lease ends with them, so the
    // answer merges nothing into the user database and no success is recorded.
    void aStepWaitingWhenTheServicesCloseStops_data()
    {
        // The path in each row is the GET of that step, so the step is held after it has sent its
        // own data and before it can merge the answer.
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("lesson progress") << "lesson_progress" << "/api/v1/sync/lesson-progress"
                                         << QByteArray(R"({"progress":[]})");
        QTest::newRow("game scores") << "game_scores" << "/api/v1/sync/game-scores" << QByteArray(R"({"scores":[]})");
        QTest::newRow("suggestions") << "suggestions" << "/api/v1/suggestions/mine"
                                     << QByteArray(R"({"suggestions":[]})");
    }

    void aStepWaitingWhenTheServicesCloseStops()
    {
        QFETCH(QString, contract);
        QFETCH(QString, path);
        QFETCH(QByteArray, answer);
        answerEverything();
        auto held = m_server->hold(QStringLiteral("GET"), path, 200, answer);
        // Has to outlive the task: step below is a reference into this object, and the running
        // coroutine may still use what the step's function holds.
        const BootstrapSyncSteps steps = bootstrapSyncSteps(s());
        const auto& step = contract == QLatin1String("lesson_progress") ? steps.lessonProgress
                           : contract == QLatin1String("game_scores")   ? steps.gameScores
                                                                         : steps.suggestions;
        StartedTask<void> sync(step());
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        // Disposes the container but keeps the object, so cleanup() will dispose it a second time.
        m_services->dispose();
        held->release();
        try {
            sync.finish();
        } catch (const StaleScoreSnapshot&) {
            // The game-score step ends with the lease's own error; the others keep it.
        }
        // The container is closed, so the status is read through a store built here on the spot.
        QVERIFY(!PreferencesSyncStatusStore().lastSuccess(contract));
    }

    // ---- the first sync after sign-in, run by the bootstrap ------------------------------------

    void claimQuestion_data()
    {
        QTest::addColumn<int>("answer");   // 1 yes, 0 no, -1 dismissed
        QTest::newRow("add to account") << 1;
        QTest::newRow("start fresh") << 0;
        QTest::newRow("dismissed") << -1;
    }
    // The one favourite is what counts as guest progress and makes the bootstrap ask. A yes moves
    // it to the account, so the guest has none after signing out; otherwise the account starts
    // empty and the guest finds it again.
    void claimQuestion()
    {
        QFETCH(int, answer);
        Guest g(*this);
        g.answer = answer;
        setFavourites({QStringLiteral("guest-game")});
        g.signIn(QStringLiteral("u-1"));
        QCOMPARE(g.asked, 1);
        QCOMPARE(g.told, 0);
        QCOMPARE(favourites(), answer == 1 ? QStringList{QStringLiteral("guest-game")} : QStringList());
        // The sync runs whatever the answer was. Its document has empty preferences, and the
        // comparison above shows that these do not wipe a favourite that was taken over.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/api/v1/sync/user-data")), 1);   // the sync ran
        g.signOut();
        QCOMPARE(favourites(), answer == 1 ? QStringList() : QStringList{QStringLiteral("guest-game")});
    }

    // The frame's own question: its dialog shows on the frame's navigator and the learner's click
    // decides. (A question that found no navigator answered no unasked, parking the progress.)
    void claimQuestionInTheFrame_data()
    {
        // The text must match the dialog's button exactly, because the test finds the button by
        // its text.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("scoresKept");
        QTest::newRow("add to account") << "Add to account" << 3;
        QTest::newRow("start fresh") << "Start fresh" << 0;
    }
    void claimQuestionInTheFrame()
    {
        QFETCH(QString, button);
        QFETCH(int, scoresKept);
        cleanup();
        startDevice(false);
        answerEverything();
        sql::Database& db = s().get<UserDatabase>().database();
        // COUNT(*) without grouping gives one row even for an empty table, so the result can be
        // dereferenced.
        const auto scores = [&db] {
            return db.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM game_scores"))->integer(QStringLiteral("n"));
        };
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, "
                                   "elapsed_seconds, played_at) VALUES (?, 1, 1, 1, 1, '2024-01-01T00:00:00.000Z')"),
                    {QStringLiteral("game-%1").arg(i)});
        QWidget window;
        auto* frame = new AppComponent(s(), {}, &window);
        window.resize(900, 600);
        window.show();
        m_accounts->signIn(s().get<UserProfileController>(), test::signedInProfile(QStringLiteral("u-1")));
        QPushButton* choice = nullptr;
        // The route may be on top before its content is built, so each try looks again from the
        // top route down to the button.
        QVERIFY(waitUntil([&] {
            const Route* top = frame->navigator().top();
            if (!top || top->name() != QLatin1String("claimProgressDialog") || !top->content())
                return false;
            for (auto* b : top->content()->findChildren<QPushButton*>())
                if (b->text() == button)
                    choice = b;
            return choice != nullptr;
        }));
        QCOMPARE(scores(), 3);   // nothing moves while the question is open
        choice->click();
        QVERIFY(waitUntil([&] {
            return !frame->navigator().top() && s().get<ScoreSnapshotLifecycle>().storageReady() &&
                   m_server->requestsTo(QStringLiteral("/api/v1/sync/user-data")) == 1;
        }));
        QCOMPARE(scores(), scoresKept);
        // Removes the frame before cleanup() closes the services it was given. If a check fails
        // earlier, the window deletes it as its child when the function returns.
        delete frame;
    }

    // The account is known from its first sign-in, so the second one tells instead of asking. The
    // guest's list is set aside and each side gets its own back: account-game on signing in,
    // guest-game on signing out.
    void knownAccountGetsTheNotice()
    {
        Guest g(*this);
        g.signIn(QStringLiteral("u-1"));   // no progress: nothing asked
        QCOMPARE(g.asked + g.told, 0);
        setFavourites({QStringLiteral("account-game")});
        g.signOut();   // the account's data goes into its snapshot
        setFavourites({QStringLiteral("guest-game")});
        g.signIn(QStringLiteral("u-1"));
        QCOMPARE(g.asked, 0);
        QCOMPARE(g.told, 1);
        QCOMPARE(favourites(), QStringList{QStringLiteral("account-game")});
        g.signOut();
        QCOMPARE(favourites(), QStringList{QStringLiteral("guest-game")});
    }

    void sameOwnerNotificationsStartNoRun()
    {
        Guest g(*this);
        g.signIn(QStringLiteral("u-1"));
        const int runs = g.runs;
        s().get<UserProfileController>().applyDiscussStatus(QStringLiteral("u-1"), QStringLiteral("restricted"));
        // That something does not happen cannot be waited for, so a wrongly started run gets 50 ms
        // to show itself.
        QTest::qWait(50);
        QCOMPARE(g.runs, runs);
    }

    // u-2 signs in while the first upload for u-1 is held. The run under way is not cut off; after
    // the release it ends and another follows for u-2, hence at least two finished runs.
    void aSwitchDuringARunRunsForTheNewAccount()
    {
        Guest g(*this);
        auto held = m_server->hold("POST", "/api/v1/sync/user-data", 200, userDataAnswer());
        g.signIn(QStringLiteral("u-1"), false);
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        m_accounts->signIn(s().get<UserProfileController>(), test::signedInProfile(QStringLiteral("u-2")));
        QVERIFY(g.bootstrap->running());
        held->release();
        QVERIFY(waitUntil([&] { return g.runs >= 2 && !g.bootstrap->running(); }));
        QCOMPARE(g.bootstrap->lastOwnerKey(), QStringLiteral("u-2"));
        QCOMPARE(s().get<ScoreSnapshotLifecycle>().context().accountId, QStringLiteral("u-2"));
        QVERIFY(s().get<ScoreSnapshotLifecycle>().storageReady());
    }

    // The profile is signed in but has no userId, so there is no owner to prepare storage for. The
    // run ends without a question, the guest's favourite stays, and no sync request is sent.
    void anAccountWithoutAUserIdMovesNothing()
    {
        Guest g(*this);
        setFavourites({QStringLiteral("guest-game")});
        UserAccessProfile p;
        p.status = AccountStatus::signedIn;
        p.username = QStringLiteral("ruth");
        const int before = int(m_server->requests().size());
        m_accounts->signIn(s().get<UserProfileController>(), p);
        QVERIFY(waitUntil([&] { return g.runs == 1 && !g.bootstrap->running(); }));
        // The wait above is over at the first moment runs is 1; the extra 50 ms would bring out a
        // second run.
        QTest::qWait(50);
        QCOMPARE(g.runs, 1);
        QCOMPARE(g.asked, 0);
        QCOMPARE(favourites(), QStringList{QStringLiteral("guest-game")});
        QCOMPARE(int(m_server->requests().size()) - before, 2);   // the sign-in's own two requests
    }

    void notReadyBacksOff()
    {
        Guest g(*this);
        g.manualTimers = true;
        setFavourites({QStringLiteral("guest-game")});
        // Each question is overtaken by another preparation, so storage never ends ready here.
        g.overtake = true;
        g.signIn(QStringLiteral("u-1"), false);
        // Each retry fails again and doubles the delay: 1000, then 2000, then 4000 ms. They are
        // fired by hand, so the test does not sit through the seven seconds.
        for (int delay : {1000, 2000, 4000}) {
            QVERIFY(waitUntil([&] { return !g.pending.empty() && g.pending.back().first.count() == delay; }));
            // Copies the function out before clearing, because clear() destroys the stored one and
            // fn() may park the next retry in the same vector.
            auto [ms, fn] = g.pending.back();
            g.pending.clear();
            fn();
        }
        QVERIFY(waitUntil([&] { return !g.pending.empty(); }));
        // The fourth retry is parked by now, at 8000 ms if the doubling holds, and retryDelay()
        // already gives the delay after that one: 16000.
        QCOMPARE(g.bootstrap->retryDelay(), std::chrono::milliseconds(16000));
        // Ready at last: the delay starts over.
        g.overtake = false;
        auto fn = g.pending.back().second;
        g.pending.clear();
        fn();
        QVERIFY(waitUntil([&] { return s().get<ScoreSnapshotLifecycle>().storageReady() && !g.bootstrap->running(); }));
        QCOMPARE(g.bootstrap->retryDelay(), AuthenticatedSyncBootstrap::kFirstRetryDelay);
        // No retry with a positive delay may be left behind once storage is ready.
        QVERIFY(g.pending.empty() || g.pending.back().first.count() == 0);
    }
};

ZYV_TEST_MAIN(TestBootstrapSync)
#include "tst_bootstrap_sync.moc"
