// The VEVADIV setup over the built corpus: where a new learner starts, a saved verse gone, the
// pool mode's start, a new pool, and the passage picker's levels.
#include "games/vevadiv/vevadiv_game_play_screen.h"
#include "games/vevadiv/vevadiv_passage_picker.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/page_actions_button.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_vevadiv_setup {

namespace {

// Puts the stored selection in place, opens the game and waits up to 60 seconds for its setup to
// load. Returns null if the page does not open or the setup is not ready in time, so callers check
// the result before using it.
VevadivGamePlayScreen* openSetup(GamePageHarness& app, std::optional<VevadivSavedSelection> saved)
{
    if (saved)
        Preferences::shared().setString(QString::fromLatin1(kVevadivSelectionKey),
                                        QString::fromUtf8(jsonutil::compact(saved->toJson())));
    else
        Preferences::shared().remove(QString::fromLatin1(kVevadivSelectionKey));
    // The preference has to be written or removed before this, because the setup takes its
    // selection from it while loading.
    GamePlayScreen* page = app.open(QStringLiteral("vevadiv"), GamePlayMode::play);
    VevadivGamePlayScreen* game = nullptr;
    waitUntil([&] {
        // Looked up again on each try, since the page may not hold the game widget yet when it
        // opens.
        game = page ? qobject_cast<VevadivGamePlayScreen*>(page->game()) : nullptr;
        return game && game->setupLoaded();
    }, std::chrono::seconds(60));
    return game && game->setupLoaded() ? game : nullptr;
}

// Waits for the picker to become the top page, as it need not be there right after the click. The
// condition assigns the pointer while testing it, so a timeout returns null.
VevadivPassagePicker* pickerOf(GamePageHarness& app)
{
    VevadivPassagePicker* picker = nullptr;
    waitUntil([&] { return (picker = qobject_cast<VevadivPassagePicker*>(app.top())) != nullptr; });
    return picker;
}

// Returns the texts of all lit tiles in tile order. Comparing the whole list also catches a second
// tile lit by mistake.
QStringList highlighted(const VevadivPassagePicker* picker)
{
    QStringList out;
    for (const VevadivSelectionTile* tile : picker->tiles())
        if (tile->highlighted())
            out << tile->text();
    return out;
}

} // namespace

class TestVevadivSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every case of the class.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // With nothing saved, a custom study range opens on its start chapter, whole; a saved verse
    // that the chapter lacks opens the whole chapter.
    void startingPassage()
    {
        GamePageHarness app;
        // A learner of their own: the run keeps the selections other cases wrote for theirs.
        UserAccessProfile profile;
        profile.status = AccountStatus::signedIn;
        profile.userId = QStringLiteral("learner-setup");
        app.accounts.signIn(app.services.get<UserProfileController>(), profile);
        // The learner's storage is not ready at once after signing in, and the study scope is read
        // and changed only when it is.
        QVERIFY(waitUntil([&] { return app.lifecycle().storageReady(); }, std::chrono::seconds(20)));
        // Starts from a copy of the present scope, so only the custom range differs.
        StudyScope custom = app.scopes().scope();
        custom.corpus = StudyCorpus::custom;
        custom.customStartBook = 27;
        custom.customStartChapter = 23;
        custom.customEndBook = 27;
        custom.customEndChapter = 30;
        // The range has to be in force before the setup opens, because with nothing saved the
        // setup takes its start from it: book 27, chapter 23, shown as "Ps 23".
        runTask(app.scopes().update(custom));
        VevadivGamePlayScreen* game = openSetup(app, std::nullopt);
        QVERIFY(game);
        QCOMPARE(game->setupValues().selection.bookId, std::optional(27));
        QCOMPARE(game->setupValues().selection.chapter, std::optional(23));
        QCOMPARE(game->setupValues().selection.verse, std::nullopt);
        QCOMPARE(game->setupView()->passageButton()->text(), QStringLiteral("Ps 23 - whole chapter"));
        QVERIFY(game->setupView()->wholeChapterNote()->isVisible());

        VevadivSavedSelection saved;
        saved.bookId = 27;
        saved.chapter = 117;
        saved.verse = 9;   // Psalm 117 has two verses
        // Names the default pool put into the list on the next line, so the saved verse is the
        // only part of this selection that does not fit.
        saved.selectedPoolId = QStringLiteral("my-pool");
        saved.pools = {VevadivSavedPool::defaultPool()};
        // Opens the game anew in the same harness; from here on game points to the new screen.
        game = openSetup(app, saved);
        QVERIFY(game);
        QCOMPARE(game->setupValues().selection.chapter, std::optional(117));
        // The chapter is kept and only the verse is given up, so the passage becomes the whole of
        // Psalm 117.
        QCOMPARE(game->setupValues().selection.verse, std::nullopt);
        QCOMPARE(game->setupValues().verses, (std::vector<int>{1, 2}));
    }

    // The pool mode with an empty pool cannot start; a passage added through the picker lets it.
    // A new pool is selected empty.
    void poolMode()
    {
        GamePageHarness app;
        VevadivGamePlayScreen* game = openSetup(app, std::nullopt);
        QVERIFY(game);
        VevadivSetupView* setup = game->setupView();
        // The single passage can be started, which shows that the disabled button below comes from
        // the switch to the empty pool.
        QVERIFY(setup->startButton()->isEnabled());
        setup->poolChip()->click();
        QCOMPARE(game->setupValues().selection.sourceMode, VevadivSourceMode::pool);
        QVERIFY(!setup->startButton()->isEnabled());
        QVERIFY(setup->emptyPoolText()->isVisible());
        QCOMPARE(setup->poolSize()->text(), QStringLiteral("0 passages"));

        setup->addPassageButton()->click();
        VevadivPassagePicker* picker = pickerOf(app);
        QVERIFY(picker);
        picker->chooseBook(43);
        // Each choice loads the next level in the background, so the picker must be done loading
        // before the next choice is made.
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        picker->chooseChapter(1);
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        // Tiles are found by their text; at this level "1" is the first verse. The picked passage
        // reaches the setup a little later, hence the wait on poolTargets.
        picker->tile(QStringLiteral("1"))->click();
        QVERIFY(waitUntil([&] { return !game->setupValues().selection.poolTargets.empty(); }));
        QVERIFY(setup->startButton()->isEnabled());
        // One passage takes the singular, where the empty pool above read "0 passages".
        QCOMPARE(setup->poolSize()->text(), QStringLiteral("1 passage"));
        QCOMPARE(game->setupValues().selection.bookId, std::optional(43));   // also the single passage

        setup->newPoolButton()->click();
        VevadivPoolNameDialog* dialog = nullptr;
        // As in pickerOf, the condition fills the pointer as soon as the dialog is the top page.
        QVERIFY(waitUntil([&] { return (dialog = qobject_cast<VevadivPoolNameDialog*>(app.top())) != nullptr; }));
        QCOMPARE(dialog->field()->text(), QStringLiteral("New Pool"));
        // The spaces around the name must be gone when the pool is read back below.
        dialog->field()->setText(QStringLiteral("  Gospels "));
        // Found by its object name, which has to stay the same in the dialog; a lookup that finds
        // nothing gives null.
        dialog->findChild<QPushButton*>(QStringLiteral("vevadivPoolNameCreate"))->click();
        // Two pools: the default one and the new one.
        QVERIFY(waitUntil([&] { return game->setupValues().selection.pools.size() == 2; }));
        QCOMPARE(game->setupValues().selection.selectedPool().name, QStringLiteral("Gospels"));
        // The new pool is selected and empty, so the start is blocked again although the first
        // pool still holds its passage.
        QVERIFY(setup->emptyPoolText()->isVisible());
        QVERIFY(!setup->startButton()->isEnabled());
        QCOMPARE(setup->poolBox()->currentText(), QStringLiteral("Gospels"));
        QVERIFY(setup->poolActions()->targets().front().appLink.startsWith(QStringLiteral("zyv://game/vevadiv/pool/")));
    }

    // The picker opens on books; the initial numbers are lit at every level whatever the book;
    // back climbs a level and leaves from the top, changing nothing.
    void pickerLevels()
    {
        GamePageHarness app;
        // A known selection, Genesis 1 as a whole, fixes which tiles must be lit at each level.
        VevadivSavedSelection genesis;
        genesis.bookId = 1;
        genesis.chapter = 1;
        genesis.selectedPoolId = QStringLiteral("my-pool");
        genesis.pools = {VevadivSavedPool::defaultPool()};
        VevadivGamePlayScreen* game = openSetup(app, genesis);
        QVERIFY(game);
        // A copy, to compare with the selection after the picker has been left.
        const VevadivSelectionState before = game->setupValues().selection;   // Genesis 1, whole
        game->setupView()->passageButton()->click();
        VevadivPassagePicker* picker = pickerOf(app);
        QVERIFY(picker);
        QCOMPARE(picker->level(), VevadivPassagePicker::Level::book);
        QCOMPARE(picker->title(), QStringLiteral("Select Book"));
        QCOMPARE(highlighted(picker), QStringList{QStringLiteral("Gen")});
        picker->chooseBook(2);
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        QCOMPARE(picker->title(), QStringLiteral("Exodus"));
        QCOMPARE(highlighted(picker), QStringList{QStringLiteral("1")});
        picker->chooseChapter(1);
        QVERIFY(waitUntil([&] { return !picker->loading(); }));
        QCOMPARE(picker->title(), QStringLiteral("Exodus 1"));
        QCOMPARE(picker->tiles().front()->text(), QStringLiteral("Whole"));
        QCOMPARE(picker->tiles().front()->secondLine(), QStringLiteral("chapter"));
        // The saved selection has no verse, which this level shows as the "Whole" tile, even
        // though the book is now Exodus.
        QCOMPARE(highlighted(picker), QStringList{QStringLiteral("Whole")});
        // Climbing a level takes effect at once, so it is checked without waiting.
        picker->back();
        QCOMPARE(picker->level(), VevadivPassagePicker::Level::chapter);
        picker->back();
        QCOMPARE(picker->level(), VevadivPassagePicker::Level::book);
        picker->back();
        // Leaving takes a moment. Only the picker's address is compared here, and it must not be
        // used afterwards.
        QVERIFY(waitUntil([&] { return app.top() != picker; }));
        QCOMPARE(game->setupValues().selection.bookId, before.bookId);
        QCOMPARE(game->setupValues().selection.chapter, before.chapter);
        QCOMPARE(game->setupValues().selection.verse, before.verse);
        QCOMPARE(vevadivBookSelectorColor(8, false), QColor(0x24, 0x53, 0x8F));   // 1 Samuel
        QCOMPARE(vevadivBookSelectorColor(12, false), QColor(0xA3, 0x3A, 0x3A));  // Isaiah
    }
};

ZYV_QTEST_MAIN(TestVevadivSetup)
} // namespace tst_vevadiv_setup
#include "tst_vevadiv_setup.moc"
