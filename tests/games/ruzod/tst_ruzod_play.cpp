// RUZOD played on the real corpus in the application's own services: a play leg to its outro with
// one miss and no evidence, its datasets, a study leg into the next.
#include "features/play/game_flow/game_start_error.h"
#include "features/play/rounds/verse_context_panel.h"
#include "games/ruzod/ruzod_game_play_screen.h"
#include "shared/widgets/chip_button.h"
#include "support/ruzod_versus_play_fixture.h"

#include <QButtonGroup>
#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The wait ends on either outcome, so a failed load returns false at once instead of using up the
// 60 seconds. Asking for a result as well as for loading() to be false keeps a controller that has
// not started yet from counting as settled.
bool settledLoad(RoundGameController* c)
{
    return waitUntil([c] { return !c->loading() && (c->loaded() || c->loadError()); }, std::chrono::seconds(60))
        && c->loaded();
}

} // namespace

// The cases share one stored home, so row counts are compared with a count taken at the start of
// the case, not with fixed totals.
class TestRuzodPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Because init() runs before each case and each data row, every one of them is skipped
        // when the corpus is absent.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void ruzodPlaysToTheOutro_data()
    {
        QTest::addColumn<bool>("verses");
        QTest::newRow("headings") << false;
        QTest::newRow("verses") << true;
    }
    void ruzodPlaysToTheOutro()
    {
        QFETCH(bool, verses);
        GamePageHarness app;
        auto* game = gameOf<RuzodGamePlayScreen>(app.open(QStringLiteral("ruzod")));
        QVERIFY(game);
        // The screen opens on headings, so only the verses row has to switch, and it does so
        // through the chip as a player would.
        QCOMPARE(game->dataset(), RuzodDataset::headings);
        if (verses) {
            QTest::mouseClick(game->datasetChip(RuzodDataset::verses), Qt::LeftButton);
            QCOMPARE(game->dataset(), RuzodDataset::verses);
        }
        QVERIFY(settledLoad(game->controller()));
        // The reference is taken only after the switch has settled, since a switch replaces the
        // controller and an earlier reference would point at the old one.
        RoundGameController& c = *game->controller();
        QCOMPARE(c.roundCount(), 10);
        const int64_t attemptsBefore = attemptRows(app);
        const int64_t scoresBefore = scoreRows(app, "ruzod");
        for (int i = 0; i < c.roundCount(); ++i) {
            const RuzodRound& round = *game->round();
            QCOMPARE(round.dataset, verses ? RuzodDataset::verses : RuzodDataset::headings);
            // The two prompt modes alternate by index: rounds 0, 2, 4 ask for the reference of a
            // passage, rounds 1, 3, 5 for the passage of a reference.
            QCOMPARE(round.mode, i % 2 == 0 ? RuzodPromptMode::passageToReference : RuzodPromptMode::referenceToPassage);
            QCOMPARE(game->instructionLabel()->text(), round.instruction());
            QVERIFY(game->datasetChip(RuzodDataset::verses)->isEnabled());
            if (i == 0) {
                // A wrong pick leaves the question open, which is why the right answer can still
                // be tapped below in the same round.
                QVERIFY(tap(*game->frame(), wrongChoice(c)));
                QVERIFY(!c.roundResolved());
            }
            QVERIFY(tap(*game->frame(), round.answer));
            QVERIFY(c.roundResolved());
            // The chips were enabled while the question was open; resolving it locks them until
            // the next question.
            QVERIFY(!game->datasetChip(RuzodDataset::headings)->isEnabled());
            // Heading questions have no original verse to show.
            QCOMPARE(game->versePanel()->isVisible(), verses);
            if (i == 0) {
                // The verse's first answer stays: the miss.
                const auto& responses = c.session()->contextResponses();
                // Two taps were made, the wrong one and then the right one, but only one response
                // is kept for the reference.
                QCOMPARE(responses.size(), size_t(1));
                QCOMPARE(responses[0].reference, round.id);
                QVERIFY(!responses[0].correct);
                // A settled question keeps its dataset.
                game->setDataset(verses ? RuzodDataset::headings : RuzodDataset::verses);
                // The setter was called directly because the disabled chip would swallow a click;
                // the settled question has to refuse the change by itself.
                QCOMPARE(game->dataset(), verses ? RuzodDataset::verses : RuzodDataset::headings);
            }
            // On the tenth round this same click ends the leg, and that leads to the score row
            // awaited below.
            QTest::mouseClick(game->nextButton(), Qt::LeftButton);
        }
        QVERIFY(waitUntil([&] { return scoreRows(app, "ruzod") > scoresBefore; }, std::chrono::seconds(30)));
        // The wait above stops at the first new score row. This pause gives a second one time to
        // arrive, so the exact count below would catch a leg scored twice.
        QTest::qWait(200);
        QCOMPARE(scoreRows(app, "ruzod"), scoresBefore + 1);
        QCOMPARE(attemptRows(app), attemptsBefore);   // nothing is captured
    }

    // A switch while the first leg is loading: only the new dataset's rounds are ever shown.
    void aDatasetSwitchDuringTheLoadShowsOnlyTheNewDataset()
    {
        GamePageHarness app;
        GamePlayScreen* page = app.open(QStringLiteral("ruzod"));
        RuzodGamePlayScreen* game = nullptr;
        // The cast gives null until the page has made its game. Only the screen is awaited here,
        // not its rounds, so that the switch can fall into the running load.
        QVERIFY(waitUntil([&] { return (game = qobject_cast<RuzodGamePlayScreen*>(page->game())); }));
        QVERIFY(game->controller()->loading() || !game->controller()->loaded());
        // QPointer turns null when its object is destroyed, which lets the test wait below until
        // the replaced controller is really gone.
        QPointer<RoundGameController> first(game->controller());
        game->setDataset(RuzodDataset::verses);
        QVERIFY(game->datasetChip(RuzodDataset::verses)->isChecked());
        QVERIFY(settledLoad(game->controller()));
        QVERIFY(waitUntil([&] { return !first; }));
        // A late result of the first load gets time to arrive before the rounds are read.
        QTest::qWait(300);
        // The payload is untyped, so the cast must name the exact type the game stored. The
        // temporary pointer dies with this statement; the reference stays good only while the
        // controller keeps its loaded rounds.
        const auto& rounds = *std::static_pointer_cast<std::vector<RuzodRound>>(game->controller()->loaded()->rounds.payload);
        QCOMPARE(rounds.size(), size_t(10));
        for (const RuzodRound& round : rounds)
            QCOMPARE(round.dataset, RuzodDataset::verses);
        // Switching back builds a fresh leg as well, so its first round is a heading and the score
        // stands at 0.
        game->setDataset(RuzodDataset::headings);
        QVERIFY(settledLoad(game->controller()));
        QCOMPARE(game->round()->dataset, RuzodDataset::headings);
        QCOMPARE(game->controller()->session()->displayScore(), 0);
    }

    // A book without section headings fails the headings game; the dataset choice is the way out.
    void theOtherDatasetLeadsOutOfAStartFailure()
    {
        // The restoring object below is declared after the harness and so is destroyed before it,
        // while the scope controller still exists. Its destructor also runs when a failed check
        // returns early.
        GamePageHarness app;
        // The home is shared by the whole program: the next cases get the scope back.
        struct Restore {
            StudyScopeController& scopes;
            StudyScope scope;
            ~Restore() { runTask(scopes.update(scope)); }
        } restore{app.scopes(), app.scopes().scope()};
        StudyScope hosea = app.scopes().scope();
        hosea.corpus = StudyCorpus::custom;
        hosea.corpora = {};
        // Equal start and end books narrow the custom range to a single book.
        hosea.customStartBook = 15;
        hosea.customEndBook = 15;
        // The scope is saved before the page opens, so the very first load already runs under it.
        runTask(app.scopes().update(hosea));
        auto* game = gameOf<RuzodGamePlayScreen>(app.open(QStringLiteral("ruzod")));
        QVERIFY(game);
        QCOMPARE(game->controller()->loadError(),
                 QStringLiteral("RUZOD needs at least two section headings. Broaden Study Scope and try again."));
        QVERIFY(game->frame()->startError()->isVisible());
        // The dataset chips stay usable in the failed state; a click starts a new load for the
        // same scope, as the book number of the round confirms below.
        ChipButton* verses = game->datasetChip(RuzodDataset::verses);
        QVERIFY(verses->isVisible() && verses->isEnabled());
        QTest::mouseClick(verses, Qt::LeftButton);
        QVERIFY(settledLoad(game->controller()));
        QCOMPARE(game->round()->reference.bookId, 15);
        QCOMPARE(game->round()->dataset, RuzodDataset::verses);
    }

    void studyLegsFollowOneAnother() { checkStudyLegsFollowOneAnother(QStringLiteral("ruzod")); }

    void pictures()
    {
        // The pictures are made on request only, so an ordinary run skips this case.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = gameOf<RuzodGamePlayScreen>(app.open(QStringLiteral("ruzod")));
        QVERIFY(game && game->controller()->loaded());
        saveThemeShots(app, QStringLiteral("ruzod-headings"), [] {});
        // The question is missed but still open, so the dataset chip accepts the click that
        // follows the next picture.
        QVERIFY(tap(*game->frame(), wrongChoice(*game->controller())));
        saveThemeShots(app, QStringLiteral("ruzod-headings-wrong"), [] {});
        QTest::mouseClick(game->datasetChip(RuzodDataset::verses), Qt::LeftButton);
        QVERIFY(settledLoad(game->controller()));
        saveThemeShots(app, QStringLiteral("ruzod-verses"), [] {});
        QVERIFY(tap(*game->frame(), game->round()->answer));
        QTest::mouseClick(game->nextButton(), Qt::LeftButton);   // to a question that offers passages
        QVERIFY(tap(*game->frame(), game->round()->answer));
        saveThemeShots(app, QStringLiteral("ruzod-verses-settled"), [] {});
    }
};

// The .moc file has to be included here because the Q_OBJECT class is defined in a source file,
// not in a header.
ZYV_TEST_MAIN(TestRuzodPlay)
#include "tst_ruzod_play.moc"
