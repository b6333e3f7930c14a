// Pausing a game page: back and Escape pause instead of leaving, the menu covers the game and
// stops its input and clock, Restart starts over, Quit leaves.
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/models/game_session.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;

namespace {

// A timed game as the games are built: a periodic clock that skips its ticks while paused.
class ClockGame final : public QWidget {
public:
    // Both children are handed `this` as parent or live as members, so the widget frees them. The
    // clock is already started when the constructor ends, so ticks count as soon as the event loop
    // runs, whether or not the game has been shown.
    explicit ClockGame(std::chrono::milliseconds period)
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Answer"), this);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this] { ++answers; });
        // The timer is not stopped by a pause. It keeps firing, and each tick asks the scope
        // afresh, so ticks that fall in a pause are dropped and not made up later.
        connect(&clock, &QTimer::timeout, this, [this] {
            if (!GamePauseScope::isPaused(this))
                ++seconds;
        });
        clock.start(period);
    }
    QTimer clock;
    QPushButton* button = nullptr;
    // Counts unpaused ticks of the given period. With the 100 ms used below, a value of 2 means
    // about 200 ms, not two seconds.
    int seconds = 0;
    int answers = 0;
};

// Finds a button by its object name in the menu that is up now, and gives null when there is no
// menu. The callers click the result unchecked, so they must have paused the page first.
QPushButton* menuButton(GamePlayScreen* screen, const char* name)
{
    auto* menu = screen->pauseRoute()->menu();
    return menu ? menu->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Tests that need a page make their own GamePageHarness, so navigation depth and pause state do
// not carry over from one to the next. The member below holds its rows for the whole run; a test
// that opens some other id adds a TestPromptRows of its own.
class TestGamePause : public QObject {
    Q_OBJECT

    // The page's behaviour is the same whatever game it runs: these rows hold the test game.
    TestPromptRows m_testGames{{QStringLiteral("ruror"), QStringLiteral("vivevi"), QStringLiteral("zidiz"), QStringLiteral("rizuz")}};

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void escapePausesAndASecondEscapeKeepsTheMenu()
    {
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("ruror"));
        auto* game = GamePageHarness::promptReady(screen);
        QVERIFY(game);
        // Taken with the game already on the stack, so the later comparison shows that neither
        // Escape added or removed a page.
        const int depth = app.navigator().depth();
        QVERIFY(!GamePauseScope::isPaused(game));

        app.pressEscape();
        QVERIFY(waitUntil([&] { return screen->pauseRoute()->paused(); }));
        auto* menu = screen->pauseRoute()->menu();
        QVERIFY(menu && menu->isVisible());
        // The geometry is compared with the route's own rect, so a menu that is shifted or leaves
        // a strip of the game uncovered fails here.
        QCOMPARE(menu->geometry(), screen->pauseRoute()->rect());
        QCOMPARE(menu->findChild<QLabel*>(QStringLiteral("gamePauseTitle"))->text(), GamePageHarness::metadata(QStringLiteral("ruror")).title + QStringLiteral(" Paused"));
        // The game itself, under its own scope, reads paused.
        QVERIFY(GamePauseScope::isPaused(game));

        app.pressEscape();
        // The second Escape should change nothing, so there is no condition to wait for. The 50 ms
        // give a mistaken close or pop time to show itself.
        QTest::qWait(50);
        QVERIFY(screen->pauseRoute()->paused());
        // The same pointer as before: the menu was kept, not closed and built again.
        QCOMPARE(screen->pauseRoute()->menu(), menu);
        QCOMPARE(app.navigator().depth(), depth);
        QCOMPARE(app.top(), screen);

        menuButton(screen, "gamePauseResume")->click();
        QVERIFY(!screen->pauseRoute()->paused());
        QVERIFY(!GamePauseScope::isPaused(game));
        QVERIFY(game->isEnabled());
        // Resuming clears the paused state and enables the game within the click, but the menu may
        // go a little later, so only its removal is waited for.
        QVERIFY(waitUntil([&] { return !screen->pauseRoute()->menu(); }));
    }

    void theAppBarPausesAndTapsBelowTheMenuDoNothing()
    {
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("vivevi"));
        auto* game = GamePageHarness::promptReady(screen);
        QVERIFY(game);
        auto* pause = game->findChild<QWidget*>(QStringLiteral("game-app-bar-pause"));
        QVERIFY(pause);
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(screen->pauseRoute()->paused());

        auto* correct = game->rightButton();
        // The click is delivered to the button itself, past whatever lies on top of it. That makes
        // this a test of the disabled game and not just of the menu covering it.
        QTest::mouseClick(correct, Qt::LeftButton);
        correct->click();   // not even a programmatic press reaches a disabled game
        QCOMPARE(game->promptIndex(), 0);
        QCOMPARE(game->session()->answeredCount(), 0);
    }

    void theGameClockHoldsWhilePaused()
    {
        // Filled in by the builder below when the page makes its game, and null until then. It is
        // declared before the override because the builder holds a reference to it.
        ClockGame* clockGame = nullptr;
        ScopedGameScreenOverride standIn(QStringLiteral("rizuz"), [&clockGame](const GameBuildArgs&) {
            clockGame = new ClockGame(std::chrono::milliseconds(100));
            return clockGame;
        });
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("rizuz"), GamePlayMode::study);
        // The null check must come first: the wait may poll before the page has built the game.
        QVERIFY(waitUntil([&] { return clockGame && clockGame->seconds >= 2; }));
        // The game reaches its page's pause and quit actions.
        QVERIFY(GamePauseAction::of(clockGame));

        GamePauseAction::of(clockGame)->pause();
        QVERIFY(screen->pauseRoute()->paused());
        const int held = clockGame->seconds;
        // Five periods of 100 ms, so a clock that ignored the pause would have moved well past
        // `held`.
        QTest::qWait(500);
        QCOMPARE(clockGame->seconds, held);
        QTest::mouseClick(clockGame->button, Qt::LeftButton);
        QCOMPARE(clockGame->answers, 0);

        screen->pauseRoute()->resume();
        // Any value above `held` will do, as the exact number of ticks depends on how the event
        // loop is served.
        QVERIFY(waitUntil([&] { return clockGame->seconds > held; }));
        QTest::mouseClick(clockGame->button, Qt::LeftButton);
        // Exactly one answer: the press made during the pause was dropped, not stored and
        // delivered on resume.
        QCOMPARE(clockGame->answers, 1);
    }

    void restartStartsAFreshGameWithoutTheVerse()
    {
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("zidiz"), GamePlayMode::study, ZidizVerseSelection{{1, 1, 1}, false});
        QVERIFY(GamePageHarness::promptReady(screen));
        QCOMPARE(screen->key()->passageId, std::optional<QString>(QStringLiteral("1:1:1")));
        const int depth = app.navigator().depth();
        // The restart may delete the old page while the test waits. The QPointer then turns null,
        // so the comparison below does not use a dangling address.
        QPointer<GamePlayScreen> old = screen;
        screen->pauseRoute()->pause();
        menuButton(screen, "gamePauseRestart")->click();

        QVERIFY(waitUntil([&] { return app.top() && app.top() != old.data(); }));
        auto* fresh = qobject_cast<GamePlayScreen*>(app.top());
        QVERIFY(fresh);
        // The fresh page takes the old one's place in the stack. Pushing it on top would give a
        // depth one higher.
        QCOMPARE(app.navigator().depth(), depth);
        QCOMPARE(fresh->metadata().id, QStringLiteral("zidiz"));
        QCOMPARE(fresh->mode(), GamePlayMode::study);
        QVERIFY(GamePageHarness::promptReady(fresh));
        QVERIFY(!fresh->key()->passageId && !fresh->key()->continuation);
        QVERIFY(!fresh->pauseRoute()->paused());
    }

    void quitLeavesTheGame()
    {
        GamePageHarness app;
        // Read before the game opens, so that quitting must lead back to exactly this depth.
        const int below = app.navigator().depth();
        auto* screen = app.open(QStringLiteral("ruror"));
        QVERIFY(GamePageHarness::promptReady(screen));
        app.pressEscape();
        QVERIFY(waitUntil([&] { return screen->pauseRoute()->paused(); }));
        menuButton(screen, "gamePauseQuit")->click();
        QVERIFY(waitUntil([&] { return app.navigator().depth() == below; }));
        QVERIFY(!qobject_cast<GamePlayScreen*>(app.top()));
    }

    void noticeLines_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << "";
        QTest::newRow("two lines") << "Uses its own content. Deck progress is unchanged.\nUses contextual forms for this game.";
    }

    void noticeLines()
    {
        QFETCH(QString, notice);
        GamePauseMenu menu(QStringLiteral("RIZUZ"), notice, {});
        auto* label = menu.findChild<QLabel*>(QStringLiteral("gamePauseNotice"));
        // An empty notice must leave out the label altogether, not show a blank one. For the
        // "empty" row both sides are false.
        QCOMPARE(label != nullptr, !notice.isEmpty());
        if (label) {
            QCOMPARE(label->text(), notice);
            QCOMPARE(label->text().split(QLatin1Char('\n')).size(), 2);
        }
        // The order of the menu: icon, title, notice, then Resume, Restart and Quit.
        QStringList order;
        // findChildren follows the order of the child objects, not their position on screen, so
        // this holds as long as the buttons are children in the order they are shown.
        for (auto* button : menu.findChildren<QPushButton*>())
            order << button->text();
        QCOMPARE(order, (QStringList{QStringLiteral("Resume"), QStringLiteral("Restart"), QStringLiteral("Quit")}));
    }

    void pageInPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        // A page that shows a notice: own content and contextual forms, around the test game.
        const TestPromptRows testGame({QStringLiteral("dizo-viz")});
        // Opened only after `testGame` exists, because this id is not among the rows the class
        // holds.
        auto* screen = app.open(QStringLiteral("dizo-viz"));
        auto* game = GamePageHarness::promptReady(screen);
        QVERIFY(game);
        game->rightButton()->click();
        saveThemeShots(app, QStringLiteral("game-pause-menu"), [&] { screen->pauseRoute()->pause(); },
                       [&] { screen->pauseRoute()->resume(); });
        auto* error = new GameStartError(app.services, QStringLiteral("Only 4 items matched. Broaden Study Scope and try again."),
                                         nullptr);
        // Reparenting a widget hides it, which is why the picture callback calls show(). From here
        // on the game owns the panel and deletes it.
        error->setParent(game);
        error->setGeometry(game->rect());
        // A child widget does not paint its own background by default, so without this the game
        // would show through the panel.
        error->setAutoFillBackground(true);
        saveThemeShots(app, QStringLiteral("game-start-error"), [&] { error->show(); error->raise(); }, [&] { error->hide(); });
    }
};

ZYV_TEST_MAIN(TestGamePause)
#include "tst_game_pause.moc"
