// One game's road from end to end, as a new learner walks it in the application itself on the
// real corpus: the Play section, the study scope, a game's home, every answer stored as evidence
// before it counts, the saved result and the home's figures. A second case kills the process while
// the result is being stored: the evidence stays, the result is absent, the home counts no play.
#include "app/app_component.h"
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/play_screen_parts.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/chip_button.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/real_corpus.h"
#include "support/task_runner.h"
#include "support/test_gloss_game.h"
#include "support/test_home.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace zyv;
using namespace zyv::test;

namespace {

// Holds the role of a process: empty or unset means the ordinary test run, "play" means the child
// that gets killed, and runChild treats any other value as "look".
const char* const kChildMode = "ZYV_ROAD_CHILD";   // "play" (dies while storing) or "look"
// The home directory both children are given. main copies it into ZYV_HOME, so the second child
// opens the user database exactly as the killed one left it.
const char* const kChildHome = "ZYV_ROAD_HOME";

// Reads the first column of the first row through the application's own user database. The row is
// dereferenced unchecked, so the query has to return one, as an aggregate without GROUP BY does
// even over an empty table.
int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
}

// Gives an empty string when the parent or the label is missing, so it can be polled while a
// screen is still being built. A caller can't tell a missing label from an empty one.
QString labelText(QWidget* in, const char* name)
{
    auto* label = in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

// Hidden labels are passed over, since a page may carry a text it isn't showing yet.
bool visibleLabelStartsWith(QWidget* in, const QString& prefix)
{
    for (QLabel* label : in->findChildren<QLabel*>())
        if (label->isVisible() && label->text().startsWith(prefix))
            return true;
    return false;
}

// Null when the root, the named row or a visible chip with that text is missing, so the call
// doubles as a wait condition. Searching below the named row keeps a chip with the same text
// elsewhere out of the answer.
ChipButton* chipIn(QWidget* root, const char* parentName, const QString& text)
{
    auto* parent = root ? root->findChild<QWidget*>(QString::fromLatin1(parentName)) : nullptr;
    if (!parent)
        return nullptr;
    for (auto* chip : parent->findChildren<ChipButton*>())
        if (chip->text() == text && chip->isVisible())
            return chip;
    return nullptr;
}

// The application in a window, with the learner as a guest, walked through as a learner would.
struct Road : FrameDriver {
    // Declared first and so destroyed last: the server outlives both the window and the
    // application that talks to it.
    FakeAccountServer accounts;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer* services = nullptr;
    AppShell* shell = nullptr;

    // The server's address goes into the environment before the application is constructed and
    // built, so it is in place whichever step reads it. The last step waits for score storage,
    // because the cases count stored evidence.
    Road()
    {
        qputenv("ZYV_API_BASE_URL", accounts.baseUrl().toUtf8());
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(1000, 760));
        services = &app->services();
        shell = window.findChild<AppShell*>();
        waitUntil([this] { return services->get<ScoreSnapshotLifecycle>().storageReady(); }, std::chrono::seconds(20));
    }

    // The application is deleted here in the body, while the window and the account server, being
    // members, are still alive. The variable is cleared afterwards, so the address of a stopped
    // server doesn't leak into the next case.
    ~Road()
    {
        delete app;
        qunsetenv("ZYV_API_BASE_URL");
    }

    // Opens the section by its navigation button and waits for the tile as well as the page, since
    // openHome clicks that tile without checking for it. The result is the page seen at the last
    // poll, and null if there was none.
    QWidget* playSection()
    {
        QTest::mouseClick(shell->findChild<QWidget*>(sectionDestinationName(AppSection::play)), Qt::LeftButton);
        QWidget* play = nullptr;
        waitUntil([&] {
            play = shell->sectionPage(AppSection::play);
            return play && play->isVisible() && tile(play, QStringLiteral("zidiz"));
        });
        return play;
    }

    // A favourite game can have a second tile with the same id in the favourites row. The first
    // visible match is returned, and either one opens the same game.
    static GameTile* tile(QWidget* play, const QString& id)
    {
        for (auto* t : play->findChildren<GameTile*>())
            if (t->gameId() == id && t->isVisible())
                return t;
        return nullptr;
    }

    GameHomeScreen* openHome(QWidget* play, const QString& id)
    {
        // The click lands near the tile's top left corner; without a point it would go to the
        // centre. The tile must already be visible, which playSection waits for.
        QTest::mouseClick(tile(play, id), Qt::LeftButton, {}, QPoint(12, 12));
        GameHomeScreen* home = nullptr;
        // The cast gives null while some other screen is on top, so home is set only once the
        // game's home has arrived, and a timeout returns null.
        waitUntil([&] { return (home = qobject_cast<GameHomeScreen*>(top())) != nullptr; });
        return home;
    }

    // Plays the test game to its end: every answer right but the last.
    TestGlossGame* playTenAnswers(GameHomeScreen* home)
    {
        home->findChild<QPushButton*>(QStringLiteral("gameStartButton"))->click();
        GamePlayScreen* page = nullptr;
        TestGlossGame* game = nullptr;
        // A load error ends the wait as well as readiness does, so a failed load is reported at
        // once instead of after 30 seconds. The check below then tells the two apart.
        waitUntil([&] {
            page = qobject_cast<GamePlayScreen*>(top());
            game = page ? dynamic_cast<TestGlossGame*>(page->game()) : nullptr;
            return game && (game->ready() || game->loadError());
        }, std::chrono::seconds(30));
        if (!game || !game->ready())
            return nullptr;
        // The last answer can lead to another screen and destroy the game. The guarded pointer
        // turns null when that happens, and the loop, the wait and the return value all rely on
        // it.
        QPointer<TestGlossGame> playing(game);
        for (int i = 0; i < TestGlossGame::kPromptCount && playing; ++i) {
            const int right = playing->rightChoice();
            // Adding one modulo 4 gives a choice that is in range and wrong: with the right choice
            // at 3 the pick is 0, with 1 it is 2.
            const int pick = i == TestGlossGame::kPromptCount - 1 ? (right + 1) % 4 : right;
            playing->findChild<QPushButton*>(QStringLiteral("testGlossChoice%1").arg(pick))->click();
            // The next click must not fall on the prompt just answered, so the loop waits until
            // the index has moved on. After the last answer the game may instead be finished or
            // already gone.
            waitUntil([&] { return !playing || playing->promptIndex() == i + 1 || playing->finished(); });
        }
        return playing;
    }
};

// Child "play": the road to the last answer, dying by SIGKILL when the result's operation row is
// inserted. Child "look": the same home opened again; prints what the learner and the database see.
void killAtOperationInsert(void*, int op, const char*, const char* table, sqlite3_int64)
{
    // SQLite calls the hook while the insert statement is still running, before its transaction
    // commits. SIGKILL can't be caught, so nothing gets a chance to commit or tidy up, and the
    // next opening finds the row rolled back.
    if (op == SQLITE_INSERT && qstrcmp(table, "play_result_operations") == 0)
        std::raise(SIGKILL);
}

// Exit codes tell the parent how far the child came: 2 when a screen wasn't reached, 3 when "play"
// outlived the moment it should have died, 0 when "look" printed its figures.
int runChild(const QByteArray& mode)
{
    ScopedGameScreenOverride standIn(QStringLiteral("zidiz"), TestGlossGame::builder());
    Road road;
    QWidget* play = road.playSection();
    if (!play)
        return 2;
    GameHomeScreen* home = road.openHome(play, QStringLiteral("zidiz"));
    if (!home)
        return 2;
    if (mode == "play") {
        // An update hook belongs to one connection, so it is set on the handle of the user
        // database itself. It is installed before the first answer and lets the evidence inserts
        // through, because it looks only for the operations table.
        sqlite3_update_hook(UserDatabase::instance().database().handle(), &killAtOperationInsert, nullptr);
        road.playTenAnswers(home);
        // The condition is never true; the wait only gives the pending storage time to reach the
        // hook. If 20 seconds pass, the child ends normally and the parent sees that it didn't
        // crash.
        waitUntil([] { return false; }, std::chrono::seconds(20));
        return 3;   // never stored
    }
    // Waits for the prefix and not for a figure, so a wrong count is printed and judged by the
    // parent instead of running into a timeout here.
    waitUntil([&] { return labelText(home, "gameStatPlays").startsWith(QStringLiteral("Plays: ")); });
    std::printf("plays=%s\n", qPrintable(labelText(home, "gameStatPlays")));
    std::printf("attempts=%lld\n", static_cast<long long>(count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))));
    std::printf("scores=%lld\n", static_cast<long long>(count(QStringLiteral("SELECT COUNT(*) FROM game_scores"))));
    std::printf("operations=%lld\n",
                static_cast<long long>(count(QStringLiteral("SELECT COUNT(*) FROM play_result_operations"))));
    // Output to a pipe is buffered, so it is pushed out before the application is torn down on
    // return.
    std::fflush(stdout);
    return 0;
}

// What the parent keeps of a finished child: how it ended and what it wrote.
struct ChildRun {
    bool crashed = false;
    int exitCode = 0;
    QString out;
    QString err;

    // Finds the first line that starts with the key and an equals sign and returns the rest:
    // "plays=Plays: 0" gives "Plays: 0" for the key plays. A key that wasn't printed gives an
    // empty string, which fails the comparisons.
    QString value(const QString& key) const
    {
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        return QString();
    }
};

// Starts this same executable again without arguments; the two added variables make its main take
// the child's branch. The rest of the environment is inherited, so the child runs under the same
// settings as the parent.
ChildRun runChildProcess(const QString& home, const char* mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(mode));
    env.insert(QString::fromLatin1(kChildHome), home);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(120000);
    ChildRun run;
    // On Unix QProcess reports a process ended by a signal as a crash, which is how the SIGKILL is
    // recognised.
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    // Only the tail is kept, so a failure message stays readable and still shows the last thing
    // the child said.
    run.err = QString::fromUtf8(child.readAllStandardError()).right(4000);
    return run;
}

} // namespace

class TestPlayRoad : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips every case of the class, including the one that starts child processes.
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the built corpus is not there");
    }

    void guestPlaysOneGameToTheSavedResult()
    {
        ScopedGameScreenOverride standIn(QStringLiteral("zidiz"), TestGlossGame::builder());
        Road road;
        QWidget* play = road.playSection();
        QVERIFY(play);

        // The scope card opens the Study Scope screen: Hebrew and Nouns, then back to Play, where
        // the card counts the narrower scope.
        QString counted;
        // The text is remembered only after counting has ended, because it is later compared with
        // the narrower scope's text.
        QVERIFY(waitUntil([&] {
            counted = labelText(play, "studyScopeSubtitle");
            return !counted.isEmpty() && !road.services->get<StudyScopeController>().isCountingPool();
        }, std::chrono::seconds(30)));
        QTest::mouseClick(play->findChild<QWidget*>(QStringLiteral("studyScopeCard")), Qt::LeftButton);
        QWidget* screen = nullptr;
        QVERIFY(waitUntil([&] {
            screen = road.top() && road.top()->objectName() == QStringLiteral("studyScopeScreen") ? road.top() : nullptr;
            return screen && chipIn(screen, "morphRow:Language", QStringLiteral("Hebrew"));
        }, std::chrono::seconds(20)));
        auto& scopes = road.services->get<StudyScopeController>();
        chipIn(screen, "morphRow:Language", QStringLiteral("Hebrew"))->click();
        // The language has to reach the controller before the noun chip is looked for, so each
        // choice is confirmed in the scope before the next click.
        QVERIFY(waitUntil([&] { return scopes.scope().effectiveLanguageCodes() == QStringList{QStringLiteral("H")}; }));
        QVERIFY(waitUntil([&] { return chipIn(screen, "partOfSpeechRow", QStringLiteral("Nouns")); }));
        chipIn(screen, "partOfSpeechRow", QStringLiteral("Nouns"))->click();
        QVERIFY(waitUntil([&] { return scopes.scope().effectivePartOfSpeechCodes() == QStringList{QStringLiteral("N")}; }));
        // The pop is started without waiting for its result; the next line waits for its effect,
        // Play alone on the stack and visible.
        spawn(road.navigator().maybePop(), "test back");
        QVERIFY(waitUntil([&] { return road.navigator().depth() == 1 && play->isVisible(); }));
        // The check for counting matters: the interim text shown during a count also differs from
        // the old one and would pass by itself.
        QVERIFY(waitUntil([&] {
            const QString now = labelText(play, "studyScopeSubtitle");
            return !scopes.isCountingPool() && !now.isEmpty() && now != counted;
        }, std::chrono::seconds(30)));

        // ZIDIZ's tile: its home, never played.
        GameHomeScreen* home = road.openHome(play, QStringLiteral("zidiz"));
        QVERIFY(home);
        QVERIFY(waitUntil([&] { return labelText(home, "gameStatPlays") == QStringLiteral("Plays: 0"); }));

        // Ten answers, each stored as evidence before it counts (the learner is a guest).
        const int64_t attemptsBefore = count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"));
        road.playTenAnswers(home);
        // Either route will do, since the outro may already have given way to the result between
        // two polls.
        QVERIFY(waitUntil([&] { return road.navigator().top()->name() == QStringLiteral("gameOutro")
                                       || road.navigator().top()->name() == QStringLiteral("gameResult"); }));
        // One row for each prompt, the wrong last answer included: evidence is stored for wrong
        // answers as well as right ones.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts")),
                 attemptsBefore + TestGlossGame::kPromptCount);

        // The outro gives way to the results, and the result is saved once.
        QWidget* result = nullptr;
        QVERIFY(waitUntil([&] {
            result = road.navigator().top()->name() == QStringLiteral("gameResult") ? road.top() : nullptr;
            return result && visibleLabelStartsWith(result, QStringLiteral("Result saved."));
        }, std::chrono::seconds(20)));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zidiz'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM play_result_operations")), 1);
        // Read from the table, so the comparison with the home's label doesn't depend on how a
        // score is worked out. There is one row, so the maximum is this play's score.
        const int64_t best = count(QStringLiteral("SELECT MAX(score) FROM game_scores WHERE game_id = 'zidiz'"));

        // Back to Games, and the tile's home shows the play and the best score.
        result->findChild<QPushButton*>(QStringLiteral("resultBackToGames"))->click();
        QVERIFY(waitUntil([&] { return road.navigator().depth() == 1 && play->isVisible(); }));
        // The home is opened anew, because the earlier one was left on the way to the result and
        // its pointer must not be used again.
        home = road.openHome(play, QStringLiteral("zidiz"));
        QVERIFY(home);
        QVERIFY(waitUntil([&] { return labelText(home, "gameStatPlays") == QStringLiteral("Plays: 1"); }));
        QCOMPARE(labelText(home, "gameStatBest"), QStringLiteral("Best score: %1").arg(best));
    }

    // Both children share one temporary directory, which has to outlive the second. The first must
    // have been killed before the second opens the database, or the figures would prove nothing.
    void killedWhileTheResultIsStored()
    {
        QTemporaryDir home;
        const ChildRun died = runChildProcess(home.path(), "play");
        // If the child ended normally, its exit code in the message tells whether it failed to
        // reach a screen or outlived the insert.
        QVERIFY2(died.crashed, qPrintable(QStringLiteral("exit %1: %2").arg(died.exitCode).arg(died.err)));

        const ChildRun again = runChildProcess(home.path(), "look");
        QVERIFY2(!again.crashed && again.exitCode == 0, qPrintable(again.err));
        // The answers were committed before the result's transaction began, so all of them
        // survive, while the score and its operation row are both gone.
        QCOMPARE(again.value(QStringLiteral("attempts")), QString::number(TestGlossGame::kPromptCount));
        QCOMPARE(again.value(QStringLiteral("scores")), QStringLiteral("0"));
        QCOMPARE(again.value(QStringLiteral("operations")), QStringLiteral("0"));
        QCOMPARE(again.value(QStringLiteral("plays")), QStringLiteral("Plays: 0"));
    }
};

// Written out by hand because the program has two roles. The child branch must come before any
// test object is made, and it returns without running a test.
int main(int argc, char** argv)
{
    zyv::test::prepareTestProcess();
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) {
        // Set after prepareTestProcess, so this value stands, and before the application object is
        // created, so everything that follows sees the shared directory.
        qputenv("ZYV_HOME", qgetenv(kChildHome));
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        return runChild(mode);
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlayRoad tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_play_road.moc"
