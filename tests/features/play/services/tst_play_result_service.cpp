// Saving a game result: the owner and operation checks, the roads of a first and a repeated
// save, overlapping saves, a guest's result, and awards finished by a later save.
#include "play_result_fixture.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "support/error_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A repeated save must hand back the progression of the first one, so both answers are compared by
// game, session, language changes and context change.
bool sameProgression(const PlayResultSaveResult& a, const PlayResultSaveResult& b)
{
    return a.progression.gameId == b.progression.gameId && a.progression.sessionId == b.progression.sessionId
           && a.progression.languageChanges == b.progression.languageChanges
           && a.progression.contextChange == b.progression.contextChange;
}

// Only an SQLite error counts, which is how a refused insert surfaces. Any other exception, a
// stale snapshot for instance, passes through, so a save that breaks for another reason is not
// taken for a storage failure.
bool failsWithSqlite(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const sql::SqliteError&) {
        return true;
    }
    return false;
}

// Lessons read while other progress lands: the first `moves` reads announce a change of the scores,
// so the signal capture that made them is stale by its end.
class MovingLessons final : public LessonProgressRepository {
public:
    MovingLessons(UserDatabase& db, ProgressionRefreshSignal& refresh, int moves)
        : m_inner(db), m_refresh(refresh), m_moves(moves)
    {
    }
    // Counts the calls of allLessonProgress alone; signalCaptureRetries reads it as the number of
    // captures tried.
    int reads = 0;

    std::optional<UserLessonProgress> lessonProgress(const QString& id) override { return m_inner.lessonProgress(id); }
    std::vector<UserLessonProgress> lessonProgressForCourse(const QString& id) override
    {
        return m_inner.lessonProgressForCourse(id);
    }
    std::vector<UserLessonProgress> allLessonProgress() override
    {
        // The count rises first, so with two moves, reads 1 and 2 announce a change and read 3 is
        // quiet. The announcement falls inside the capture that is reading, which is what makes
        // that capture stale.
        if (++reads <= m_moves)
            m_refresh.committed();
        return m_inner.allLessonProgress();
    }
    void saveLessonProgress(const UserLessonProgress& progress) override { m_inner.saveLessonProgress(progress); }
    int mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& progress, const UserDataGuard& guard) override
    {
        return m_inner.mergeLessonProgressGuarded(progress, guard);
    }

private:
    SqliteLessonProgressRepository m_inner;
    ProgressionRefreshSignal& m_refresh;
    int m_moves;
};

// Makes storage fail for one table while the others keep working. A temporary trigger belongs to
// its connection, so the code under test has to write through this same one. ABORT undoes the
// refused statement and reports an error. SQL cannot bind a table name, so it goes into the text,
// at both %1 marks.
void refuseInserts(sql::Database& db, const char* table)
{
    db.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'not now'); END")
                .arg(QLatin1String(table)));
}

// Needs an earlier refuseInserts for the same table: without IF EXISTS, dropping a missing trigger
// is an error itself.
void allowInserts(sql::Database& db, const char* table)
{
    db.exec(QStringLiteral("DROP TRIGGER refuse_%1").arg(QLatin1String(table)));
}

} // namespace

// Each test builds its own fixture, so the row counts are absolute. A save is judged by its answer
// or error, by the rows it leaves, and by p.committed, which rises for a newly stored result but
// not for a repeated save.
class TestPlayResultService : public QObject {
    Q_OBJECT

private slots:
    void savesOnce()
    {
        PlayResultFixture p;
        p.signIn();
        // These 24 games make the saved one the 25th, the number that unlocks games.played.25.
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

    // Both saves are requested before either is run to its end, so neither can rely on the other
    // having finished. One row is stored, and both callers get the same progression.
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

    // Thirty earlier games are past the mark of 25, so the empty candidate list comes from the
    // missing account and not from too few games. The operation id holds JSON null where an
    // account would stand.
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
            // The callback changes no row; passing through the owner's storage mutation is enough
            // to make the earlier result stale.
            p.f.db->mutateUserScopedStorage([] {});
        } else if (change == "operation") {
            r.scoreOperation = ScoreConsumerOperation(*p.policy, *r.scoreContext, ScoreOperationIdentity::legacy());
        } else {
            ScoreSnapshotContext other = *r.scoreContext;
            // One differing field is enough for a refusal: the account and the rest of the context
            // are copied unchanged.
            other.lease = QStringLiteral("other");
            r.scoreOperation = ScoreConsumerOperation(*p.policy, other, ScoreOperationIdentity::vocabularyFixture());
        }
        const auto shared = PlayResultFixture::shared(r);
        QVERIFY(isStale([&] { runTask(p.service->saveResult(shared)); }));
        QCOMPARE(p.count("game_scores"), 0);
        QCOMPARE(p.count("play_result_operations"), 0);
        QCOMPARE(p.committed, 0);
    }

    // A capture that goes stale is tried again, up to three attempts in all.
    void signalCaptureRetries_data()
    {
        QTest::addColumn<int>("staleCaptures");
        QTest::addColumn<bool>("saved");
        QTest::newRow("stale twice, then fine") << 2 << true;
        QTest::newRow("stale three times") << 3 << false;
    }

    void signalCaptureRetries()
    {
        QFETCH(int, staleCaptures);
        QFETCH(bool, saved);
        PlayResultFixture p;
        p.signIn();
        auto lessons = std::make_shared<MovingLessons>(*p.f.db, *p.f.refresh, staleCaptures);
        // Set before build(), so that the collaborators made there read lessons through the moving
        // repository.
        p.lessonProgress = lessons;
        p.build();
        const auto r = PlayResultFixture::shared(p.result());
        if (saved)
            runTask(p.service->saveResult(r));
        else
            QVERIFY(isStale([&] { runTask(p.service->saveResult(r)); }));
        // Both rows end at three reads for different reasons: after two stale captures the third
        // succeeds, while after three stale ones the save gives up without a fourth.
        QCOMPARE(lessons->reads, 3);
        QCOMPARE(p.count("game_scores"), saved ? 1 : 0);
        QCOMPARE(p.count("play_result_operations"), saved ? 1 : 0);
    }

    // An answer refused by storage stays pending in the session buffer, which the result shares.
    // The save flushes that buffer before it stores the result, so while the flush fails both
    // result tables stay empty and the whole save can be repeated.
    void evidenceStillPending()
    {
        PlayResultFixture p;
        p.signIn();
        auto buffer = std::make_shared<ScoringSessionBuffer>();
        GameResult r = p.result();
        r.scoring = buffer;
        const auto shared = PlayResultFixture::shared(r);
        // The answer cannot be stored, during the game nor by the save's flush.
        refuseInserts(p.f.sql(), "scoring_attempts");
        ScoringCapture answer = ScoreReadFixture::hebrewWord(0);
        answer.questionKey = buffer->questionKey(QStringLiteral("prompt-1"));
        auto capture = p.f.evidence->capture(*buffer, answer);
        QVERIFY(capture);
        QCOMPARE(errorOf([&] { runTask(std::move(*capture)); }),
                 QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        QCOMPARE(errorOf([&] { runTask(p.service->saveResult(shared)); }),
                 QStringLiteral("Progress is waiting for local storage. Please retry saving."));
        QCOMPARE(p.count("game_scores"), 0);
        QCOMPARE(p.count("play_result_operations"), 0);

        // Once storage takes it, the retry stores the answer and the result.
        allowInserts(p.f.sql(), "scoring_attempts");
        runTask(p.service->saveResult(shared));
        QVERIFY(!buffer->hasPending());
        // Storing the answer was tried three times, by the capture and by two saves, and still
        // leaves a single row.
        QCOMPARE(p.count("scoring_attempts"), 1);
        QCOMPARE(p.count("game_scores"), 1);
        QCOMPARE(p.committed, 1);
    }

    // The operation was captured under a score lifecycle that is gone since: a stored result is
    // answered from storage (its pending awards finished), an unstored one is refused.
    void staleOperation_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("result stored, awards pending") << true;
        QTest::newRow("result not stored") << false;
    }

    // Both rows use the same kind of stale operation and differ only in whether the result is
    // already stored. The stored result has to be looked up before staleness can refuse the save,
    // or its pending awards could not be finished this way.
    void staleOperation()
    {
        QFETCH(bool, stored);
        PlayResultFixture p;
        p.signIn();
        p.playEarlier(24);
        GameResult r = p.result();
        if (stored) {
            // Refusing achievements breaks the save only after the result is stored, which leaves
            // a committed record with its awards pending.
            refuseInserts(p.f.sql(), "achievements");
            QVERIFY(failsWithSqlite([&] { runTask(p.service->saveResult(PlayResultFixture::shared(r))); }));
            allowInserts(p.f.sql(), "achievements");
        }
        const ScoreSnapshotContext context = *r.scoreContext;
        // The second repository reports the very same context, so only the end of its lifetime can
        // make the operation stale.
        auto replaced = std::make_shared<ScoreSnapshotRepository>(
            ScoreSnapshotRepository::Sources{[context] { return context; }, [] { return true; }, nullptr, {}});
        // The capture has to come before dispose(): the operation must belong to a lifecycle that
        // was live once and has ended since.
        r.scoreOperation = ScoreConsumerPolicy(replaced, context).captureOperation();
        replaced->dispose();
        const auto stale = PlayResultFixture::shared(r);

        if (!stored) {
            QVERIFY(isStale([&] { runTask(p.service->saveResult(stale)); }));
            QCOMPARE(p.count("game_scores"), 24);
            QCOMPARE(p.count("play_result_operations"), 0);
            QCOMPARE(p.committed, 0);
            return;
        }
        // Proves the starting point, a committed record with incomplete awards, and keeps the
        // progression that the service has to answer with.
        const auto before = runTask(p.store->findCommitted(stale, [] {}));
        QVERIFY(before && !before->awardsComplete);
        const PlayResultSaveResult answered = runTask(p.service->saveResult(stale));
        QVERIFY(sameProgression(answered, PlayResultSaveResult{before->progression}));
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.committed, 1);   // by the first save only
        QCOMPARE(p.count("achievements"), 1);
        // The id built from r still finds the record of the first save although r carries another
        // operation by now: the operation is no part of the id.
        QVERIFY(p.payload(SqlitePlayResultStore::operationId(r)).at("awardsComplete").get<bool>());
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
        // The right policy goes back first; otherwise the policy check would answer again and the
        // store check would not be reached.
        c.policy = p.policy;
        c.store = std::make_shared<SqlitePlayResultStore>(*otherDb);
        QCOMPARE(errorOf([&] { runTask(PlayResultService(c).saveResult(r)); }),
                 QStringLiteral("Result transaction requires one native user database."));
        QCOMPARE(p.count("game_scores"), 0);
    }

    // Awards are written apart from the result: a refused achievement leaves 25 scores and an
    // incomplete record instead of undoing the save. Saving the same result again finishes the
    // awards without another score row or another announced commit.
    void awardsFinishedByTheNextSave()
    {
        PlayResultFixture p;
        p.signIn();
        p.playEarlier(24);
        refuseInserts(p.f.sql(), "achievements");
        const auto r = PlayResultFixture::shared(p.result());
        QVERIFY(failsWithSqlite([&] { runTask(p.service->saveResult(r)); }));
        QCOMPARE(p.count("game_scores"), 25);
        QCOMPARE(p.count("achievements"), 0);
        QVERIFY(!p.payload(SqlitePlayResultStore::operationId(*r)).at("awardsComplete").get<bool>());

        allowInserts(p.f.sql(), "achievements");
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
        refuseInserts(p.f.sql(), "achievements");
        const auto r = PlayResultFixture::shared(p.result());
        QVERIFY(failsWithSqlite([&] { runTask(p.service->saveResult(r)); }));
        allowInserts(p.f.sql(), "achievements");

        ScoreSnapshotContext other = p.f.lifecycle->context();
        other.accountId = QStringLiteral("u-2");
        QVERIFY(isStale([&] { runTask(p.service->resumePendingAwards(other, [] {})); }));
        QVERIFY(isStale([&] { runTask(p.service->resumePendingAwards(p.f.lifecycle->context(), [] { throw StaleScoreSnapshot(); })); }));
        // Still finding one result shows that neither refused call above finished anything, the
        // one for another account or the one whose guard threw.
        QCOMPARE(runTask(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {})).size(), size_t(1));
        QCOMPARE(p.count("achievements"), 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included after it; without that
// include its meta-object would be missing at link time.
ZYV_QTEST_GUILESS_MAIN(TestPlayResultService)
#include "tst_play_result_service.moc"
