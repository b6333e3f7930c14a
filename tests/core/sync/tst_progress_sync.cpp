/*
 * Checks the syncing of game scores and lesson progress against a local fake server. A sync pushes
 * the local rows first, then pulls the server's rows, stores what is new and records the time of
 * success; the tests read the request log, the repositories, the recorded time and the count of
 * commits. The failure cases expect that nothing is stored or recorded as a success after a
 * malformed answer, a failed request, or a sign-out or lost token on the way. The coordinator
 * tests add that its runs do not overlap and that an error is kept until the next good run.
 */
#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"
#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace tst_progress_sync {

namespace {

const QString kScores = QStringLiteral("/api/v1/sync/game-scores");
const QString kLessons = QStringLiteral("/api/v1/sync/lesson-progress");
// The successes recorded by the syncs are compared with this time, so it has to be the one the
// owner fixture works with.
const char* kNow = test::SyncOwnerFixture::kNow;

UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// The counts and seconds are fixed and match those in scoreJson. The same game, points and time
// given to both therefore describe the same score, once as a local row and once as a server entry.
UserGameScore score(const char* game, int points, const char* playedAt)
{
    UserGameScore s;
    s.gameId = QString::fromLatin1(game);
    s.score = points;
    s.correctCount = 3;
    s.totalCount = 4;
    s.elapsedSeconds = 60;
    s.playedAt = at(playedAt);
    return s;
}

UserLessonProgress lesson(const char* id, const char* status, const char* updatedAt)
{
    UserLessonProgress p;
    p.lessonId = QString::fromLatin1(id);
    p.courseId = QStringLiteral("c-1");
    p.status = QString::fromLatin1(status);
    p.updatedAt = at(updatedAt);
    return p;
}

// The time goes into the text as given, so a test can send another spelling, an offset or no valid
// time at all. The arguments are filled in one after another, so a game name must not contain a
// marker such as %2.
QByteArray scoreJson(const char* game, int points, const char* playedAt)
{
    return QStringLiteral(R"({"gameId":"%1","score":%2,"correctCount":3,"totalCount":4,"elapsedSeconds":60,"playedAt":"%3"})")
        .arg(QString::fromLatin1(game))
        .arg(points)
        .arg(QString::fromLatin1(playedAt))
        .toUtf8();
}

} // namespace

class TestProgressSync : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the repositories go before the owner fixture
    // whose database they are built on.
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<test::SyncOwnerFixture> m_owner;
    std::shared_ptr<SqliteGameScoreRepository> m_scores;
    std::shared_ptr<SqliteLessonProgressRepository> m_lessons;
    // Counts the calls of the commit callback handed to both services. A sync that stores rows is
    // expected to make one call however many rows it adds, and a sync that stores nothing makes
    // none.
    int m_commits = 0;

    // Either argument can be passed as nullopt to get a guest or an account without a token; the
    // defaults give a user who can sync.
    void signIn(std::optional<QString> account = QStringLiteral("u-1"),
                std::optional<QString> token = QStringLiteral("t-1"))
    {
        m_owner->signIn(std::move(account), std::move(token));
    }

    // An empty address selects the fake server of the current test. The unreachable cases pass an
    // address that refuses connections.
    RemoteGameScoreSyncService gameService(const QString& baseUrl = {})
    {
        return RemoteGameScoreSyncService(ZYVApiConfig::forBaseUrl(baseUrl.isEmpty() ? m_server->baseUrl() : baseUrl),
                                          std::chrono::seconds(8), m_owner->status, m_owner->lifecycle.get(),
                                          [this] { ++m_commits; }, m_owner->tokens.get());
    }

    // Returned as a shared pointer because the coordinator takes the service in that form.
    std::shared_ptr<RemoteLessonProgressSyncService> lessonService(const QString& baseUrl = {})
    {
        return std::make_shared<RemoteLessonProgressSyncService>(
            HttpLessonProgressTransport(ZYVApiConfig::forBaseUrl(baseUrl.isEmpty() ? m_server->baseUrl() : baseUrl),
                                        std::chrono::seconds(8)),
            m_owner->status, m_owner->lifecycle.get(), [this] { ++m_commits; }, m_owner->tokens.get());
    }

    // Nothing recorded, nothing committed.
    void verifyNoSuccess()
    {
        // Looks at both kinds of sync, so a failed score sync may not leave a lesson success
        // behind either. A check that fails here returns from this helper only; the calling test
        // is marked as failed but runs on.
        QVERIFY(!m_owner->status->lastSuccess(QStringLiteral("game_scores")));
        QVERIFY(!m_owner->status->lastSuccess(QStringLiteral("lesson_progress")));
        QCOMPARE(m_commits, 0);
    }

    void verifyBearer(const zyv::test::FakeHttpRequest& request)
    {
        QCOMPARE(request.header(QStringLiteral("accept")), QStringLiteral("application/json"));
        QCOMPARE(request.header(QStringLiteral("authorization")), QStringLiteral("Bearer t-1"));
        // The header must appear exactly once, and the empty query below shows that the token is
        // not put into the address as well.
        QCOMPARE(request.headerCount(QStringLiteral("authorization")), 1);
        QVERIFY(request.query.isEmpty());
    }

private slots:
    // Qt Test calls this before each test and before each row of a table, so rows share neither
    // requests nor stored data.
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // The repositories are released first because they use the database of the old owner
        // fixture, which is replaced two lines further down.
        m_scores.reset();
        m_lessons.reset();
        m_owner = std::make_unique<test::SyncOwnerFixture>();
        m_scores = std::make_shared<SqliteGameScoreRepository>(*m_owner->db);
        m_lessons = std::make_shared<SqliteLessonProgressRepository>(*m_owner->db);
        m_commits = 0;
    }

    void gameScoresPushEverythingAndAddWhatIsMissing()
    {
        signIn();
        m_scores->recordGameScore(score("zidiz", 10, "2024-01-02T10:00:00.000Z"));   // id 1
        m_scores->recordGameScore(score("viri", 7, "2024-01-03T10:00:00.250Z"));     // id 2
        m_server->respond("POST", kScores, 200, R"({"accepted":2})");
        // A copy of a local score (with the server's own id), and one new score sent twice.
        m_server->respond("GET", kScores, 200,
                          R"({"scores":[)" + scoreJson("zidiz", 10, "2024-01-02T10:00:00Z").replace("{", R"({"id":"srv-9",)") +
                              "," + scoreJson("rizuz", 4, "2024-01-04T09:00:00.000Z") + "," +
                              scoreJson("rizuz", 4, "2024-01-04T09:00:00.000Z") + "]}");
        // Three entries are pulled, but one row is added. The zidiz entry differs from the local
        // one only in its server id and in the missing milliseconds, and the rizuz entry is listed
        // twice, so the two local rows become three.
        runTask(gameService().syncLocalScores(m_scores));

        // The log has the push before the pull, so the server already has the local rows when it
        // is asked for its own.
        const auto log = m_server->requests();
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(log[0].method, QStringLiteral("POST"));
        QCOMPARE(log[0].path, kScores);
        verifyBearer(log[0]);
        QCOMPARE(log[0].header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        // Newest played first; the played-at time doubles as the update time.
        QCOMPARE(log[0].body,
                 QByteArray(R"({"scores":[)"
                            R"({"clientRecordId":"local-2","gameId":"viri","score":7,"correctCount":3,"totalCount":4,"elapsedSeconds":60,"playedAt":"2024-01-03T10:00:00.250Z","updatedAt":"2024-01-03T10:00:00.250Z"},)"
                            R"({"clientRecordId":"local-1","gameId":"zidiz","score":10,"correctCount":3,"totalCount":4,"elapsedSeconds":60,"playedAt":"2024-01-02T10:00:00.000Z","updatedAt":"2024-01-02T10:00:00.000Z"}]})"));
        QCOMPARE(log[1].method, QStringLiteral("GET"));
        verifyBearer(log[1]);
        QVERIFY(log[1].body.isEmpty());

        const auto stored = m_scores->allGameScores();
        QCOMPARE(stored.size(), size_t(3));
        // The newest score is listed first, and its id 3 is simply the next local number after 1
        // and 2.
        QCOMPARE(stored.front().gameId, QStringLiteral("rizuz"));
        QCOMPARE(stored.front().scoreId, std::optional<int64_t>(3));
        QCOMPARE(m_commits, 1);
        QCOMPARE(m_owner->status->lastSuccess(QStringLiteral("game_scores")), at(kNow));

        // A score that was never stored is sent under an id made of its values.
        QCOMPARE(runTask(gameService().pushScores({score("zidiz", 10, "2024-01-02T10:00:00Z")}, QStringLiteral("t-1"))),
                 int64_t(2));
        // The id joins game, score, correct count, total count, seconds and the time with
        // milliseconds. The push returned 2 although one score was sent, because the result is the
        // server's "accepted" number and not a count of the rows sent.
        QCOMPARE(m_server->lastRequest(kScores).body,
                 QByteArray(R"({"scores":[{"clientRecordId":"local-zidiz-10-3-4-60-2024-01-02T10:00:00.000Z",)"
                            R"("gameId":"zidiz","score":10,"correctCount":3,"totalCount":4,"elapsedSeconds":60,)"
                            R"("playedAt":"2024-01-02T10:00:00.000Z","updatedAt":"2024-01-02T10:00:00.000Z"}]})"));
    }

    void lessonProgressNewerRowsWin()
    {
        signIn();
        // Three cases meet in this test: l-1 has the same update time on both sides, l-2 is newer
        // on the server by one millisecond, and l-3 exists on the server alone.
        auto l1 = lesson("l-1", "notStarted", "2024-02-01T09:00:00.000Z");
        auto l2 = lesson("l-2", "inProgress", "2024-02-01T10:00:00.000Z");
        l2.startedAt = at("2024-02-01T08:00:00Z");
        // The half second checks the written form: .5 has to go out as .500.
        l2.completedAt = at("2024-02-01T08:30:00.5Z");
        m_lessons->saveLessonProgress(l1);
        m_lessons->saveLessonProgress(l2);
        m_server->respond("POST", kLessons, 200, R"({"accepted":5})");
        m_server->respond("GET", kLessons, 200, R"({"progress":[)"
                                                R"({"lessonId":"l-1","courseId":"c-1","status":"completed","updatedAt":"2024-02-01T09:00:00Z"},)"
                                                R"({"lessonId":"l-2","courseId":"c-1","status":"completed","updatedAt":"2024-02-01T10:00:00.001Z","startedAt":"2024-02-01T08:00:00Z","completedAt":"2024-02-01T10:00:00Z"},)"
                                                R"({"lessonId":"l-3","courseId":"c-2","status":"inProgress","updatedAt":"2024-02-02T10:00:00Z","startedAt":"","completedAt":null}]})");
        const auto result = runTask(lessonService()->syncLocalProgress(m_lessons));
        // The 5 is taken over from the server's "accepted" answer although two rows were sent. The
        // 2 stands for the rows that changed here, l-2 and l-3.
        QCOMPARE(result, (LessonProgressSyncResult{5, 2, false}));

        const auto log = m_server->requests();
        QCOMPARE(log.size(), size_t(2));
        verifyBearer(log[0]);
        // The row updated last is sent first. Times that are not set are sent as null; their keys
        // are not left out.
        QCOMPARE(log[0].body,
                 QByteArray(R"({"progress":[)"
                            R"({"lessonId":"l-2","courseId":"c-1","status":"inProgress","startedAt":"2024-02-01T08:00:00.000Z","completedAt":"2024-02-01T08:30:00.500Z","updatedAt":"2024-02-01T10:00:00.000Z"},)"
                            R"({"lessonId":"l-1","courseId":"c-1","status":"notStarted","startedAt":null,"completedAt":null,"updatedAt":"2024-02-01T09:00:00.000Z"}]})"));
        QCOMPARE(log[1].method, QStringLiteral("GET"));
        verifyBearer(log[1]);

        QCOMPARE(m_lessons->lessonProgress("l-1")->status, QStringLiteral("notStarted"));   // a tie keeps the local row
        QCOMPARE(m_lessons->lessonProgress("l-2")->status, QStringLiteral("completed"));
        // An empty text and a null both have to read as no time and may not make the entry
        // malformed.
        const auto l3 = m_lessons->lessonProgress("l-3");
        QVERIFY(l3);
        QVERIFY(!l3->startedAt);
        QVERIFY(!l3->completedAt);
        QCOMPARE(m_commits, 1);
        QCOMPARE(m_owner->status->lastSuccess(QStringLiteral("lesson_progress")), at(kNow));
    }

    // Four answers that add nothing: the key is absent, null or empty, or it lists a score that is
    // already stored.
    void nothingNewStillRecordsTheSuccess_data()
    {
        QTest::addColumn<QByteArray>("pull");
        QTest::newRow("no key") << QByteArray("{}");
        QTest::newRow("null") << QByteArray(R"({"scores":null})");
        QTest::newRow("empty") << QByteArray(R"({"scores":[]})");
        // 11:00 at an offset of one hour is the same instant as the local 10:00 in UTC, so times
        // must be compared as instants and not as text.
        QTest::newRow("only what is here") << QByteArray(R"({"scores":[)" + scoreJson("zidiz", 10, "2024-01-02T11:00:00+01:00") + "]}");
    }

    void nothingNewStillRecordsTheSuccess()
    {
        QFETCH(QByteArray, pull);
        signIn();
        m_scores->recordGameScore(score("zidiz", 10, "2024-01-02T10:00:00.000Z"));
        // The answer to the push has no "accepted" number here, and the sync must go on
        // regardless.
        m_server->respond("POST", kScores, 200, "{}");
        m_server->respond("GET", kScores, 200, pull);
        runTask(gameService().syncLocalScores(m_scores));
        QCOMPARE(m_scores->allGameScores().size(), size_t(1));
        // Nothing was stored, so the commit callback stays silent, but the time of the success is
        // recorded all the same.
        QCOMPARE(m_commits, 0);
        QCOMPARE(m_owner->status->lastSuccess(QStringLiteral("game_scores")), at(kNow));
    }

    // Each row has one defect, and the last column is a part that the error text must contain.
    // Where it is a key, the quotation marks belong to it, so the message has to name the key
    // itself.
    void malformedAnswersNameTheKey_data()
    {
        QTest::addColumn<bool>("lessons");
        QTest::addColumn<QByteArray>("pull");
        QTest::addColumn<QString>("key");
        const QByteArray good = scoreJson("rizuz", 4, "2024-01-04T09:00:00Z");
        // A good entry stands before the bad one. It may not be stored either, so the whole answer
        // has to be read before the first row is written.
        QTest::newRow("entry not an object") << false << QByteArray(R"({"scores":[)" + good + ",7]}") << "\"scores\"";
        QTest::newRow("list not a list") << false << QByteArray(R"({"scores":{"a":1}})") << "\"scores\"";
        QTest::newRow("game id missing") << false
                                         << QByteArray(R"({"scores":[{"score":1,"correctCount":1,"totalCount":1,"elapsedSeconds":1,"playedAt":"2024-01-01T00:00:00Z"}]})")
                                         << "\"gameId\"";
        // A fraction is refused and not rounded. The entry is copied first because replace changes
        // the bytes in place and the original is needed again.
        QTest::newRow("score 3.5") << false << QByteArray(R"({"scores":[)" + good + "," + QByteArray(good).replace("\"score\":4", "\"score\":3.5") + "]}") << "\"score\"";
        QTest::newRow("seconds as text") << false << QByteArray(R"({"scores":[)" + QByteArray(good).replace("\"elapsedSeconds\":60", "\"elapsedSeconds\":\"60\"") + "]}") << "\"elapsedSeconds\"";
        QTest::newRow("played at no time") << false << QByteArray(R"({"scores":[)" + QByteArray(good).replace("2024-01-04T09:00:00Z", "soon") + "]}") << "\"playedAt\"";
        QTest::newRow("not JSON") << false << QByteArray("<html>") << "JSON";
        QTest::newRow("answer not an object") << true << QByteArray("[]") << "object";
        QTest::newRow("updated at missing") << true << QByteArray(R"({"progress":[{"lessonId":"l-9","courseId":"c","status":"completed"}]})") << "\"updatedAt\"";
        QTest::newRow("updated at no time") << true << QByteArray(R"({"progress":[{"lessonId":"l-9","courseId":"c","status":"completed","updatedAt":"yesterday"}]})") << "\"updatedAt\"";
        // A null is refused for the course id, whereas a null start or completion time is accepted
        // elsewhere.
        QTest::newRow("course id null") << true << QByteArray(R"({"progress":[{"lessonId":"l-9","courseId":null,"status":"completed","updatedAt":"2024-01-01T00:00:00Z"}]})") << "\"courseId\"";
        QTest::newRow("lesson entry a text") << true << QByteArray(R"({"progress":["l-9"]})") << "\"progress\"";
    }

    void malformedAnswersNameTheKey()
    {
        QFETCH(bool, lessons);
        QFETCH(QByteArray, pull);
        QFETCH(QString, key);
        signIn();
        const QString path = lessons ? kLessons : kScores;
        // The push succeeds in each row, so the failure must come from reading the pull.
        m_server->respond("POST", path, 200, R"({"accepted":0})");
        m_server->respond("GET", path, 200, pull);
        // Kept outside the try block so that it can be checked after the catch. An error of
        // another type is not caught here and fails the test.
        QString message;
        try {
            if (lessons)
                runTask(lessonService()->syncLocalProgress(m_lessons));
            else
                runTask(gameService().syncLocalScores(m_scores));
            QFAIL("the sync did not fail");
        } catch (const ZYVResponseFormatError& error) {
            message = QString::fromUtf8(error.what());
        }
        QVERIFY2(message.contains(key), qPrintable(message));
        QVERIFY(m_scores->allGameScores().empty());
        QVERIFY(m_lessons->allLessonProgress().empty());
        verifyNoSuccess();
    }

    // The status 0 marks the rows in which no HTTP answer arrives at all.
    void failedRequests_data()
    {
        QTest::addColumn<bool>("lessons");
        QTest::addColumn<QString>("failing");   // "POST", "GET" or "unreachable"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("score push 500") << false << "POST" << 500 << "Game score sync failed with status 500.";
        QTest::newRow("score pull 401") << false << "GET" << 401 << "Game score sync failed with status 401.";
        QTest::newRow("lesson push 503") << true << "POST" << 503 << "Lesson progress sync failed with status 503.";
        QTest::newRow("scores unreachable") << false << "unreachable" << 0 << "No Internet Access.";
        QTest::newRow("lessons unreachable") << true << "unreachable" << 0 << "No Internet Access.";
    }

    void failedRequests()
    {
        QFETCH(bool, lessons);
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QString, message);
        signIn();
        const QString path = lessons ? kLessons : kScores;
        // Just the request named by the row gets the error status; the other one answers 200. In
        // the unreachable rows neither answer is used.
        m_server->respond("POST", path, failing == "POST" ? status : 200, R"({"detail":"no"})");
        m_server->respond("GET", path, failing == "GET" ? status : 200, "{}");
        // The empty text makes the service helpers fall back to the fake server.
        const QString base = failing == "unreachable" ? FakeHttpServer::refusedBaseUrl() : QString();
        QString caught;
        try {
            if (lessons)
                runTask(lessonService(base)->syncLocalProgress(m_lessons));
            else
                runTask(gameService(base).syncLocalScores(m_scores));
            QFAIL("the sync did not fail");
        } catch (const UserFacingError& error) {
            caught = error.message();
            // A refused connection and an error status must be told apart by type: the first
            // counts as no internet access and as neither sync exception, the second arrives as
            // the exception of the sync that was run.
            QCOMPARE(isNoInternetAccessError(error), failing == "unreachable");
            QCOMPARE(dynamic_cast<const GameScoreSyncException*>(&error) != nullptr, !lessons && status != 0);
            QCOMPARE(dynamic_cast<const LessonProgressSyncException*>(&error) != nullptr, lessons && status != 0);
        }
        QCOMPARE(caught, message);
        verifyNoSuccess();
    }

    // Three of the four combinations of account and token are listed; the fourth, with both
    // present, is the one that can sync. A token alone is not enough, and neither is an account
    // alone.
    void nobodyWhoCanSyncSendsNothing_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("token");
        QTest::newRow("guest") << false << false;
        QTest::newRow("guest with a token") << false << true;
        QTest::newRow("account without token") << true << false;
    }

    void nobodyWhoCanSyncSendsNothing()
    {
        QFETCH(bool, account);
        QFETCH(bool, token);
        // The nullopt values replace the defaults of signIn, which would otherwise sign a full
        // user in.
        signIn(account ? std::optional<QString>(QStringLiteral("u-1")) : std::nullopt,
               token ? std::optional<QString>(QStringLiteral("t-1")) : std::nullopt);
        // Skipping is not an error: the score sync ends without throwing, and the lesson sync
        // reports it in its result.
        runTask(gameService().syncLocalScores(m_scores));
        QCOMPARE(runTask(lessonService()->syncLocalProgress(m_lessons)), LessonProgressSyncResult::skippedResult());
        QCOMPARE(m_server->requestCount(), 0);
        verifyNoSuccess();
    }

    void coordinatorKeepsTheErrorOfAFailedPull()
    {
        signIn();
        m_lessons->saveLessonProgress(lesson("l-1", "inProgress", "2024-02-01T09:00:00Z"));
        m_server->respond("POST", kLessons, 200, R"({"accepted":1})");
        m_server->respond("GET", kLessons, 500, R"({"detail":"boom"})");
        LessonProgressSyncCoordinator coordinator;
        // Attached before the run starts, so it sees the notifications of the whole run, two in
        // all.
        QSignalSpy changes(&coordinator, &ChangeNotifier::changed);
        const auto result = runTask(coordinator.sync(m_lessons, lessonService()));
        // The failed pull does not reach the caller as an exception. The coordinator answers with
        // the skipped result and keeps the message for whoever displays it.
        QCOMPARE(result, LessonProgressSyncResult::skippedResult());
        QCOMPARE(coordinator.lastResult(), LessonProgressSyncResult::skippedResult());
        QCOMPARE(coordinator.lastErrorMessage(), QStringLiteral("Lesson progress sync failed with status 500."));
        QVERIFY(!coordinator.lastSuccessAt());
        QVERIFY(!coordinator.isSyncing());
        QCOMPARE(changes.count(), 2);
        // The push went out and stays pushed.
        const auto log = m_server->requests();
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(log[0].method, QStringLiteral("POST"));
        QVERIFY(log[0].body.contains("\"l-1\""));
        verifyNoSuccess();

        // The next run clears the error.
        m_server->respond("GET", kLessons, 200, R"({"progress":[]})");
        // The push answer from above is still set up, which is where the 1 comes from; the empty
        // pull gives the 0.
        QCOMPARE(runTask(coordinator.sync(m_lessons, lessonService())), (LessonProgressSyncResult{1, 0, false}));
        QVERIFY(!coordinator.lastError());
        QVERIFY(coordinator.lastSuccessAt());
    }

    void coordinatorRunsOneSyncAtATime()
    {
        signIn();
        // The delay keeps the first run busy long enough for the second call to fall into it.
        m_server->respondAfter("POST", kLessons, std::chrono::milliseconds(300), 200, R"({"accepted":1})");
        m_server->respond("GET", kLessons, 200, R"({"progress":[]})");
        LessonProgressSyncCoordinator coordinator;
        const auto service = lessonService();

        auto first = coordinator.sync(m_lessons, service);
        // The run counts as started as soon as sync returns, before the task is waited for.
        // Otherwise the next call could slip in beside it.
        QVERIFY(coordinator.isSyncing());
        // Attached after the first run has begun, so it shows that the turned-away call sends no
        // notification of its own.
        QSignalSpy changes(&coordinator, &ChangeNotifier::changed);
        // No run has finished yet, so there is no earlier result to hand out and the answer is the
        // skipped one.
        QCOMPARE(runTask(coordinator.sync(m_lessons, service)), LessonProgressSyncResult::skippedResult());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(runTask(std::move(first)), (LessonProgressSyncResult{1, 0, false}));
        // Two requests are one push and one pull, so the overlapping call sent nothing.
        QCOMPARE(m_server->requestCount(), 2);

        // While a later run is held, a call answers the previous result.
        auto second = coordinator.sync(m_lessons, service);
        QCOMPARE(runTask(coordinator.sync(m_lessons, service)), (LessonProgressSyncResult{1, 0, false}));
        runTask(std::move(second));
        // Two complete runs with two requests each; the call made during the second run added
        // none.
        QCOMPARE(m_server->requestCount(), 4);
    }

    void aTokenRemovedDuringThePullStopsTheSync()
    {
        signIn();
        m_server->respond("POST", kScores, 200, "{}");
        // The delay leaves time to remove the token while the pull is still waiting for its
        // answer.
        m_server->respondAfter("GET", kScores, std::chrono::milliseconds(400), 200,
                               R"({"scores":[)" + scoreJson("rizuz", 4, "2024-01-04T09:00:00Z") + "]}");
        auto sync = gameService().syncLocalScores(m_scores);
        // A count of two means that the push is over and the pull has reached the server. Removing
        // the token earlier would test another moment of the sync.
        QVERIFY(waitUntil([&] { return m_server->requestCount() == 2; }));
        runTask(m_owner->tokens->remove());
        // The pulled score arrives intact but belongs to a sign-in that no longer holds, so the
        // sync must throw and may not store it.
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(std::move(sync)));
        QVERIFY(m_scores->allGameScores().empty());
        verifyNoSuccess();
    }

    void aSignOutDuringThePushStopsTheLessonSync()
    {
        signIn();
        // Here the push is the slow request. The pull answer is set up as well, so a sync that
        // wrongly went on would store l-9 and be noticed.
        m_server->respondAfter("POST", kLessons, std::chrono::milliseconds(300), 200, "{}");
        m_server->respond("GET", kLessons, 200, R"({"progress":[{"lessonId":"l-9","courseId":"c","status":"completed","updatedAt":"2024-01-01T00:00:00Z"}]})");
        auto sync = lessonService()->syncLocalProgress(m_lessons);
        // Signing out has to wait until the push has arrived; before that, the sync might be
        // skipped instead of stopped.
        QVERIFY(waitUntil([&] { return m_server->requestCount() == 1; }));
        m_owner->signOut();
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(std::move(sync)));
        QCOMPARE(m_server->requestCount(), 1);   // the pull was never sent
        QVERIFY(m_lessons->allLessonProgress().empty());
        verifyNoSuccess();
    }
};

ZYV_TEST_MAIN(TestProgressSync)
} // namespace tst_progress_sync
#include "tst_progress_sync.moc"
