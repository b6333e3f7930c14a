// The test game played through on the real corpus in the application's own services: every answer
// stored as evidence before it counts, then the outro and the saved result.
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "support/test_gloss_game.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

// Plays one whole game by pressing its choice buttons and follows it into the database. After each
// press it waits until exactly one more attempt is stored, and only then for the next prompt, so a
// lost or doubled attempt is noticed at the prompt where it happens. After the last prompt it
// waits for the visible result label and expects one game score.
class TestTestGlossGame : public QObject {
    Q_OBJECT

private slots:
    void playsThroughToTheSavedResult()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        GamePageHarness h;
        // In force while this object lives, so it has to be made before the screen is opened.
        ScopedGameScreenOverride standIn(QStringLiteral("zidiz"), TestGlossGame::builder());
        GamePlayScreen* screen = h.open(QStringLiteral("zidiz"));
        QVERIFY(screen);
        TestGlossGame* game = nullptr;
        // A load error ends the wait as well, so a failed load is reported with its message at
        // once and not as a timeout after 30 seconds.
        QVERIFY(waitUntil([&] {
            game = dynamic_cast<TestGlossGame*>(screen->game());
            return game && (game->ready() || game->loadError());
        }, std::chrono::seconds(30)));
        QVERIFY2(!game->loadError(), qPrintable(game->loadError().value_or(QString())));
        QCOMPARE(int(game->rounds().size()), TestGlossGame::kPromptCount);

        sql::Database& db = h.services.get<UserDatabase>().database();
        auto attempts = [&db] { return db.queryOne(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"))->at(0).toLongLong(); };
        const int64_t before = attempts();
        // Turns null if the game is deleted, as may happen when the outro takes over; the waits
        // for the next prompt and for the end check it first.
        QPointer<TestGlossGame> playing(game);
        for (int i = 0; i < TestGlossGame::kPromptCount; ++i) {
            QCOMPARE(playing->promptIndex(), i);
            // The remainder keeps a wrong pick among buttons 0 to 3: if 3 is right, 0 is pressed.
            const int right = playing->rightChoice();
            // A wrong answer last: the result is not a perfect one.
            const int pick = i == TestGlossGame::kPromptCount - 1 ? (right + 1) % 4 : right;
            playing->findChild<QPushButton*>(QStringLiteral("testGlossChoice%1").arg(pick))->click();
            QVERIFY(waitUntil([&] { return attempts() == before + i + 1; }));
            if (i + 1 < TestGlossGame::kPromptCount)
                QVERIFY(waitUntil([&] { return playing && playing->promptIndex() == i + 1; }));
        }
        QVERIFY(waitUntil([&] { return !playing || playing->finished(); }));
        QVERIFY(waitUntil([&] {
            for (QLabel* label : h.window.findChildren<QLabel*>()) {
                if (label->isVisible() && label->text().startsWith(QStringLiteral("Result saved.")))
                    return true;
            }
            return false;
        }, std::chrono::seconds(20)));
        // Counted again after the result is saved, because saving it must not add an attempt.
        QCOMPARE(attempts(), before + TestGlossGame::kPromptCount);
        QCOMPARE(db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zidiz'"))->at(0).toLongLong(), 1);
    }
};

ZYV_QTEST_MAIN(TestTestGlossGame)
#include "tst_test_gloss_game.moc"
