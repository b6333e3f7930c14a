// Saving a game result: the owner and operation checks, the roads of a first and a repeated
// save, overlapping saves, a guest's result, and awards finished by a later save.
#include "play_result_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "support/error_text.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

bool sameProgression(const PlayResultSaveResult& a, const PlayResultSaveResult& b)
{
    return a.progression.gameId == b.progression.gameId && a.progression.sessionId == b.progression.sessionId
           && a.progression.languageChanges == b.progression.languageChanges
           && a.progression.contextChange == b.progression.contextChange;
}

bool failsWithSqlite(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const sql::SqliteError&) {
        return true;
    }
    return false;
}

} // namespace

class TestPlayResultService : public QObject {
    Q_OBJECT

private slots:
    void savesOnce()
    {
        PlayResultFixture p;
        p.signIn();
        p.playEarlier(24);
        const auto r = PlayResultFixture::shared(p.result());
        const PlayResultSaveResult first = runTask(p.service->saveResult(r));
        QCOMPARE(first.progression.gameId, QStringLiteral("ruror"));
        // Under the score policy only the legacy fields move; the context always does.
        QVERIFY(first.progression.contextChange);
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.committed, 1);
        QVERIFY(p.achievements->achievement(QStringLiteral("games.played.25")));
        QVERIFY(p.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());

        const PlayResultSaveResult again = runTask(p.service->saveResult(r));
        QVERIFY(sameProgression(first, again));
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.committed, 1);
    }

    void overlappingSaves()
    {
        PlayResultFixture p;
        p.signIn();
        const auto r = PlayResultFixture::shared(p.result());
        auto a = p.service->saveResult(r);
        auto b = p.service->saveResult(r);
        const PlayResultSaveResult first = runTask(std::move(a));
        const PlayResultSaveResult second = runTask(std::move(b));
        QVERIFY(sameProgression(first, second));
        QCOMPARE(p.count("game_scores"), 1);
        QCOMPARE(p.committed, 1);
    }

    void guestResult()
    {
        PlayResultFixture p;
        p.guest();
        p.playEarlier(30);
        const auto r = PlayResultFixture::shared(p.result());
        runTask(p.service->saveResult(r));
        const QString id = SqlitePlayResultStore::operationId(*r);
        QVERIFY(id.startsWith(QStringLiteral("[null,")));
        const json awards = p.payload(id).at("awards");
        QVERIFY(awards.at("accountId").is_null());
        QVERIFY(awards.at("candidates").empty());
        QCOMPARE(p.count("achievements"), 0);
    }

    // Each row makes the save stale in another way before it starts; nothing is written.
    void staleSaves_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("signed out") << "signOut";
        QTest::newRow("owner storage rewritten") << "storage";
        QTest::newRow("operation of another policy version") << "operation";
        QTest::newRow("operation of another context") << "operationContext";
    }

    void staleSaves()
    {
        QFETCH(QString, change);
        PlayResultFixture p;
        p.signIn();
        GameResult r = p.result();
        if (change == "signOut") {
            signOut(*p.f.profile);
        } else if (change == "storage") {
            p.f.db->mutateUserScopedStorage([] {});
        } else if (change == "operation") {
            r.scoreOperation = ScoreConsumerOperation(*p.policy, *r.scoreContext, ScoreOperationIdentity::legacy());
        } else {
            ScoreSnapshotContext other = *r.scoreContext;
            other.lease = QStringLiteral("other");
            r.scoreOperation = ScoreConsumerOperation(*p.policy, other, ScoreOperationIdentity::vocabularyFixture());
        }
        const auto shared = PlayResultFixture::shared(r);
        QVERIFY(isStale([&] { runTask(p.service->saveResult(shared)); }));
        QCOMPARE(p.count("game_scores"), 0);
        QCOMPARE(p.count("play_result_operations"), 0);
        QCOMPARE(p.committed, 0);
    }

    void refusesForeignCollaborators()
    {
        PlayResultFixture p;
        p.signIn();
        const auto r = PlayResultFixture::shared(p.result());
        // An equal policy is not the shared one.
        PlayResultService::Collaborators c{p.gameScores, p.progression, p.awards,
                                           [&] { return p.f.profile->profile(); }, p.f.evidence.get(), {},
                                           std::make_shared<const ScoreConsumerPolicy>(*p.policy), p.store};
        QCOMPARE(errorOf([&] { runTask(PlayResultService(c).saveResult(r)); }),
                 QStringLiteral("Result saving requires its original shared score policy."));
        GameResult withoutContext = *r;
        withoutContext.scoreContext.reset();
        QCOMPARE(errorOf([&] { runTask(p.service->saveResult(PlayResultFixture::shared(withoutContext))); }),
                 QStringLiteral("Result saving requires its original shared score policy."));
        // A store over another database file.
        TestHome otherHome;
        auto otherDb = UserDatabase::openAt(otherHome.file(QStringLiteral("other.sqlite")));
        c.policy = p.policy;
        c.store = std::make_shared<SqlitePlayResultStore>(*otherDb);
        QCOMPARE(errorOf([&] { runTask(PlayResultService(c).saveResult(r)); }),
                 QStringLiteral("Result transaction requires one native user database."));
        QCOMPARE(p.count("game_scores"), 0);
    }

    void awardsFinishedByTheNextSave()
    {
        PlayResultFixture p;
        p.signIn();
        p.playEarlier(24);
        p.f.sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_awards BEFORE INSERT ON achievements "
                                      "BEGIN SELECT RAISE(ABORT, 'no awards now'); END"));
        const auto r = PlayResultFixture::shared(p.result());
        QVERIFY(failsWithSqlite([&] { runTask(p.service->saveResult(r)); }));
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.count("achievements"), 0);
        QVERIFY(!p.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());

        p.f.sql().exec(QStringLiteral("DROP TRIGGER refuse_awards"));
        runTask(p.service->saveResult(r));
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.count("achievements"), 1);
        QCOMPARE(p.committed, 1);
        QVERIFY(p.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());
    }

    void resumesForTheOwnerOnly()
    {
        PlayResultFixture p;
        p.signIn();
        p.playEarlier(24);
        p.f.sql().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_awards BEFORE INSERT ON achievements "
                                      "BEGIN SELECT RAISE(ABORT, 'no awards now'); END"));
        const auto r = PlayResultFixture::shared(p.result());
        QVERIFY(failsWithSqlite([&] { runTask(p.service->saveResult(r)); }));
        p.f.sql().exec(QStringLiteral("DROP TRIGGER refuse_awards"));

        ScoreSnapshotContext other = p.f.lifecycle->context();
        other.accountId = QStringLiteral("u-2");
        QVERIFY(isStale([&] { runTask(p.service->resumePendingAwards(other, [] {})); }));
        QVERIFY(isStale([&] { runTask(p.service->resumePendingAwards(p.f.lifecycle->context(), [] { throw StaleScoreSnapshot(); })); }));
        QCOMPARE(runTask(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {})).size(), size_t(1));
        QCOMPARE(p.count("achievements"), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlayResultService)
#include "tst_play_result_service.moc"
