// REROZARI and ZIZEVO played for real: the application's services, the built corpus and a
// signed-in learner; a crossword of the scope's words to its review, a study run into the next
// puzzle, a letter sudoku to its outro, and one saved score for each game played.
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/rerozari/rerozari_game_play_screen.h"
#include "games/zizevo/zizevo_board.h"
#include "games/zizevo/zizevo_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "support/translit_razezu_play_fixture.h"

#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// Casts again on every poll, since the page can be there before its game. A reported load error
// ends the wait early instead of using up the 60 s. A missing page, a timeout and a load error all
// come back as null, so the caller must check the pointer.
RerozariGamePlayScreen* openCrossword(GamePageHarness& app, GamePlayMode mode)
{
    GamePlayScreen* page = app.open(QStringLiteral("rerozari"), mode);
    RerozariGamePlayScreen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<RerozariGamePlayScreen*>(page->game()) : nullptr;
        return game && (game->loaded() || game->loadError());
    }, std::chrono::seconds(60));
    return game && game->loaded() ? game : nullptr;
}

// Changes the language on a copy of the current scope and writes the whole scope back, so its
// other settings stay as they were. Callers run it before opening the game.
void hebrewScope(GamePageHarness& app)
{
    StudyScope scope = app.scopes().scope();
    scope.languageCode = QStringLiteral("H");
    runTask(app.scopes().update(scope));
}

// Gives the cell's own index, or -1 once nothing is open. The index goes straight into typeRight,
// which subscripts with it, so call this only while the puzzle is unsolved.
int firstOpenCell(const RerozariPuzzle& p)
{
    for (const RerozariCell& c : p.cells())
        if (!c.isSolved())
            return c.index;
    return -1;
}

QString wrongLetter(const RerozariPuzzle& p, int index)
{
    for (const QString& l : p.keyboardLetters())
        if (l != p.cells()[size_t(index)].solution)
            return l;
    return {};
}

// Taps the cell and then the key of its letter, as the learner does.
bool typeRight(RerozariGamePlayScreen* game, int index)
{
    // A key acts on the selected cell, so the cell has to be tapped before its letter.
    QTest::mouseClick(game->findChild<QWidget*>(QStringLiteral("rerozari-cell-%1").arg(index)), Qt::LeftButton);
    const QString letter = *game->puzzle()->cells()[size_t(index)].solution;
    auto* key = game->findChild<QWidget*>(QStringLiteral("rerozari-key-") + letter);
    // A false here fails the caller's QVERIFY; without it the solving loops could keep asking for
    // the same open cell.
    if (!key || !key->isEnabled())
        return false;
    QTest::mouseClick(key, Qt::LeftButton);
    // Reads the cell back, so true means the puzzle took the letter and not merely that a key was
    // clicked.
    return game->puzzle()->cells()[size_t(index)].value == letter;
}

// Waits only for the game widget to exist, with no loaded state to ask about as the crossword has;
// null after a timeout.
ZizevoGamePlayScreen* openSudoku(GamePageHarness& app, GamePlayMode mode)
{
    GamePlayScreen* page = app.open(QStringLiteral("zizevo"), mode);
    ZizevoGamePlayScreen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<ZizevoGamePlayScreen*>(page->game()) : nullptr;
        return game != nullptr;
    });
    return game;
}

} // namespace

// Each case opens an application of its own and plays through the widgets. Score checks compare
// with a count taken before the game opens, so results already stored do not matter.
class TestPuzzleGamesPlay : public QObject {
    Q_OBJECT

private slots:
    // A skip in initTestCase skips the whole class, so no case starts without the corpus.
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void crosswordToReview()
    {
        GamePageHarness app;
        hebrewScope(app);
        const int64_t before = scores(QStringLiteral("rerozari"));
        RerozariGamePlayScreen* game = openCrossword(app, GamePlayMode::play);
        QVERIFY(game);
        // The puzzle as dealt, taken before the first tap; the starting cell and its wrong letter
        // are worked out from it.
        const RerozariPuzzle start = *game->puzzle();
        QCOMPARE(start.language(), BiblicalLanguage::hebrew);
        QVERIFY(start.entries().size() >= 4);
        // Strings compare by code unit, so a vowel point or a space standing as a character of its
        // own falls below alef and fails.
        for (const RerozariEntry& e : start.entries())
            for (const QString& letter : RerozariPuzzle::characters(e.answer))
                QVERIFY(letter >= QStringLiteral("א") && letter <= QStringLiteral("ת"));
        // One wrong letter, one hint, the rest typed.
        const int first = *start.selectedIndex();
        auto* bad = game->findChild<QWidget*>(QStringLiteral("rerozari-key-") + wrongLetter(start, first));
        QTest::mouseClick(bad, Qt::LeftButton);
        // A refused letter shows as its key going dead.
        QVERIFY(!bad->isEnabled());
        game->hintButton()->click();
        // The open cell is sought anew on each turn, so a cell already solved, by the hint or
        // otherwise, is not typed again.
        while (!game->puzzle()->isSolved())
            QVERIFY(typeRight(game, firstOpenCell(*game->puzzle())));
        QVERIFY(game->completed());
        // One hint and one wrong letter make H1 W1.
        QCOMPARE(game->statusBar()->values().timer, QStringLiteral("H1 W1"));
        const std::vector<GameReviewEntry> review = game->reviewEntries();
        QVERIFY(!review.empty());
        // Every cell holds its right letter by now, so correctness in the review cannot be read
        // off the finished grid.
        QVERIFY(!review.front().correct);
        QCOMPARE(game->mainButton()->text(), QStringLiteral("Done"));
        game->mainButton()->click();
        QVERIFY(atOutro(app));
        // The review follows the outro with no further click from the test.
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameReview"); },
                          std::chrono::seconds(10)));
        QVERIFY(waitUntil([&] { return scores(QStringLiteral("rerozari")) == before + 1; }, std::chrono::seconds(10)));
    }

    void studyPuzzleIntoTheNext()
    {
        GamePageHarness app;
        const int64_t before = scores(QStringLiteral("rerozari"));
        RerozariGamePlayScreen* game = openCrossword(app, GamePlayMode::study);
        QVERIFY(game);
        GameSession* first = game->session();
        while (!game->puzzle()->isSolved())
            QVERIFY(typeRight(game, firstOpenCell(*game->puzzle())));
        // Read before any waiting: the next puzzle brings a new session, after which the old
        // pointer is used only for comparison.
        const int64_t total = first->displayScore();
        // Both halves are needed: a new session alone could still be loading, and the score checks
        // below want the next puzzle in place.
        QVERIFY(waitUntil([&] { return game->session() != first && !game->loadingNext(); }, std::chrono::seconds(30)));
        QCOMPARE(game->session()->carriedScore(), total);
        QCOMPARE(game->statusBar()->values().score, total);
        // The finished puzzle saves its score although the learner never leaves the page.
        QVERIFY(waitUntil([&] { return scores(QStringLiteral("rerozari")) == before + 1; }, std::chrono::seconds(10)));
    }

    void sudokuToOutro()
    {
        GamePageHarness app;
        const int64_t before = scores(QStringLiteral("zizevo"));
        ZizevoGamePlayScreen* game = openSudoku(app, GamePlayMode::play);
        QVERIFY(game);
        const auto empty = [&] {
            for (const ZizevoCell& c : game->puzzle().cells())
                if (!c.value)
                    return c.index;
            return -1;
        };
        // A wrong letter, its undo, a hint; then every letter by the bar and the board.
        const int cell = empty();
        // The remainder plus one is always another value from 1 to 9: 4 gives 5, 9 gives 1. Unlike
        // the crossword, the board takes a wrong letter, and undo empties the cell again.
        game->tapLetter(game->puzzle().cell(cell).solution % 9 + 1);
        game->tapCell(cell);
        QVERIFY(game->puzzle().cell(cell).value);
        game->undoButton()->click();
        QVERIFY(!game->puzzle().cell(cell).value);
        game->hintButton()->click();
        QCOMPARE(game->hintsUsed(), 1);
        // Solving the board can end the page and delete the game during a click. The guarded
        // pointer then turns null and stops the loop before the puzzle is read again.
        QPointer<ZizevoGamePlayScreen> alive(game);
        while (alive && !alive->puzzle().isComplete()) {
            const int i = empty();
            QTest::mouseClick(alive->letterButton(alive->puzzle().cell(i).solution), Qt::LeftButton);
            QTest::mouseClick(alive->board(), Qt::LeftButton, {}, alive->board()->cellRect(i).center().toPoint());
        }
        QVERIFY(atOutro(app));
        QVERIFY(waitUntil([&] { return scores(QStringLiteral("zizevo")) == before + 1; }, std::chrono::seconds(10)));
        // The wait above stops at the first match, so a second save would slip by; a further 200
        // ms gives it time to show.
        QTest::qWait(200);
        QCOMPARE(scores(QStringLiteral("zizevo")), before + 1);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            GamePageHarness app;
            hebrewScope(app);
            RerozariGamePlayScreen* game = openCrossword(app, GamePlayMode::play);
            QVERIFY(game);
            // A focused entry with a letter in and a refused one.
            QVERIFY(typeRight(game, *game->puzzle()->selectedIndex()));
            // The selection is read again because it may have moved once the right letter went in.
            game->placeLetter(wrongLetter(*game->puzzle(), *game->puzzle()->selectedIndex()));
            saveThemeShots(app, QStringLiteral("rerozari-grid"), [] {});
            while (!game->puzzle()->isSolved())
                QVERIFY(typeRight(game, firstOpenCell(*game->puzzle())));
            game->selectCell(game->puzzle()->entries().front().indexes(game->puzzle()->language()).front());
            saveThemeShots(app, QStringLiteral("rerozari-review"), [] {});
            // A phone held upright: one column.
            app.window.resize(600, 1000);
            QTest::qWait(50);
            saveThemeShots(app, QStringLiteral("rerozari-review-portrait"), [] {});
        }
        {
            GamePageHarness app;
            ZizevoGamePlayScreen* game = openSudoku(app, GamePlayMode::play);
            QVERIFY(game);
            game->setNotesMode(true);
            int marked = 0;
            // Notes leave a cell without a value. Up to six cells get two marks each, the solution
            // and its neighbour: 4 with 5, 9 with 1.
            for (const ZizevoCell& c : game->puzzle().cells())
                if (!c.value && marked < 6) {
                    game->tapLetter(c.solution);
                    game->tapCell(c.index);
                    game->tapLetter(c.solution % 9 + 1);
                    game->tapCell(c.index);
                    ++marked;
                }
            game->setNotesMode(false);
            // A letter its row already holds.
            for (const ZizevoCell& c : game->puzzle().cells()) {
                if (c.value)
                    continue;
                // Takes the lowest letter with a reported clash, and only in the first empty cell:
                // the outer loop ends there either way, and the check after it fails if nothing
                // clashed.
                for (int v = 1; v <= 9; ++v)
                    if (!game->puzzle().conflictIndexesFor(c.index, v).isEmpty()) {
                        game->tapLetter(v);
                        game->tapCell(c.index);
                        break;
                    }
                break;
            }
            QVERIFY(!game->conflicts().isEmpty());
            saveThemeShots(app, QStringLiteral("zizevo-board"), [] {});
            app.window.resize(600, 1000);
            QTest::qWait(50);
            saveThemeShots(app, QStringLiteral("zizevo-board-portrait"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestPuzzleGamesPlay)
#include "tst_puzzle_games_play.moc"
