// The REROZARI screen on the application's own services over a fixture pool and a scripted clock:
// the points of letters, hints and completion, refused letters, review entries and the study run.
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "games/rerozari/rerozari_game_play_screen.h"
#include "games/rerozari/rerozari_grid.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_rerozari_screen {

namespace {

// The same id serves the screen override, the page to open and the catalogue entry of the
// reference session, so the three cannot drift apart.
const QString kGame = QStringLiteral("rerozari");

// Language is left at the item's default here; the fixture is all Hebrew, and reviewEntries
// expects Hebrew in the deck candidate.
StudyScopePoolItem word(const QString& key, const QString& lemma, const QString& gloss)
{
    StudyScopePoolItem i;
    i.id = key;
    i.prompt = lemma;
    i.answer = gloss;
    return i;
}

std::vector<StudyScopePoolItem> words()
{
    return {word("H7965", "שָׁלוֹם", "peace"), word("H4428", "מֶלֶךְ", "king"),     word("H430", "אֱלֹהִים", "God"),
            word("H776", "אֶרֶץ", "land"),     word("H8064", "שָׁמַיִם", "heavens"), word("H1004", "בַּיִת", "house"),
            word("H4325", "מַיִם", "water"),   word("H3899", "לֶחֶם", "bread"),     word("H120", "אָדָם", "man"),
            word("H3117", "יוֹם", "day"),      word("H1697", "דָּבָר", "word"),     word("H376", "אִישׁ", "man, husband")};
}

// Ignores the scope it is given, so the words stay the same whatever scope the harness has. It is
// a coroutine because the screen awaits its pool.
QCoro::Task<StudyScopePoolResult> fixturePool(StudyScope)
{
    StudyScopePoolResult pool;
    pool.items = words();
    pool.minimumItems = 1;
    co_return pool;
}

GameSession::Answer right(int64_t base, int64_t bonus = 0)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

// The penalty is given as a positive number; the session takes it off the score.
GameSession::Answer wrong(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

// Members are destroyed in reverse order, so the screen override in row goes before the harness it
// was set up beside. The clock and the factory capture this, so a Crossword must stay where it was
// made and not be copied or moved. page and s are plain pointers that nothing here deletes.
struct Crossword {
    GamePageHarness h;
    RerozariScreenOptions options;
    int64_t clockMs = 1'000'000;
    GamePlayMode mode = GamePlayMode::play;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    RerozariGamePlayScreen* s = nullptr;
    // What the session should have counted, replayed into a session of our own.
    std::vector<std::pair<bool, GameSession::Answer>> answers;

    Crossword()
    {
        options.pool = fixturePool;
        options.seed = 20240601;
        // Time moves only when a test adds to clockMs, so the completion bonus does not depend on
        // how fast the machine runs.
        options.clock = [this] { return std::chrono::milliseconds(clockMs); };
        // Short enough for the study tests to wait out, and the hold test below uses a wait
        // several times as long.
        options.nextPuzzleDelay = std::chrono::milliseconds(20);
    }

    // Returns true once a puzzle is on screen. After a failed build it returns false but leaves s
    // set, so a test can still read the error from the screen.
    bool open(GamePlayMode playMode = GamePlayMode::play)
    {
        mode = playMode;
        // Must be in place before the page is opened, because the page gets its game from this
        // factory. The options are read when the factory runs, so a test changes them before
        // calling open.
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            return new RerozariGamePlayScreen(args, options);
        });
        page = h.open(kGame, mode);
        // Waits for either outcome, a puzzle or an error; waiting for the puzzle alone would sit
        // out the full 30 seconds when the build fails.
        return page && waitUntil([&] {
            s = qobject_cast<RerozariGamePlayScreen*>(page->game());
            return s && (s->loaded() || s->loadError());
        }, std::chrono::seconds(30)) && s->loaded();
    }
    // Needs a loaded screen. Helpers ask for the puzzle again after a move instead of holding on
    // to the reference.
    const RerozariPuzzle& puzzle() const { return *s->puzzle(); }
    int firstOpenCell() const
    {
        // Tests isSolved alone and so relies on blocks counting as solved; a block returned from
        // here would have no solution for typeRight to read.
        for (const RerozariCell& c : puzzle().cells())
            if (!c.isSolved())
                return c.index;
        return -1;
    }
    // Picks from the keyboard of the current focus, so the letter has a key on screen. Select the
    // cell first, since another focus may offer other letters.
    QString wrongLetterFor(int index) const
    {
        for (const QString& l : puzzle().keyboardLetters())
            if (l != puzzle().cells()[size_t(index)].solution)
                return l;
        return {};
    }
    // For a cell still open. Solving it earns 10 points in play and 6 in study, and the same
    // answer is noted for the replay; on a solved cell the screen records nothing and the two
    // lists would part.
    void typeRight(int index)
    {
        s->selectCell(index);
        s->placeLetter(*puzzle().cells()[size_t(index)].solution);
        answers.push_back({true, right(mode == GamePlayMode::play ? 10 : 6)});
    }
    // Fills every open cell but `leave` of them.
    void fillAllBut(int leave)
    {
        // Both counts are read anew on each turn, as every letter typed here solves one more cell.
        // Leaving one open lets a test set the clock before the letter that completes the grid.
        while (puzzle().openCellCount() - puzzle().solvedCellCount() > leave)
            typeRight(firstOpenCell());
    }
    int64_t expected(const std::vector<std::pair<bool, GameSession::Answer>>& list) const
    {
        // Replays the answers into a fresh session of the same game, so the session's own scoring
        // rules apply and need not be copied here. Order counts: a penalty taken at score 0 costs
        // nothing, the same penalty after a right letter does.
        GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
        for (const auto& [correct, answer] : list)
            ref.recordAnswer(correct, answer);
        return ref.score();
    }
};

} // namespace

class TestRerozariScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so without the corpus they are all
    // reported as skipped and not as failed.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void buildFailureShowsItsMessage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // An empty string stands for a scope without a language. The words are the same in both
        // rows; only the scope decides which of the two messages appears.
        QTest::newRow("every language") << "" << RerozariPuzzle::kNoLanguage;
        QTest::newRow("Hebrew scope") << "H" << RerozariPuzzle::kTooFewWords;
    }

    void buildFailureShowsItsMessage()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        Crossword c;
        StudyScope scope = c.h.scopes().scope();
        scope.languageCode = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
        runTask(c.h.scopes().update(scope));
        c.options.pool = [](StudyScope) -> QCoro::Task<StudyScopePoolResult> {
            StudyScopePoolResult pool;
            // Three words give three answers, one fewer than the smallest grid needs, so the
            // screen loads its pool but cannot build from it.
            pool.items = {word("H1", "שָׁלוֹם", "peace"), word("H2", "מֶלֶךְ", "king"), word("H3", "אָדָם", "man")};
            co_return pool;
        };
        QVERIFY(!c.open());
        QCOMPARE(c.s->loadError().value_or(QString()), message);
        QVERIFY(c.s->findChild<GameStartError*>());
    }

    void completionPoints_data()
    {
        QTest::addColumn<int>("hints");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("bonus");
        // The rows fit 80 less the seconds and less 8 for a hint, not below 0: 80 - 40 = 40, 80 -
        // 20 - 8 = 52, and 95 seconds leave nothing.
        QTest::newRow("40 s, no hint") << 0 << 40 << 40;
        QTest::newRow("20 s, one hint") << 1 << 20 << 52;
        QTest::newRow("after 80 s") << 0 << 95 << 0;
    }

    void completionPoints()
    {
        QFETCH(int, hints);
        QFETCH(int, seconds);
        QFETCH(int, bonus);
        Crossword c;
        QVERIFY(c.open());
        QCOMPARE(c.s->statusBar()->values().timer, QStringLiteral("H0 W0"));
        QVERIFY(!c.s->mainButton()->isEnabled());   // "Finish" waits for a solved grid
        const int open = c.puzzle().openCellCount();
        QCOMPARE(c.s->statusBar()->values().progress, QStringLiteral("0/%1").arg(open));
        // A hint counts as a wrong answer with a penalty of 10. Taken at the start it finds no
        // points to lose, and it fills a cell that is then not typed.
        for (int k = 0; k < hints; ++k) {
            c.s->hint();
            c.answers.push_back({false, wrong(10)});
        }
        c.fillAllBut(1);
        QVERIFY(!c.s->completed());
        QVERIFY(!c.s->mainButton()->isEnabled());
        // The extra 999 ms bring the clock to just under the next second. Rounding up would make
        // 40 seconds 41 and the bonus 39.
        c.clockMs += seconds * 1000 + 999;   // whole seconds, truncated
        c.typeRight(c.firstOpenCell());
        // The last letter records two answers in this order: its own 10 points, then 90 for the
        // grid with the time bonus.
        c.answers.push_back({true, right(90, bonus)});
        QVERIFY(c.s->completed());
        QCOMPARE(c.s->session()->score(), c.expected(c.answers));
        QCOMPARE(c.s->statusBar()->values().timer, QStringLiteral("H%1 W0").arg(hints));
        QCOMPARE(c.s->mainButton()->text(), QStringLiteral("Done"));
        QVERIFY(c.s->mainButton()->isEnabled());
        QVERIFY(!c.s->hintButton()->isVisible());
    }

    void completingByHint()
    {
        Crossword c;
        QVERIFY(c.open());
        c.fillAllBut(1);
        const int64_t before = c.s->session()->score();
        c.s->hint();
        QVERIFY(c.s->completed());
        // The hint costs up to 10 points, then the grid pays 75 instead of 90. No time bonus is
        // added, although the scripted clock has not moved at all.
        QCOMPARE(c.s->session()->score(), std::max<int64_t>(0, before - 10) + 75);
    }

    void refusedLetters()
    {
        Crossword c;
        QVERIFY(c.open());
        const int cell = c.firstOpenCell();
        c.s->selectCell(cell);
        c.s->placeLetter(*c.puzzle().cells()[size_t(cell)].solution);   // 10 points to lose
        // The right letter has already moved the selection on, so the wrong one is aimed at the
        // cell selected now and chosen against that cell's solution.
        const int next = *c.puzzle().selectedIndex();
        const QString badNext = c.wrongLetterFor(next);
        c.s->placeLetter(badNext);
        QCOMPARE(c.s->wrongCount(), 1);
        QVERIFY(!c.puzzle().cells()[size_t(next)].value);   // a wrong letter never enters the grid
        QCOMPARE(c.s->session()->score(), c.expected({{true, right(10)}, {false, wrong(8)}}));
        // The same letter on the same cell is refused, its key disabled.
        c.s->placeLetter(badNext);
        // Still 1: a letter refused on this cell is ignored when it comes again, so a player does
        // not pay twice for the same mistake.
        QCOMPARE(c.s->wrongCount(), 1);
        const auto* key = c.s->findChild<RerozariKey*>(QStringLiteral("rerozari-key-") + badNext);
        QVERIFY(key && key->isRejected() && !key->isEnabled());
        QCOMPARE(c.s->statusBar()->values().timer, QStringLiteral("H0 W1"));
        // Another cell takes it again.
        c.s->selectCell(cell);
        QVERIFY(c.s->rejectedLetters().isEmpty());
    }

    // A key whose click moves the selection into a word of other letters replaces the whole row
    // from inside its own click: the tapped key outlives the click, and only the new row is found.
    void keyClickThatChangesTheLetters()
    {
        Crossword c;
        QVERIFY(c.open());
        std::optional<int> cell;
        for (const RerozariCell& k : c.puzzle().cells()) {
            if (k.isBlock() || k.isSolved())
                continue;
            // A rehearsal on copies: selecting and placing return new puzzles, so the screen is
            // not touched while the loop looks for a cell whose right letter leads to another set
            // of keys.
            const RerozariPuzzle selected = c.puzzle().selectCell(k.index);
            if (selected.placeLetter(*k.solution).keyboardLetters() != selected.keyboardLetters()) {
                cell = k.index;
                break;
            }
        }
        QVERIFY(cell);
        QTest::mouseClick(c.s->findChild<QWidget*>(QStringLiteral("rerozari-cell-%1").arg(*cell)), Qt::LeftButton);
        const QString letter = *c.puzzle().cells()[size_t(*cell)].solution;
        // A QPointer turns null when its key is deleted, so the test can ask below whether the key
        // is still there without touching freed memory.
        QPointer<RerozariKey> tapped = c.s->findChild<RerozariKey*>(QStringLiteral("rerozari-key-") + letter);
        QVERIFY(tapped && tapped->isVisible() && tapped->isEnabled());
        QTest::mouseClick(tapped, Qt::LeftButton);
        QCOMPARE(c.puzzle().cells()[size_t(*cell)].value, letter);
        // Straight after the click the old key must still exist, since its own handler has only
        // just returned, but it must be hidden already.
        QVERIFY(tapped && !tapped->isVisible());
        const QStringList letters = c.puzzle().keyboardLetters();
        const auto* keyboard = c.s->findChild<RerozariKeyboard*>();
        QCOMPARE(int(keyboard->keys().size()), int(letters.size()));
        for (const QString& l : letters) {
            // The old key may still be around under the same object name, so being visible is what
            // shows that the lookup found the new one.
            const auto* key = c.s->findChild<RerozariKey*>(QStringLiteral("rerozari-key-") + l);
            QVERIFY2(key && key->isVisible() && key->letter() == l, qPrintable(l));
        }
        QVERIFY(QTest::qWaitFor([&] { return tapped.isNull(); }));   // deferred deletes run here
        // The new row answers the next tap.
        const int next = *c.puzzle().selectedIndex();
        const QString nextLetter = *c.puzzle().cells()[size_t(next)].solution;
        QTest::mouseClick(c.s->findChild<RerozariKey*>(QStringLiteral("rerozari-key-") + nextLetter), Qt::LeftButton);
        QCOMPARE(c.puzzle().cells()[size_t(next)].value, nextLetter);
    }

    void solvedCellScoresOnce()
    {
        Crossword c;
        QVERIFY(c.open());
        const int cell = c.firstOpenCell();
        c.typeRight(cell);
        const int64_t score = c.s->session()->score();
        const int64_t answered = c.s->session()->answeredCount();
        // The cell is selected anew on each turn, because placing a letter may move the selection
        // elsewhere.
        for (int k = 0; k < 3; ++k) {
            c.s->selectCell(cell);
            c.s->placeLetter(*c.puzzle().cells()[size_t(cell)].solution);
        }
        QCOMPARE(c.s->session()->score(), score);
        QCOMPARE(c.s->session()->answeredCount(), answered);
        // A wrong letter on the solved cell still costs.
        c.s->selectCell(cell);
        c.s->placeLetter(c.wrongLetterFor(cell));
        QCOMPARE(c.s->wrongCount(), 1);
        // The solved letter stays in the grid; the wrong one costs a mistake but does not replace
        // it.
        QCOMPARE(c.puzzle().cells()[size_t(cell)].value, c.puzzle().cells()[size_t(cell)].solution);
    }

    void reviewEntries()
    {
        Crossword c;
        QVERIFY(c.open());
        // A copy taken before the first move, as the focus wanders while the grid is being filled.
        const RerozariEntry first = *c.puzzle().focusEntry();
        c.s->placeLetter(c.wrongLetterFor(*c.puzzle().selectedIndex()));
        // Fills the missed cell as well, so the entry ends up solved and only the earlier mistake
        // can mark it as wrong.
        c.fillAllBut(0);
        QVERIFY(c.s->completed());
        // Only entries that had the focus while a letter was typed are reported.
        for (const QString& id : c.s->attemptedEntryIds())
            QVERIFY(c.puzzle().entryById(id));
        const std::vector<GameReviewEntry> review = c.s->reviewEntries();
        QCOMPARE(review.size(), c.puzzle().entries().size());
        // In a review row the label is the Hebrew answer and the answer field is the clue, the
        // reverse of what the field names suggest.
        QCOMPARE(review.front().label, first.answer);
        QCOMPARE(review.front().answer, first.clue);
        QVERIFY(!review.front().correct);   // missed once, missed for good
        for (size_t k = 1; k < review.size(); ++k)
            QVERIFY(review[k].correct);
        const auto& candidate = review.front().deckCandidate;
        QVERIFY(candidate);
        // The key comes from the pool item's id by way of the word bank, so a word can go from the
        // review into a vocabulary deck.
        QCOMPARE(candidate->strongsKey, *first.strongsKey);
        QCOMPARE(candidate->language, std::optional<BiblicalLanguage>(BiblicalLanguage::hebrew));
        QCOMPARE(candidate->gloss, std::optional<QString>(first.clue));
        QCOMPARE(candidate->source, VocabDeckCandidateSource::game);
        QCOMPARE(review.front().detail,
                 std::optional<QString>(first.direction == RerozariDirection::across ? "Across" : "Down"));
        // The review panel, and the lexicon chip of the focused word.
        QVERIFY(c.s->reviewLabel()->isVisible());
        c.s->selectCell(first.indexes(BiblicalLanguage::hebrew).front());
        QVERIFY(c.s->lexiconChip()->isVisible());
        QCOMPARE(c.s->reviewLabel()->text(), QStringLiteral("Puzzle complete. Select a word to review it."));
    }

    void studyGoesOnWithTheScore()
    {
        Crossword c;
        QVERIFY(c.open(GamePlayMode::study));
        QCOMPARE(c.s->mainButton()->text(), QStringLiteral("Restart"));
        // Kept to notice the change of session: a new puzzle brings a new one. The score is read
        // before the wait, and afterwards only the address is compared.
        GameSession* first = c.s->session();
        c.fillAllBut(0);
        QVERIFY(c.s->completed());
        const int64_t total = first->displayScore();
        QVERIFY(total > 0);
        // No hint: the next puzzle follows by itself, with the points carried.
        QVERIFY(waitUntil([&] { return c.s->session() != first && !c.s->loadingNext(); }, std::chrono::seconds(20)));
        // The new session starts with the old total as carried points, and the status bar shows
        // them at once, while the counts of hints and wrong letters start from zero.
        QCOMPARE(c.s->session()->carriedScore(), total);
        QVERIFY(!c.s->completed());
        QCOMPARE(c.s->statusBar()->values().timer, QStringLiteral("H0 W0"));
        QCOMPARE(c.s->statusBar()->values().score, total);
    }

    void studyHelpHoldsAfterAHint()
    {
        Crossword c;
        QVERIFY(c.open(GamePlayMode::study));
        GameSession* first = c.s->session();
        // One hint is enough to hold the run at the end of the puzzle; without it the next one
        // would come after the short delay.
        c.s->hint();
        c.fillAllBut(0);
        QVERIFY(c.s->completed());
        StudyHelpController* help = StudyHelpBoundary::controllerOf(c.s);
        QVERIFY(help && help->held());
        QTest::qWait(100);   // several times the advance delay: nothing moves while held
        QCOMPARE(c.s->session(), first);
        QCOMPARE(c.s->mainButton()->text(), QStringLiteral("Next Puzzle"));
        // The click both releases the hold and loads the next puzzle. The help controller is the
        // same object before and after, so it can be asked again below.
        c.s->mainButton()->click();
        QVERIFY(waitUntil([&] { return c.s->session() != first && !c.s->loadingNext(); }, std::chrono::seconds(20)));
        QVERIFY(!help->held());
    }
};

ZYV_QTEST_MAIN(TestRerozariScreen)
} // namespace tst_rerozari_screen
#include "tst_rerozari_screen.moc"
