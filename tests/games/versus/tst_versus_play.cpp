// VERSUS played on the real corpus in the application's own services: a play leg to its outro with
// one miss and the evidence it leaves, a study leg into the next.
#include "features/play/rounds/verse_context_panel.h"
#include "games/versus/versus_game.h"
#include "games/versus/versus_game_play_screen.h"
#include "support/ruzod_versus_play_fixture.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

// Plays through the game's own page as a user would, by taps and clicks, and reads the result from
// the controller, the widgets and the stored rows.
class TestVersusPlay : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this before every test function, so without the corpus each one is skipped before it
    // opens the application.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void versusPlaysToTheOutro()
    {
        GamePageHarness app;
        auto* game = gameOf<VersusGamePlayScreen>(app.open(QStringLiteral("versus")));
        QVERIFY(game);
        RoundGameController& c = *game->controller();
        QVERIFY2(c.loaded(), qPrintable(c.loadError().value_or(QString())));
        QCOMPARE(c.roundCount(), 10);
        // Rows are counted before the first tap and compared as differences, so records already
        // stored do not matter.
        const int64_t attemptsBefore = attemptRows(app);
        const int64_t scoresBefore = scoreRows(app, "versus");
        for (int i = 0; i < c.roundCount(); ++i) {
            // Fetched anew on each pass, because the click at the end of the loop moves the game
            // on.
            const VersusRound& round = *game->round();
            QVERIFY(round.prompt.startsWith(round.reference.bookName + QLatin1Char(' ')));
            QVERIFY(round.prompt.contains(HebrewReferenceFormatter::number(round.reference.verse)));
            QCOMPARE(game->promptLabel()->text(), round.prompt);
            QVERIFY(!game->nextButton()->isVisible());
            // Only the first question is missed. The wrong choice is switched off but the round
            // stays open, so the right tap that follows must still settle it.
            if (i == 0) {
                const QString wrong = wrongChoice(c);
                QVERIFY(tap(*game->frame(), wrong));
                QCOMPARE(c.session()->score(), 0);   // the penalty cannot go below nothing
                QVERIFY(!c.roundResolved());
                QVERIFY(!game->frame()->choiceButton(wrong)->isEnabled());
            }
            QVERIFY(tap(*game->frame(), round.answer));
            QVERIFY(c.roundResolved());
            QVERIFY(game->nextButton()->isVisible() && game->versePanel()->isVisible());
            QCOMPARE(game->versePanel()->textLabel()->text(), round.verseText);
            QVERIFY(!round.verseText.isEmpty());
            QTest::mouseClick(game->nextButton(), Qt::LeftButton);
        }
        // The score is saved some time after the last click, hence the wait. The short pause after
        // it gives a second, unwanted row time to appear before the exact count.
        QVERIFY(waitUntil([&] { return scoreRows(app, "versus") > scoresBefore; }, std::chrono::seconds(30)));
        QTest::qWait(200);
        QCOMPARE(scoreRows(app, "versus"), scoresBefore + 1);
        // One first try per question; the later right tap of the first question sends nothing.
        QCOMPARE(attemptRows(app) - attemptsBefore, 10);
    }

    void studyLegsFollowOneAnother() { checkStudyLegsFollowOneAnother(QStringLiteral("versus")); }

    void pictures()
    {
        // Without the variable the test is skipped, so ordinary runs write no pictures.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = gameOf<VersusGamePlayScreen>(app.open(QStringLiteral("versus")));
        QVERIFY(game && game->controller()->loaded());
        saveThemeShots(app, QStringLiteral("versus-round"), [] {});
        // A wrong tap before the right one puts both marked choices into the settled picture.
        QVERIFY(tap(*game->frame(), wrongChoice(*game->controller())));
        QVERIFY(tap(*game->frame(), game->round()->answer));
        saveThemeShots(app, QStringLiteral("versus-settled"), [] {});
    }
};

ZYV_TEST_MAIN(TestVersusPlay)
#include "tst_versus_play.moc"
