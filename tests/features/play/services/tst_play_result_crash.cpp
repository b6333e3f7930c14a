// A process killed in the middle of saving a game result leaves the result whole or absent, and
// what it left pending is finished by the next process. The test binary runs itself as the child:
// one child seeds a signed-in learner with 25 earlier games (so the result freezes awards), one
// saves a fixed result and dies by SIGKILL from SQLite's update hook after a chosen row change,
// and a fresh one runs the award recovery and saves the same result again.
#include "play_result_fixture.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/sqlite/database.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

using namespace zyv;
using namespace zyv::test;

namespace {

const char* const kChildMode = "ZYV_RESULT_CRASH_CHILD";   // "seed", "save" or "recover"

struct HookState {
    int changes = 0;
    int killAt = 0;
    int achievementChanges = 0;
};

void onRowChange(void* state, int, const char*, const char* table, sqlite3_int64)
{
    auto* s = static_cast<HookState*>(state);
    if (qstrcmp(table, "achievements") == 0)
        ++s->achievementChanges;
    if (++s->changes == s->killAt)
        std::raise(SIGKILL);
}

QString databaseIn(const QString& home)
{
    return home + QStringLiteral("/documents/") + QLatin1String(UserDatabase::kFileName);
}

// A context game that touches every table a commit writes: its score, an Aramaic comprehension
// skill, the context progress, and the context-knowledge checkpoints of three verses and the day.
GameResult fixedResult(const PlayResultFixture& p)
{
    GameResult r = p.result(QStringLiteral("ruzod-1767225600123456"));
    r.gameId = QStringLiteral("ruzod");
    r.category = GameCategory::context;
    r.activeLanguages = {BiblicalLanguage::aramaic};
    r.contributionProfile.languageSkills = {{BiblicalLanguage::aramaic, {{LanguageSkill::comprehension, 0.6}}}};
    r.contributionProfile.contextWeight = 0.2;
    r.contextResponses = {{QStringLiteral("1:1:1"), true, false},
                          {QStringLiteral("1:1:2"), true, false},
                          {QStringLiteral("1:1:3"), false, false}};
    return r;
}

int fail(const char* step, std::exception_ptr error)
{
    std::fprintf(stderr, "%s failed: %s\n", step, qPrintable(currentExceptionText(error)));
    return 3;
}

int runChild(const QByteArray& mode)
{
    PlayResultFixture p(databaseIn(qEnvironmentVariable("ZYV_CRASH_HOME")));
    p.signIn();
    if (!p.service || !p.f.lifecycle->storageReady()) {
        std::fprintf(stderr, "the learner was not signed in\n");
        return 4;
    }
    if (mode == "seed") {
        // Three games, so that breadth and memorisation awards are earned besides the count.
        const QStringList games{QStringLiteral("ruror"), QStringLiteral("zidiz"), QStringLiteral("vevadiv")};
        for (int i = 0; i < 25; ++i)
            p.gameScores->recordGameScore({std::nullopt, games.at(i % 3), 100, 1, 1, 30, kResultPlayedAt.addSeconds(-3600 - i)});
        return 0;
    }

    HookState state;
    state.killAt = qEnvironmentVariableIntValue("ZYV_CRASH_KILL_AT");
    sqlite3_update_hook(p.f.sql().handle(), &onRowChange, &state);
    const auto result = PlayResultFixture::shared(fixedResult(p));
    if (mode == "save") {
        try {
            runTask(p.service->saveResult(result));
        } catch (...) {
            return fail("save", std::current_exception());
        }
        std::printf("changes=%d\n", state.changes);
        return 0;
    }

    size_t finished = 0;
    try {
        finished = runTask(p.service->resumePendingAwards(p.f.lifecycle->context(), [] {})).size();
    } catch (...) {
        return fail("recovery", std::current_exception());
    }
    const int recovered = state.achievementChanges;
    try {
        runTask(p.service->saveResult(result));
    } catch (...) {
        return fail("second save", std::current_exception());
    }
    std::printf("finished=%zu recovered=%d resaved=%d\n", finished, recovered, state.achievementChanges - recovered);
    return 0;
}

struct ChildRun {
    bool crashed = false;
    int exitCode = 0;
    QString out;
    QString err;

    int number(const char* name) const
    {
        const auto m = QRegularExpression(QLatin1String(name) + QStringLiteral("=([0-9]+)")).match(out);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// What a save left in the database.
struct Stored {
    int64_t operations = 0;
    int64_t candidates = 0;
    bool awardsComplete = false;
    int64_t achievements = 0;
};

} // namespace

class TestPlayResultCrash : public QObject {
    Q_OBJECT

    QTemporaryDir m_seeded;   // the learner before the save, copied into each run's home

    ChildRun runChildProcess(const QString& home, const char* mode, int killAt = 0)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
        env.insert(QStringLiteral("ZYV_CRASH_HOME"), home);
        env.insert(QStringLiteral("ZYV_CRASH_KILL_AT"), QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(60000);
        ChildRun run;
        run.crashed = child.exitStatus() == QProcess::CrashExit;
        run.exitCode = child.exitCode();
        run.out = QString::fromUtf8(child.readAllStandardOutput());
        run.err = QString::fromUtf8(child.readAllStandardError());
        return run;
    }

    // A fresh home holding the seeded learner.
    std::unique_ptr<QTemporaryDir> seededHome()
    {
        auto home = std::make_unique<QTemporaryDir>();
        QDir(home->path()).mkpath(QStringLiteral("documents"));
        auto db = sql::Database::open(databaseIn(m_seeded.path()));
        db->exec(QStringLiteral("VACUUM INTO ?"), {databaseIn(home->path())});
        return home;
    }

    // The database is sound, and the result is there with every effect of its commit or not there
    // at all; its awards are likewise all written and marked, or none written.
    Stored checkWhole(const QString& home)
    {
        Stored s;
        auto db = sql::Database::open(databaseIn(home));
        const auto count = [&](const char* sql) { return db->queryOne(QString::fromLatin1(sql))->at(0).toLongLong(); };
        [&] { QCOMPARE(db->queryOne(QStringLiteral("PRAGMA integrity_check"))->at(0).toString(), QStringLiteral("ok")); }();
        s.operations = count("SELECT COUNT(*) FROM play_result_operations");
        const int64_t scores = count("SELECT COUNT(*) FROM game_scores");
        const int64_t skills = count("SELECT COUNT(*) FROM language_skills");
        const int64_t context = count("SELECT COUNT(*) FROM context_progress");
        const int64_t checkpoints = count("SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id LIKE 'context-knowledge-v1:%'");
        s.achievements = count("SELECT COUNT(*) FROM achievements");
        [&] {
            QVERIFY(s.operations <= 1);
            QCOMPARE(scores, 25 + s.operations);
            QCOMPARE(skills, s.operations);
            QCOMPARE(context, s.operations);
            QCOMPARE(checkpoints, 4 * s.operations);   // three verses and the day
        }();
        if (s.operations == 0) {
            [&] { QCOMPARE(s.achievements, 0); }();
            return s;
        }
        const json payload = decodeScoringJson(
            db->queryOne(QStringLiteral("SELECT payload FROM play_result_operations"))->text(QStringLiteral("payload")));
        s.candidates = static_cast<int64_t>(payload.at("awards").at("candidates").size());
        s.awardsComplete = payload.at("awardsComplete").get<bool>();
        const int64_t ownScore = db->queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE score_id = ? AND game_id = 'ruzod'"),
                                              {payload.at("score").at("score_id").get<qlonglong>()})
                                     ->at(0)
                                     .toLongLong();
        const int64_t xp = db->queryOne(QStringLiteral("SELECT xp_total FROM context_progress"))->at(0).toLongLong();
        [&] {
            QCOMPARE(ownScore, 1);
            QCOMPARE(xp, payload.at("context").at(1).get<int64_t>());
            QCOMPARE(s.achievements, s.awardsComplete ? s.candidates : 0);
        }();
        return s;
    }

private slots:
    void initTestCase()
    {
        QDir(m_seeded.path()).mkpath(QStringLiteral("documents"));
        const ChildRun seed = runChildProcess(m_seeded.path(), "seed");
        QVERIFY2(!seed.crashed && seed.exitCode == 0, qPrintable(seed.err));
    }

    void killedAtEveryRowChangeOfTheSave()
    {
        // An uninterrupted save counts the row changes of the commit and the award completion.
        const auto whole = seededHome();
        const ChildRun full = runChildProcess(whole->path(), "save");
        QVERIFY2(!full.crashed && full.exitCode == 0, qPrintable(full.err));
        const Stored saved = checkWhole(whole->path());
        QCOMPARE(saved.operations, 1);
        QCOMPARE(saved.candidates, 3);   // 25 games, 3 games played, 3 sessions of vevadiv
        QVERIFY(saved.awardsComplete);
        const int rows = full.number("changes");
        // The commit: score, skill, context, three verses and the day, the reward's context
        // update, the operation; then the three awards and the completion mark.
        QCOMPARE(rows, 13);

        for (int n = 1; n <= rows; ++n) {
            const QString at = QStringLiteral("row change %1").arg(n);
            const auto home = seededHome();
            const ChildRun run = runChildProcess(home->path(), "save", n);
            QVERIFY2(run.crashed, qPrintable(at));
            const Stored left = checkWhole(home->path());
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(!left.awardsComplete, qPrintable(at));
            qInfo("%s: result %s", qPrintable(at), left.operations ? "committed, awards pending" : "absent");

            // The next start finishes pending awards, each candidate written once; saving the
            // result again writes no second score.
            const ChildRun next = runChildProcess(home->path(), "recover");
            QVERIFY2(!next.crashed && next.exitCode == 0, qPrintable(at + QLatin1Char(' ') + next.err));
            const Stored after = checkWhole(home->path());
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(after.operations, 1);
            QVERIFY(after.awardsComplete);
            QCOMPARE(after.achievements, 3);
            QCOMPARE(next.number("finished"), int(left.operations));
            QCOMPARE(next.number("recovered"), left.operations ? 3 : 0);
            QCOMPARE(next.number("resaved"), left.operations ? 0 : 3);
        }
    }
};

int main(int argc, char** argv)
{
    zyv::test::prepareTestProcess();
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runChild(mode);
    }
    QApplication app(argc, argv);
    TestPlayResultCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_play_result_crash.moc"
