// VEVADIV played for real: the application's services, the built corpus, a signed-in learner, a
// whole chapter through every round to the outro, and a pool that plays its less played passage.
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/vevadiv/vevadiv_game_play_screen.h"
#include "games/vevadiv/vevadiv_passage_picker.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/pressable_row.h"
#include "support/translit_razezu_play_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_vevadiv_play {

namespace {

QString poolSelectionJson();

// Returns the game once its setup has loaded, or nullptr on timeout, so callers must check it
// before use. The saved selection has to be in place before this call.
VevadivGamePlayScreen* openSetup(GamePageHarness& app, GamePlayMode mode = GamePlayMode::play)
{
    GamePlayScreen* page = app.open(QStringLiteral("vevadiv"), mode);
    VevadivGamePlayScreen* game = nullptr;
    waitUntil([&] {
        // Looked up again on each poll, because the page may not hold its game yet when open()
        // returns.
        game = page ? qobject_cast<VevadivGamePlayScreen*>(page->game()) : nullptr;
        return game && game->setupLoaded();
    }, std::chrono::seconds(60));
    return game && game->setupLoaded() ? game : nullptr;
}

// Waits for either outcome, so a start that fails ends the wait at once instead of using up the
// minute. The closing test of puzzle() then turns that failure into false.
bool loaded(VevadivGamePlayScreen* game)
{
    return waitUntil([&] { return game->puzzle() || !game->startFailure().isEmpty(); }, std::chrono::seconds(60))
           && game->puzzle();
}

// Judges each button against the next blank of the current round, so the answer changes after
// every placed tile. It needs a live round, as roundState() is dereferenced unchecked, and returns
// nullptr when no button fits.
VevadivTileButton* buttonFor(VevadivGamePlayScreen* game, bool correct)
{
    for (VevadivTileButton* button : game->tileButtons())
        if (game->roundState()->isCorrectTile(button->tile()) == correct)
            return button;
    return nullptr;
}


// moc cannot read raw JSON literals; it needs only the class.
#ifndef Q_MOC_RUN
QString poolSelectionJson()
{
    // A pool of Psalm 23 and John 3:16. In playsByTarget a whole chapter is keyed with verse 0, so
    // "27:23:0" gives the psalm 2 plays; John 3:16 has no entry and counts as 0.
    return QStringLiteral(R"({"bookId":27,"chapter":23,"verse":null,"sourceMode":"pool","languageMode":"original",)"
                          R"("selectedPoolId":"pool-1","pools":[{"id":"pool-1","name":"Psalms","targets":[)"
                          R"({"bookId":27,"chapter":23,"verse":null},{"bookId":43,"chapter":3,"verse":16}],)"
                          R"("playsByTarget":{"27:23:0":2}}],"poolTargets":[]})");
}
#endif

} // namespace

// Preferences are shared between the tests, so those that depend on the saved selection remove or
// write it before opening the page.
class TestVevadivPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test below needs its own check for
        // the corpus.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A learner who never played starts on the whole of Genesis 1, which plays its opening verses
    // up to 160 words; every round to the outro, one wrong tile and one hint on the way.
    void newLearnerPlaysGenesisOne()
    {
        GamePageHarness app;
        Preferences::shared().remove(QString::fromLatin1(kVevadivSelectionKey));
        // Saved scores may exist already, so the end of the test compares against this count plus
        // one.
        const int64_t scoresBefore = scores("vevadiv");
        VevadivGamePlayScreen* game = openSetup(app);
        QVERIFY(game);
        const VevadivSelectionState& s = game->setupValues().selection;
        QCOMPARE(s.bookId, std::optional(1));
        QCOMPARE(s.chapter, std::optional(1));
        QCOMPARE(s.verse, std::nullopt);
        QCOMPARE(game->setupView()->passageButton()->text(), QStringLiteral("Gen 1 - whole chapter"));
        QVERIFY(game->setupView()->startButton()->isEnabled());
        game->setupView()->startButton()->click();
        QVERIFY(loaded(game));
        const VevadivPuzzle& puzzle = *game->puzzle();
        const int n = int(puzzle.passage.tokens.size());
        // The passage may run past 160 words, so a range is accepted rather than an exact count.
        QVERIFY2(n >= 160 && n < 220, qPrintable(QString::number(n)));
        QVERIFY(puzzle.passage.label.startsWith(QStringLiteral("Gen 1:1-")));
        // Any length in that range gives five rounds: 160 words go up in steps of 32, and 219 in
        // steps of 44 with the last round cut to the total.
        QCOMPARE(puzzle.rounds.size(), size_t(5));
        QCOMPARE(game->session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
        // No round has begun, so no word is hidden yet.
        QCOMPARE(game->blankCounter(), QStringLiteral("0/%1").arg(n));
        QCOMPARE(game->bankPlaceholder()->text(), QStringLiteral("Tiles appear when the round starts."));

        for (int r = 0; r < 5; ++r) {
            QCOMPARE(game->roundIndex(), r);
            QCOMPARE(game->beginButton()->text(), r == 0 ? QStringLiteral("Begin") : QStringLiteral("Begin round %1").arg(r + 1));
            game->beginButton()->click();
            // The counter shows this round's blanks out of all the words, so the last round reads
            // n/n.
            QCOMPARE(game->blankCounter(), QStringLiteral("%1/%2").arg(puzzle.rounds[size_t(r)].blanks.size()).arg(n));
            QCOMPARE(game->statusBar()->values().progress, std::optional(QStringLiteral("%1/5").arg(r + 1)));
            if (r == 1) {
                QTest::qWait(300);   // the scroll to the first blank
                for (const QSize size : {QSize(1280, 720), QSize(900, 600)}) {
                    app.window.resize(size);
                    saveThemeShots(app, QStringLiteral("vevadiv-round-%1x%2").arg(size.width()).arg(size.height()),
                                   [] {});
                }
                app.window.resize(900, 720);
            }
            if (r == 0) {
                const int64_t before = game->session()->score();
                VevadivTileButton* wrong = buttonFor(game, false);
                QVERIFY(wrong);
                wrong->click();
                QCOMPARE(wrong->verdict(), std::optional(false));
                // The score stops at zero: a wrong tile at 5 points leaves 0, not -3.
                QCOMPARE(game->session()->score(), std::max<int64_t>(0, before - 8));
                const int next = *game->roundState()->nextBlankIndex();
                // Token views are indexed by token, so the blank's index picks its view directly.
                // Only the next blank gives a hint.
                game->tokenViews()[size_t(next)]->click();   // a hint
                QVERIFY(game->highlightedTileId());
                // True marks the lit tile as the right one, which sets a hint apart from the
                // marking of a wrong tap.
                QVERIFY(game->highlightCorrect());
            }
            // Also ends when roundState() is gone, which can happen once the last tile of a round
            // is placed.
            while (!game->roundState() ? false : !game->roundState()->complete()) {
                // Fetched anew each time, since every placed tile changes both the bank and the
                // blank to fill.
                VevadivTileButton* right = buttonFor(game, true);
                QVERIFY(right);
                right->click();
                // The click may have finished the round and moved the game on. Leaving here keeps
                // this loop from touching the next round before its begin button is pressed.
                if (game->roundIndex() != r || !game->roundState())
                    break;
            }
        }
        QVERIFY(atOutro(app));
        // The score may reach storage after the outro shows, so the count is polled.
        QVERIFY(waitUntil([&] { return scores("vevadiv") == scoresBefore + 1; }, std::chrono::seconds(10)));
    }

    // In study mode, back from the passage picker: the setup as it was, with no "Continue game"
    // bar over it (nothing was held back while the picker covered it).
    void studySetupAfterThePicker()
    {
        GamePageHarness app;
        app.window.resize(900, 600);
        VevadivGamePlayScreen* game = openSetup(app, GamePlayMode::study);
        QVERIFY(game);
        game->openPassagePicker();
        VevadivPassagePicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<VevadivPassagePicker*>(app.top())); }));
        picker->back();
        // Only the address is compared; the picker may already be deleted once it leaves the top.
        QVERIFY(waitUntil([&] { return app.top() != picker; }));
        // Lets pending events run first, so that a bar shown late would still be caught.
        QCoreApplication::processEvents();
        auto* bar = app.top()->findChild<QWidget*>(QStringLiteral("studyHelpContinueBar"));
        // A bar that was never created and one that is hidden are both accepted.
        QVERIFY(!bar || !bar->isVisible());
        QVERIFY(game->setupView()->startButton()->isVisible());
        saveThemeShots(app, QStringLiteral("vevadiv-setup-study-after-picker"), [] {});
    }

    // Two passages in a pool, the second played less: it is the one that plays, and its count
    // grows before its words load.
    void poolPlaysLessPlayed()
    {
        GamePageHarness app;
        // Must come before openSetup, which loads the setup from this preference.
        Preferences::shared().setString(
            QString::fromLatin1(kVevadivSelectionKey),
            poolSelectionJson());
        VevadivGamePlayScreen* game = openSetup(app);
        QVERIFY(game);
        VevadivSetupView* setup = game->setupView();
        QCOMPARE(setup->poolRows().size(), size_t(2));
        QCOMPARE(setup->poolRows()[0]->findChild<QLabel*>(QStringLiteral("vevadivPoolRowLabel"))->text(), QStringLiteral("Ps 23"));
        QCOMPARE(setup->poolSize()->text(), QStringLiteral("2 passages"));
        QCOMPARE(setup->poolRows()[0]->subtitle()->text(), QStringLiteral("Chapter - 2 plays"));
        // This target has no stored count, and a missing count reads as 0 plays.
        QCOMPARE(setup->poolRows()[1]->subtitle()->text(), QStringLiteral("Verse - 0 plays"));
        saveThemeShots(app, QStringLiteral("vevadiv-setup"), [&] {
            if (!setup->poolList()->isVisible())
                setup->poolListHeader()->click();
        });

        // The picker, at verse level: John 3 with verse 16 highlighted by number.
        game->openPassagePicker();
        VevadivPassagePicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<VevadivPassagePicker*>(app.top())); }));
        picker->chooseBook(43);
        // Chapters, and then verses, load after each choice, so the next choice has to wait for
        // them.
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        picker->chooseChapter(3);
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        QCOMPARE(picker->title(), QStringLiteral("John 3"));
        saveThemeShots(app, QStringLiteral("vevadiv-picker"), [] {});
        // One step back for each level: verses to chapters, chapters to books, and out of the
        // picker. No verse was chosen, so the pool remains what the start button plays.
        picker->back();
        picker->back();
        picker->back();
        QVERIFY(waitUntil([&] { return app.top() != picker; }));

        setup->startButton()->click();
        QVERIFY(loaded(game));
        QCOMPARE(game->puzzle()->passage.label, QStringLiteral("John 3:16"));
        QCOMPARE(game->session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::greek});
        // Read back from the preferences rather than from the game, to show that the new count was
        // saved.
        const auto stored = VevadivSavedSelection::parse(*Preferences::shared().getString(kVevadivSelectionKey));
        QVERIFY(stored);
        QCOMPARE(stored->pools.front().playCountFor({43, 3, 16}), 1);
        // Only the passage that played gains a count; the psalm keeps its 2. A missing verse here
        // matches the key with verse 0.
        QCOMPARE(stored->pools.front().playCountFor({27, 23, std::nullopt}), 2);
    }
};

ZYV_QTEST_MAIN(TestVevadivPlay)
} // namespace tst_vevadiv_play
#include "tst_vevadiv_play.moc"
