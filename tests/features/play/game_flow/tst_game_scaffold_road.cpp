// One game's road as a new learner walks it, on a game whose own screen is not built: the shell's
// Play section, its "Coming soon" tile and home, Play, five answers, the outro, the result that
// says it is not kept, and back to the games with nothing stored.
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/models/game_catalog.h"
#include "features/play/play_screen.h"
#include "features/play/play_screen_parts.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QPushButton>

using namespace zyv;
using namespace zyv::test;

namespace tst_game_scaffold_road {

namespace {

QPushButton* button(QWidget* in, const char* name)
{
    return in ? in->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

QString labelText(QWidget* in, const char* name)
{
    auto* label = in ? in->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

int64_t scoresOf(const QString& gameId)
{
    return UserDatabase::instance()
        .database()
        .queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = ?"), {gameId})
        ->at(0)
        .toLongLong();
}

GameTile* tileOf(QWidget* play, const QString& id)
{
    for (auto* tile : play->findChildren<GameTile*>())
        if (tile->gameId() == id && tile->isVisible())
            return tile;
    return nullptr;
}

} // namespace

class TestGameScaffoldRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the built corpus is not there");
    }

    void newLearnerPlaysOneGame()
    {
        // A game whose own screen is not built yet (the app registers the games' screens): its
        // stand-in plays, and keeps nothing.
        GamePageHarness app;
        QString id;
        for (const GameMetadata& game : GameCatalog::games())
            if (id.isEmpty() && !gameHasOwnScreen(game.id))
                id = game.id;
        if (id.isEmpty())
            QSKIP("every game has its own screen");
        const int64_t scoresBefore = scoresOf(id);

        auto* shell = app.window.findChild<AppShell*>();
        QVERIFY(shell);
        QTest::mouseClick(shell->findChild<QWidget*>(sectionDestinationName(AppSection::play)), Qt::LeftButton);
        QWidget* play = nullptr;
        QVERIFY(waitUntil([&] {
            play = shell->sectionPage(AppSection::play);
            return play && play->isVisible() && tileOf(play, id);
        }));
        QVERIFY(tileOf(play, id)->isComingSoon());
        QVERIFY(!tileOf(play, QStringLiteral("ruror"))->isComingSoon());

        // The tile opens the game's home, which says "Coming soon" in place of figures.
        QTest::mouseClick(tileOf(play, id), Qt::LeftButton, {}, QPoint(12, 12));
        GameHomeScreen* home = nullptr;
        QVERIFY(waitUntil([&] { return (home = qobject_cast<GameHomeScreen*>(app.top())) != nullptr; }));
        auto* comingSoon = home->findChild<QLabel*>(QStringLiteral("gameComingSoon"));
        QVERIFY(comingSoon && comingSoon->isVisible());
        QVERIFY(!home->findChild<QLabel*>(QStringLiteral("gameStatPlays"))->isVisible());

        // Play: the stand-in, five answers, then the outro.
        button(home, "gameStartButton")->click();
        GamePlayScreen* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = qobject_cast<GamePlayScreen*>(app.top())) != nullptr; }));
        auto* game = GamePageHarness::scaffoldReady(page);
        QVERIFY(game);
        for (int i = 0; i < 5; ++i)
            button(game, i == 2 ? "scaffoldedIncorrect" : "scaffoldedCorrect")->click();
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); }));

        // A second later the figures, saying they are not kept.
        QWidget* result = nullptr;
        QVERIFY(waitUntil([&] {
            result = app.navigator().top()->name() == QStringLiteral("gameResult") ? app.top() : nullptr;
            return result != nullptr;
        }, std::chrono::seconds(10)));
        QCOMPARE(labelText(result, "resultCorrect"), QStringLiteral("Correct: 4/5"));
        QCOMPARE(labelText(result, "resultSaveStatus"), QStringLiteral("Answers here are not saved."));
        QCOMPARE(scoresOf(id), scoresBefore);

        // Back to Games: the Play section again, and the same home still has no figures.
        button(result, "resultBackToGames")->click();
        QVERIFY(waitUntil([&] { return app.navigator().depth() == 1 && play->isVisible(); }));
        QTest::mouseClick(tileOf(play, id), Qt::LeftButton, {}, QPoint(12, 12));
        QVERIFY(waitUntil([&] { return (home = qobject_cast<GameHomeScreen*>(app.top())) != nullptr; }));
        QVERIFY(home->findChild<QLabel*>(QStringLiteral("gameComingSoon"))->isVisible());
        QCOMPARE(scoresOf(id), scoresBefore);
    }
};

ZYV_TEST_MAIN(TestGameScaffoldRoad)
} // namespace tst_game_scaffold_road
#include "tst_game_scaffold_road.moc"
