// The ZIZEVO screen in the game page: points of letters and hints, undo, validation, the two input
// modes and notes, the one finish of play mode, study puzzles and the difficulty choice.
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/zizevo/zizevo_board.h"
#include "games/zizevo/zizevo_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kGame = QStringLiteral("zizevo");

// One puzzle screen opened inside a test page, with its seeds and its clock under the test's
// control. The lambdas capture this, so an instance has to stay where it was built; the tests make
// it as a local and never copy it.
struct Sudoku {
    GamePageHarness h;
    ZizevoScreenOptions options;
    int64_t clockMs = 5'000'000;
    int64_t seeds = 4242;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    // Goes back to null by itself when the screen is destroyed, so it can't dangle after the page
    // moves on.
    QPointer<ZizevoGamePlayScreen> s;

    Sudoku()
    {
        // Each call hands out the next number, starting at 4242, so a run gets the same seeds in
        // the same order and a later puzzle gets a different one.
        options.newSeed = [this] { return seeds++; };
        // Reads clockMs at the time of the call, so adding to clockMs moves the screen's time on
        // without any waiting.
        options.clock = [this] { return std::chrono::milliseconds(clockMs); };
    }

    // The override has to be in place before the page opens, because the page builds its game
    // through it. The options are handed over at that moment, so a test that changes them does so
    // before calling this. Returns false when there is no page or the screen doesn't appear in
    // time.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            return new ZizevoGamePlayScreen(args, options);
        });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<ZizevoGamePlayScreen*>(page->game());
            return s != nullptr;
        });
    }
    const ZizevoPuzzle& puzzle() const { return s->puzzle(); }
    int64_t score() const { return s->session()->displayScore(); }
    int firstEmpty() const
    {
        // A wrong letter counts as filled and is passed over, while a cell with only pencil marks
        // still counts as empty. A full board gives -1.
        for (const ZizevoCell& c : puzzle().cells())
            if (!c.value)
                return c.index;
        return -1;
    }
    int solution(int index) const { return puzzle().cell(index).solution; }
    // A value the cell's peers hold none of, other than its solution; 0 when there is none.
    int wrongButFree(int index) const
    {
        // Takes the lowest fitting value: with solution 2 and a peer holding 1, the answer is 3 if
        // no peer holds 3. Such a letter is wrong without showing a conflict.
        for (int v = 1; v <= 9; ++v)
            if (v != solution(index) && puzzle().conflictIndexesFor(index, v).isEmpty())
                return v;
        return 0;
    }
    // Letters mode: choose the letter, tap the cell.
    void put(int index, int value)
    {
        // The order matters: tapping the cell first would place whatever letter was still chosen.
        s->tapLetter(value);
        s->tapCell(index);
    }
    // Counts the cells that aren't right yet, then fills that many less the ones to leave: 3 open
    // with leave 1 makes two moves. It needs a board without wrong letters, since those would be
    // counted here but passed over by firstEmpty().
    void solveAllBut(int leave)
    {
        int open = 0;
        for (const ZizevoCell& c : puzzle().cells())
            open += c.value == c.solution ? 0 : 1;
        while (open-- > leave) {
            const int i = firstEmpty();
            put(i, solution(i));
        }
    }
};

} // namespace

class TestZizevoScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init() runs before each test function and each data row, so a skip here skips every test
        // on its own.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void firstLetterPoints_data()
    {
        QTest::addColumn<bool>("study");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("points");
        // The play rows equal 22 less one point for each full minute, so 3 minutes give 19 and 10
        // give 12. The study rows start at 16 and fall the same way, to 6.
        QTest::newRow("play, first minute") << false << 0 << 22;
        QTest::newRow("study, first minute") << true << 0 << 16;
        QTest::newRow("play, after 10 minutes") << false << 10 << 12;
        QTest::newRow("study, after 10 minutes") << true << 10 << 6;
        QTest::newRow("play, 3 minutes") << false << 3 << 19;
    }

    void firstLetterPoints()
    {
        QFETCH(bool, study);
        QFETCH(int, minutes);
        QFETCH(int, points);
        Sudoku z;
        QVERIFY(z.open(study ? GamePlayMode::study : GamePlayMode::play));
        QCOMPARE(z.s->statusBar()->values().level, 2);   // medium
        QCOMPARE(z.s->statusBar()->values().progress, QStringLiteral("Puzzle"));
        // The extra 59 seconds show that only full minutes count: the 3 minute row stands at 3:59
        // and still loses just 3 points.
        z.clockMs += minutes * 60'000 + 59'000;
        const int cell = z.s->selectedCell();
        QVERIFY(!z.puzzle().cell(cell).given);
        QCOMPARE(z.s->selectedLetter(), z.solution(cell));   // the bar opens on the first empty cell's letter
        // The right letter is already chosen, so a single tap on the cell places it.
        z.s->tapCell(cell);
        QCOMPARE(z.score(), int64_t(points));
    }

    void wrongLettersAndHints()
    {
        Sudoku z;
        QVERIFY(z.open());
        const int cell = z.firstEmpty();
        const int bad = z.wrongButFree(cell);
        QVERIFY(bad);
        z.put(cell, bad);   // from 0: stays 0
        QCOMPARE(z.score(), int64_t(0));
        z.put(cell, z.solution(cell));   // over the wrong one: a new answer
        QCOMPARE(z.score(), int64_t(22));
        const int other = z.firstEmpty();
        z.put(other, z.wrongButFree(other));
        // A wrong letter takes 4 points: 22 - 4 = 18.
        QCOMPARE(z.score(), int64_t(18));
        z.s->hint();
        // A hint in play mode takes 3: 18 - 3 = 15.
        QCOMPARE(z.score(), int64_t(15));
        QCOMPARE(z.s->hintsUsed(), 1);
        // A right letter repeating a wrong one in its row counts as wrong.
        const int peer = [&] {
            // Looks for an empty peer whose own solution is the wrong letter now standing in the
            // other cell, so that its right letter clashes.
            for (const ZizevoCell& c : z.puzzle().cells())
                if (!c.value && ZizevoPuzzle::arePeers(c.index, other) && c.solution == z.puzzle().cell(other).value)
                    return c.index;
            return -1;
        }();
        // The board may have no such peer left, and then this step is passed over. Otherwise the
        // clash costs 4 like any wrong letter, 15 - 4 = 11, and both cells are marked.
        if (peer >= 0) {
            z.put(peer, z.solution(peer));
            QCOMPARE(z.score(), int64_t(11));
            QVERIFY(z.s->conflicts().contains(peer) && z.s->conflicts().contains(other));
            QVERIFY(z.s->conflictMessage()->isVisible());
        }
    }

    void studyHintCostsOne()
    {
        Sudoku z;
        QVERIFY(z.open(GamePlayMode::study));
        z.s->tapCell(z.s->selectedCell());
        QCOMPARE(z.score(), int64_t(16));
        z.s->hint();
        // The first letter earned 16 and the hint takes 1, against 3 in play mode.
        QCOMPARE(z.score(), int64_t(15));
    }

    void undoKeepsPointsAndScoresOnce()
    {
        Sudoku z;
        QVERIFY(z.open());
        const int cell = z.firstEmpty();
        // Held by value, so the comparison after the undo covers the whole board as it stood
        // before the move.
        const ZizevoPuzzle before = z.puzzle();
        z.put(cell, z.solution(cell));
        QCOMPARE(z.score(), int64_t(22));
        z.s->undo();
        QCOMPARE(z.puzzle(), before);
        QCOMPARE(z.score(), int64_t(22));
        // The same right letter again earns nothing; tapping it over and over cannot farm points.
        for (int k = 0; k < 3; ++k) {
            // Each pass ends with the undo, so the cell is empty again and the next put is a real
            // move.
            z.put(cell, z.solution(cell));
            z.s->undo();
        }
        z.put(cell, z.solution(cell));
        QCOMPARE(z.score(), int64_t(22));
        // A hint undone keeps its penalty, and the board goes back.
        const ZizevoPuzzle beforeHint = z.puzzle();
        z.s->hint();
        // 22 - 3 = 19; the undo below gives none of it back.
        QCOMPARE(z.score(), int64_t(19));
        z.s->undo();
        QCOMPARE(z.puzzle(), beforeHint);
        QCOMPARE(z.score(), int64_t(19));
    }

    void validation()
    {
        Sudoku z;
        // Set before open(), which hands the options to the screen. The short time keeps the wait
        // for the badge to vanish short.
        z.options.badgeTime = std::chrono::milliseconds(150);
        QVERIFY(z.open());
        const int cell = z.firstEmpty();
        z.put(cell, z.solution(cell));
        z.s->validate();
        QVERIFY(z.s->badgeShown() && z.s->badge()->isVisible());
        QVERIFY(z.s->invalid().isEmpty());
        QVERIFY(waitUntil([&] { return !z.s->badgeShown(); }));
        QVERIFY(!z.s->badge()->isVisible());
        const int other = z.firstEmpty();
        // No peer holds this letter, so there is no visible conflict and validation has to find
        // the cell by its solution.
        z.put(other, z.wrongButFree(other));
        z.s->validate();
        QCOMPARE(z.s->invalid(), QSet<int>{other});
        QVERIFY(!z.s->badgeShown());
        QCOMPARE(z.score(), int64_t(18));   // validation records nothing
    }

    void inputModesAndNotes()
    {
        Sudoku z;
        QVERIFY(z.open());
        const int cell = z.firstEmpty();
        // Letters: a letter tap only chooses; a cell already holding it changes nothing.
        z.s->tapLetter(z.solution(cell));
        QVERIFY(!z.puzzle().cell(cell).value);
        z.s->tapCell(cell);
        const ZizevoPuzzle once = z.puzzle();
        const int depth = z.s->undoDepth();
        z.s->tapCell(cell);
        QCOMPARE(z.puzzle(), once);
        // An unchanged depth means the repeated tap left no empty step to undo.
        QCOMPARE(z.s->undoDepth(), depth);
        // Squares: the cell first, then the letter.
        z.s->setInputMode(ZizevoInputMode::squares);
        const int next = z.firstEmpty();
        z.s->tapCell(next);
        QCOMPARE(z.s->selectedCell(), next);
        QVERIFY(!z.puzzle().cell(next).value);
        // Notes: letters toggle pencil marks and score nothing.
        z.s->setNotesMode(true);
        // Read after notes mode is on, so any change from here would come from the pencil marks.
        const int64_t score = z.score();
        z.s->tapLetter(3);
        z.s->tapLetter(7);
        z.s->tapLetter(3);
        // 3 goes on, 7 goes on, then the second 3 takes the first away, leaving 7 alone.
        QCOMPARE(z.puzzle().cell(next).candidates(), std::vector<int>{7});
        QCOMPARE(z.score(), score);
        // Pencil marks alone are enough to enable erasing, and once they are gone the button is
        // off again.
        QVERIFY(z.s->eraseButton()->isEnabled());
        z.s->eraseSelectedCell();
        QVERIFY(z.puzzle().cell(next).candidates().empty());
        QVERIFY(!z.s->eraseButton()->isEnabled());
        z.s->setNotesMode(false);
        // Squares mode is still on and the cell still selected, so with notes off the letter goes
        // straight in as its value.
        z.s->tapLetter(z.solution(next));
        QCOMPARE(z.puzzle().cell(next).value, std::optional<int>(z.solution(next)));
    }

    void playFinishesOnce()
    {
        Sudoku z;
        QVERIFY(z.open());
        // Stops one move short, to show that the game ends on the completing move and not before.
        z.solveAllBut(1);
        QVERIFY(!z.s->finished());
        const int last = z.firstEmpty();
        z.put(last, z.solution(last));
        QVERIFY(z.puzzle().isComplete());
        QCOMPARE(z.s->statusBar()->values().progress, QStringLiteral("Solved"));
        for (AppButton* b : {z.s->undoButton(), z.s->eraseButton(), z.s->hintButton(), z.s->validateButton()})
            QVERIFY(!b->isEnabled());
        z.s->finish();   // "Finish" pressed as the completing move hands over
        QVERIFY(z.s->finished());
        QVERIFY(waitUntil([&] { return z.h.top() != z.page; }));
        // Checked beside the new top page, so that the completing move and the finish() call
        // together end the game once.
        QCOMPARE(z.h.navigator().depth(), 2);
    }

    void studyNextPuzzleKeepsScore()
    {
        Sudoku z;
        QVERIFY(z.open(GamePlayMode::study));
        QVERIFY(!z.s->mainButton()->isEnabled());
        z.solveAllBut(0);
        QVERIFY(z.puzzle().isComplete());
        // Unlike play mode, a solved study puzzle doesn't end the game; it enables the main
        // button, which was off until now.
        QVERIFY(!z.s->finished());
        QVERIFY(z.s->mainButton()->isEnabled());
        for (int v = 1; v <= 9; ++v)
            QVERIFY(!z.s->letterButton(v)->isEnabled());
        QVERIFY(!z.s->difficultyChoice()->isEnabled());
        const int64_t score = z.score();
        // The pointer is kept to prove that the next puzzle goes on in the same session, which is
        // how the score carries over.
        GameSession* session = z.s->session();
        const QString id = z.puzzle().id();
        z.s->mainButton()->click();
        QVERIFY(z.puzzle().id() != id);
        QCOMPARE(z.s->session(), session);
        QCOMPARE(z.score(), score);
        QCOMPARE(z.s->hintsUsed(), 0);
    }

    void difficultyChangeRestarts()
    {
        Sudoku z;
        QVERIFY(z.open());
        z.s->tapCell(z.s->selectedCell());
        QCOMPARE(z.score(), int64_t(22));
        const QString id = z.puzzle().id();
        // The screen opened on medium, so choosing it again is no change and keeps puzzle and
        // score.
        z.s->setDifficulty(ZizevoDifficulty::medium);
        QCOMPARE(z.puzzle().id(), id);
        QCOMPARE(z.score(), int64_t(22));
        z.s->setDifficulty(ZizevoDifficulty::expert);
        QVERIFY(z.puzzle().id().endsWith(QStringLiteral("-24")));
        // A real change starts over: the 22 points and the undo steps are gone, and session and
        // status bar both show the new level.
        QCOMPARE(z.score(), int64_t(0));
        QCOMPARE(z.s->session()->difficulty(), 4);
        QCOMPARE(z.s->statusBar()->values().level, 4);
        QCOMPARE(z.s->undoDepth(), 0);
    }
};

ZYV_QTEST_MAIN(TestZizevoScreen)
#include "tst_zizevo_screen.moc"
