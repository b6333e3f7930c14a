// One game's road as a new learner walks it, on the scaffolded game: the shell's Play section, a
// tile, the game's home, Play, five answers, the outro, the saved result, back to the games, and
// the home's figures over the one stored score.
#include "app/shell/app_section.h"
#include "app/shell/app_shell.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/play_screen.h"
#include "features/play/play_screen_parts.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QPushButton>

using namespace zyv;
using namespace zyv::test;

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

int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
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
        // The scaffold stands in ruror's row, whatever that row holds by then.
        ScopedGameScreenOverride scaffold(QStringLiteral("ruror"), [](const GameBuildArgs& args) -> QWidget* {
            return new ScaffoldedGamePlayScreen(args.services, args.metadata);
        });
        GamePageHarness app;
        const int64_t scoresBefore = count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'ruror'"));

        auto* shell = app.window.findChild<AppShell*>();
        QVERIFY(shell);
        QTest::mouseClick(shell->findChild<QWidget*>(sectionDestinationName(AppSection::play)), Qt::LeftButton);
        QWidget* play = nullptr;
        QVERIFY(waitUntil([&] {
            play = shell->sectionPage(AppSection::play);
            return play && play->isVisible() && tileOf(play, QStringLiteral("ruror"));
        }));

        // The tile opens the game's home with no plays yet.
        QTest::mouseClick(tileOf(play, QStringLiteral("ruror")), Qt::LeftButton, {}, QPoint(12, 12));
        GameHomeScreen* home = nullptr;
        QVERIFY(waitUntil([&] { return (home = qobject_cast<GameHomeScreen*>(app.top())) != nullptr; }));
        QVERIFY(waitUntil([&] { return labelText(home, "gameStatPlays") == QStringLiteral("Plays: %1").arg(scoresBefore); }));

        // Play: the scaffolded game, five answers, then the outro.
        button(home, "gameStartButton")->click();
        GamePlayScreen* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = qobject_cast<GamePlayScreen*>(app.top())) != nullptr; }));
        auto* game = GamePageHarness::scaffoldReady(page);
        QVERIFY(game);
        for (int i = 0; i < 5; ++i)
            button(game, i == 2 ? "scaffoldedIncorrect" : "scaffoldedCorrect")->click();
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); }));

        // A second later the results, and the save's outcome.
        QWidget* result = nullptr;
        QVERIFY(waitUntil([&] {
            result = app.navigator().top()->name() == QStringLiteral("gameResult") ? app.top() : nullptr;
            return result && labelText(result, "resultSaveStatus").startsWith(QStringLiteral("Result saved. "));
        }, std::chrono::seconds(10)));
        QCOMPARE(labelText(result, "resultCorrect"), QStringLiteral("Correct: 4/5"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'ruror'")), scoresBefore + 1);
        // The operation id names the game: [account, game, session].
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM play_result_operations WHERE json_extract(operation_id, '$[1]') = 'ruror'")),
                 scoresBefore + 1);

        // Back to Games: the Play section again, and the same tile's home counts the play.
        button(result, "resultBackToGames")->click();
        QVERIFY(waitUntil([&] { return app.navigator().depth() == 1 && play->isVisible(); }));
        QTest::mouseClick(tileOf(play, QStringLiteral("ruror")), Qt::LeftButton, {}, QPoint(12, 12));
        QVERIFY(waitUntil([&] { return (home = qobject_cast<GameHomeScreen*>(app.top())) != nullptr; }));
        QVERIFY(waitUntil([&] { return labelText(home, "gameStatPlays") == QStringLiteral("Plays: %1").arg(scoresBefore + 1); }));
    }
};

ZYV_TEST_MAIN(TestGameScaffoldRoad)
#include "tst_game_scaffold_road.moc"
