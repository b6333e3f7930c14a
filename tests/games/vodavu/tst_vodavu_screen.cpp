// VODAVU's play screen over a small pack, on the application's services with the clock scripted:
// the points of a right pick, the missed round played once more, the review rule, the way a round
// is left in each mode, time away in an example, a missing pack and a failed next batch.
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "games/vodavu/vodavu_game_play_screen.h"
#include "games/vodavu/vodavu_round_views.h"
#include "platform/preferences/preferences.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"
#include "support/vodavu_pack_fixture.h"
#include "support/vodavu_taps.h"
#include "ui/snack_bar.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The id serves twice in open(): the screen override is registered under it, and the harness then
// opens the game of that id, so both calls have to use the same text.
const QString kGame = QStringLiteral("vodavu");

// One game on the harness, set up in two steps. The constructor writes a small pack to a temporary
// directory; open() then puts a screen built on that pack, these preferences and the scripted
// clock in place of the usual one and waits for loading to end. In between, a test may change the
// pack, the deck scope or selectTasks. The accessors below dereference s, so they need an open()
// that has found the screen.
struct Vodavu {
    GamePageHarness h;
    VodavuPackFixture pack;
    QTemporaryDir prefsDir;
    // Built from prefsDir's path, so it must stay declared after prefsDir: members are initialised
    // in the order of declaration.
    Preferences prefs{prefsDir.filePath("prefs.json")};
    // Empty until open(), because the factory it holds needs the pack and the preferences to be
    // ready. It goes with this object, so one test's screen does not serve the next.
    std::optional<ScopedGameScreenOverride> row;
    // The time the screen reads through its clock. It stands still unless a test sets it, so with
    // a round begun at 0 the answer time is whatever value is assigned before the pick.
    std::chrono::milliseconds now{0};
    // Stands in for the focus selection: it gets the scope and the offered pool and returns the
    // pool to play. open() passes it on as the screen is built, so set it before that call. Left
    // empty, the test supplies no selection of its own.
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope, StudyScopePoolResult)> selectTasks;
    // Found by open() inside the page and not owned here; null until then.
    VodavuGamePlayScreen* s = nullptr;
    GamePlayScreen* page = nullptr;

    Vodavu()
    {
        pack.addFourHebrew();
        // A fifth picture beside the four of the fixture. The deck tests name its key H5869 too,
        // so a change here has to be made in their key lists as well.
        pack.add(VodavuPackFixture::entry("H5869", QStringLiteral("עַיִן"), "eye", "an open eye", "hebrew", "body"));
        pack.writeManifest();
    }

    // Returns true once loading has ended and, with expectRound, a round is there. Tests of a
    // failed start pass false: there a load error also counts as opened, and the test reads it
    // from the controller.
    bool open(GamePlayMode mode, bool expectRound = true)
    {
        // The factory captures this and runs later, when the page builds its game, so the object
        // must stay where it is while the override is in force.
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            VodavuScreenOptions options;
            // Reads now at the time of the call, not a copy taken here, so a test can move the
            // clock in the middle of a round.
            options.clock = [this] { return now; };
            options.packServices = GamePackServices{};
            options.builtInDirectory = pack.dir.path();
            // A fixed seed keeps the drawn rounds and the order of choices the same from run to
            // run.
            options.seed = 11;
            options.preferences = &prefs;
            options.selectTasks = selectTasks;
            return new VodavuGamePlayScreen(args, options);
        });
        page = h.open(kGame, mode);
        return waitUntil([&] {
            // Looked up again on each pass, because the page may not have its game yet on the
            // first one. The cast gives null for any other widget, which keeps the wait going.
            s = page ? qobject_cast<VodavuGamePlayScreen*>(page->game()) : nullptr;
            return s && !s->controller().loading() && (!expectRound || s->round());
        }, std::chrono::seconds(60));
    }
    RoundGameController& c() { return s->controller(); }
    // Refers to the screen's current round. Copy the id or the key before going on if they are
    // needed after the round has changed.
    const VodavuRound& round() { return *s->round(); }
    // nth counts the wrong choices from 0. The result is dereferenced at once, so the round must
    // have that many. A second miss takes wrong(1), since the first missed choice can no longer be
    // tapped.
    VodavuImageEntry wrong(int nth = 0) { return *wrongVodavuChoice(round(), nth); }
    // QVERIFY returns from the function it stands in, so a tap that finds no choice is recorded as
    // a failure here while the calling test runs on.
    void tap(const VodavuImageEntry& entry) { QVERIFY(tapVodavuChoice(*s, entry)); }
    void tapBody() { tapVodavuBody(*s); }
    // A miss locks the choices for a moment. Tests wait here before the next pick, or that pick
    // would fall into the lock. The wait runs in real time; the scripted clock does not move it.
    bool unlocked()
    {
        return waitUntil([&] { return !s->answerShowing(); }, std::chrono::seconds(5));
    }
    // Reads the stored progress back from the preferences, so it checks what was saved and not
    // what the screen holds in memory. No document yet, or none for this key, gives a default
    // entry, which lets callers poll it with waitUntil.
    VodavuEntryProgress progressOf(const QString& key)
    {
        const QString text = prefs.getString(QStringLiteral("zyv.vodavu.progress.learner-1")).value_or(QString());
        if (text.isEmpty())
            return {};
        const json doc = jsonutil::parse(text);
        return doc.contains(key.toStdString()) ? VodavuEntryProgress::fromJson(doc[key.toStdString()]) : VodavuEntryProgress{};
    }
};

} // namespace

// Test slots with a _data partner run once for each row of it. The slots build their own Vodavu,
// so score, progress and pack do not carry over from one run to the next.
class TestVodavuScreen : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QtTest calls init() before each test run, and a skip here skips that run, so a machine
        // without the corpus reports skips and not failures.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }
    void points_data();
    void points();
    void missedRoundComesBackOnce();
    void playWaitsForATapStudyMovesOn();
    void timeInAnExampleIsNotAnswerTime();
    void withoutAPackNothingPlays();
    void aMissStaysMarkedAndCannotBePickedAgain();
    void aRightPickOffersContinue_data();
    void aRightPickOffersContinue();
    void theLevelIsThePracticeDemand();
    void aFocusSelectionOfNoPictureDoesNotStart();
    void aRightPickFitsTheWindow();
    void failedNextBatchKeepsTheRound();
    void aDeckPlaysWithoutPictureProgress();
    void aDeckWhosePlanHasNoPictureDoesNotStart();
};

void TestVodavuScreen::points_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("missFirst");
    QTest::addColumn<int>("score");
    QTest::addColumn<double>("credit");
    // The score is a base of 70 for a first-try pick plus up to 30 for speed; credit is the
    // separate share that goes to progression. At 0.8 s both are full.
    QTest::newRow("0.8 s") << 800 << false << 70 + 30 << 1.0;
    QTest::newRow("2.5 s") << 2500 << false << 70 + 15 << 0.5;
    // The speed points are gone at 4 s, but the credit is not: it is 0.15, so the two cannot be
    // worked out from each other.
    QTest::newRow("4 s") << 4000 << false << 70 << 0.15;
    // 30 off a score of 0 stays 0; then 25 and round(30 × 0.35) = 11.
    QTest::newRow("after a miss") << 800 << true << 25 + 11 << 0.35;
}

void TestVodavuScreen::points()
{
    QFETCH(int, elapsedMs);
    QFETCH(bool, missFirst);
    QFETCH(int, score);
    QFETCH(double, credit);
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::play));
    if (missFirst) {
        g.tap(g.wrong());
        QCOMPARE(g.c().session()->score(), int64_t(0));
        QVERIFY(g.s->roundView()->findChild<QLabel*>(QStringLiteral("vodavuTryAgain")));
        QVERIFY(g.unlocked());
    }
    // Set after the lock has passed. The real time spent waiting for it does not count, and the
    // right pick is timed at exactly this value.
    g.now = std::chrono::milliseconds(elapsedMs);
    g.tap(g.round().target);
    QCOMPARE(g.c().session()->score(), int64_t(score));
    QVERIFY(g.c().roundResolved());
    // The same rule asked directly, with first try and elapsed time as its input. The fallback of
    // -1 is no row's credit, so a missing override fails the comparison.
    QCOMPARE(VodavuGamePlayScreen::rightAnswer(!missFirst, g.now).progressionCreditOverride.value_or(-1), credit);
}

void TestVodavuScreen::missedRoundComesBackOnce()
{
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::play));
    // Taken before the first miss, because that miss adds a round to the running batch.
    const int rounds = g.c().roundCount();
    const QString id = g.round().id;
    const QString key = g.round().target.lexiconKey;
    g.tap(g.wrong());
    QCOMPARE(g.c().roundCount(), rounds + 1);
    QVERIFY(g.unlocked());
    g.tap(g.wrong(1));
    QCOMPARE(g.c().roundCount(), rounds + 1);   // once per batch, however often it is missed
    QVERIFY(g.unlocked());
    g.tap(g.round().target);
    // The repeat goes to the end of the batch, and both the screen's leg and the controller's
    // loaded rounds must hold it; otherwise the count and the round shown would drift apart.
    QCOMPARE(g.s->leg()->rounds.back().id, id);
    QCOMPARE(g.c().loaded()->rounds.rounds.back().id, id);
    // Missed, then found: due for review; the review line stays a miss.
    QVERIFY(waitUntil([&] { return g.progressOf(key).correctCount == 1; }));
    const VodavuEntryProgress p = g.progressOf(key);
    QCOMPARE(p.missedCount, int64_t(2));
    QVERIFY(p.reviewDue);
    // Two misses and one right pick are three answers but a single exposure: the word was shown in
    // one round.
    QCOMPARE(p.exposureCount, int64_t(1));
    // The three answers also make one review line, and the later right pick does not turn it into
    // a correct one.
    QCOMPARE(g.s->reviewEntries().size(), size_t(1));
    QVERIFY(!g.s->reviewEntries().front().correct);
    // The next round at once right: not due.
    g.tapBody();
    QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1 && !g.c().roundResolved(); }));
    const QString next = g.round().target.lexiconKey;
    g.tap(g.round().target);
    QVERIFY(waitUntil([&] { return g.progressOf(next).correctCount == 1; }));
    QVERIFY(!g.progressOf(next).reviewDue);
}

void TestVodavuScreen::playWaitsForATapStudyMovesOn()
{
    {
        Vodavu g;
        QVERIFY(g.open(GamePlayMode::play));
        g.tap(g.round().target);
        // Real time with the event loop running, so a move made by a timer within 1.3 s would show
        // as index 1.
        QTest::qWait(1300);
        QCOMPARE(g.c().roundIndex(), 0);
        g.tapBody();
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }));
        QCOMPARE(g.s->frame()->statusBar()->values().progress.value_or(QString()),
                 QStringLiteral("2/%1").arg(g.c().roundCount()));
    }
    {
        // A study run says so beside the count, round after round.
        Vodavu g;
        QVERIFY(g.open(GamePlayMode::study));
        // The round count is read from the controller, so the text holds for whatever batch size
        // the pack gives.
        const QString first = QStringLiteral("1/%1 Study").arg(g.c().roundCount());
        QCOMPARE(g.s->frame()->statusBar()->values().progress.value_or(QString()), first);
        g.tap(g.round().target);
        QVERIFY(g.c().roundResolved());
        // Straight after the pick the round is still there, which leaves time to see the answer.
        // The wait below has no tap before it, so the step to index 1 is the screen's own.
        QCOMPARE(g.c().roundIndex(), 0);
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }, std::chrono::seconds(5)));
        QVERIFY(waitUntil([&] {
            return g.s->frame()->statusBar()->values().progress.value_or(QString())
                   == QStringLiteral("2/%1 Study").arg(g.c().roundCount());
        }));
    }
}

void TestVodavuScreen::timeInAnExampleIsNotAnswerTime()
{
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::play));
    // 20.8 s on the clock less the 20 s reported as spent in the example leaves 0.8 s of answer
    // time, so the score is 70 + 30 = 100. Counted in full, 20.8 s would earn no speed points.
    g.now = std::chrono::milliseconds(20800);
    g.s->exampleReturned(std::chrono::seconds(20));
    g.tap(g.round().target);
    QCOMPARE(g.c().session()->score(), int64_t(100));
}

void TestVodavuScreen::withoutAPackNothingPlays()
{
    Vodavu g;
    // The constructor has already written the manifest, so it is removed before open() to make the
    // load fail.
    QFile::remove(g.pack.dir.filePath("manifest.json"));
    QVERIFY(g.open(GamePlayMode::play, false));
    QCOMPARE(g.c().loadError().value_or(QString()), VodavuGamePlayScreen::kNoPackText);
}

void TestVodavuScreen::failedNextBatchKeepsTheRound()
{
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::study));
    const int rounds = g.c().roundCount();
    // Removed after the first batch has loaded. The rounds in hand still play to the end, and it
    // is the load of the next batch that fails.
    QFile::remove(g.pack.dir.filePath("manifest.json"));
    for (int i = 0; i < rounds; ++i) {
        // Study mode moves on by itself, so the loop waits for round i to be open before it picks;
        // a tap on the resolved round before it would not count.
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == i && !g.c().roundResolved(); }));
        g.tap(g.round().target);
    }
    QVERIFY(waitUntil([&] { return g.h.snackText().startsWith(QStringLiteral("Unable to load the next round: ")); },
                      std::chrono::seconds(20)));
    QVERIFY(g.h.snackText().contains(VodavuGamePlayScreen::kNoPackText));
    // The failure leaves the learner on the last round with its content in place, not on an empty
    // page.
    QCOMPARE(g.c().roundIndex(), rounds - 1);
    QVERIFY(g.s->round());
    g.pack.writeManifest();
    auto* host = SnackBarHost::of(g.s);
    QCOMPARE(host->actionLabel(), QStringLiteral("Retry"));
    // Kept to compare addresses: a different session object at index 0 shows that Retry began a
    // new batch and did not just close the message.
    const GameSession* first = g.c().session();
    // Retry as the learner presses it.
    const auto buttons = host->findChildren<QAbstractButton*>();
    // The click goes to the first button found in the host, so Retry has to come before any other
    // button there.
    QVERIFY(!buttons.isEmpty());
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return g.c().session() != first && g.c().roundIndex() == 0 && g.s->round(); },
                      std::chrono::seconds(30)));
}

// A deck scope: its planned cards only, no due order, nothing written to the picture progress, and
// the level shows the session's difficulty.
void TestVodavuScreen::aDeckPlaysWithoutPictureProgress()
{
    Vodavu g;
    const QStringList keys{"H5483", "H3899", "H2719", "H8121", "H5869"};
    // The scope has to be set before open(), which loads the rounds from it.
    g.h.studyDeck(QStringLiteral("Pictures"), keys);
    const bool opened = g.open(GamePlayMode::play);
    // Checked before opened, because the message below reads the load error through g.s.
    QVERIFY(g.s);
    QVERIFY2(opened, qPrintable(g.c().loadError().value_or(QStringLiteral("still loading"))));
    QVERIFY(g.s->leg()->practiceDemands.empty());
    // The deck holds plain keys, so the target's key is reduced to its lexical identity before the
    // lookup.
    for (const VodavuRound& r : g.s->leg()->rounds)
        QVERIFY2(keys.contains(StudyScopePoolResult::lexicalIdentity(r.target.lexiconKey)), qPrintable(r.id));
    g.tap(g.wrong());
    QVERIFY(g.unlocked());
    g.tap(g.round().target);
    QVERIFY(g.c().roundResolved());
    // Nothing announces that no write will come, so a short wait gives a late one the chance to
    // show up before the check.
    QTest::qWait(100);
    QVERIFY(!g.prefs.contains(QStringLiteral("zyv.vodavu.progress.learner-1")));
    QCOMPARE(g.s->frame()->statusBar()->values().level, g.c().session()->difficulty());
    runTask(g.h.scopes().reset());
}

// The deck's planner takes its first cards, none of them in the pack: no game without rounds.
void TestVodavuScreen::aDeckWhosePlanHasNoPictureDoesNotStart()
{
    Vodavu g;
    const QStringList keys{"H430", "H1961", "H559", "H3605", "H4325", "H3117", "H8064", "H7200", "H5414", "H1697",
                           "H6213", "H3068", "H5483", "H3899", "H2719", "H8121", "H5869"};
    g.h.studyDeck(QStringLiteral("Words first"), keys);
    StudyScope scope = g.h.scopes().scope();
    // The plan is narrowed by hand to two words without a picture. The deck itself still holds the
    // five picture keys, so the error shows that the plan decides and not the whole deck.
    scope.deckTargetKeys = QStringList{"H430", "H1961"};
    runTask(g.h.scopes().update(scope));
    QVERIFY(g.open(GamePlayMode::play, false));
    // The results are copied and the scope is reset before they are checked, since a failing check
    // returns from the test at once and would leave the deck scope set.
    const QString error = g.c().loadError().value_or(QString());
    const bool loaded = g.c().loaded() != nullptr;
    runTask(g.h.scopes().reset());
    QVERIFY2(!loaded, qPrintable(error));
    QCOMPARE(error, VodavuRoundSet::kNoFairRoundsText);
}

// The learner sees what was tried: the miss keeps its error mark and "Try again" once the choices
// unlock, and it cannot be picked a second time; the others still can.
void TestVodavuScreen::aMissStaysMarkedAndCannotBePickedAgain()
{
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::play));
    const VodavuImageEntry missed = g.wrong();
    g.tap(missed);
    QVERIFY(g.unlocked());
    // The pair holds the choice's mark and whether it can be picked; it is empty when the choice
    // is not on the screen.
    const auto state = vodavuChoiceState(*g.s, missed);
    QVERIFY(state);
    QVERIFY(state->first == VodavuChoiceMark::wrong);
    QVERIFY(!state->second);
    QVERIFY(g.s->roundView()->findChild<QLabel*>(QStringLiteral("vodavuTryAgain")));
    const auto other = vodavuChoiceState(*g.s, g.wrong(1));
    QVERIFY(other && other->first == VodavuChoiceMark::neutral && other->second);
    const int64_t answered = g.c().session()->answeredCount();
    // Calls the screen directly, past the disabled choice. The repeat still counts as an answer,
    // so it is the view that blocks a second pick.
    g.s->selectEntry(missed);
    QCOMPARE(g.c().session()->answeredCount(), answered + 1);   // the screen's own rule is unchanged
    QVERIFY(g.unlocked());
    g.tap(g.round().target);
    QVERIFY(g.c().roundResolved());
    QVERIFY(!g.s->roundView()->findChild<QLabel*>(QStringLiteral("vodavuTryAgain")));
}

void TestVodavuScreen::aRightPickOffersContinue_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("the button") << false;
    QTest::newRow("the keyboard") << true;
}

// A right pick waits for the learner in play mode, and says how to go on.
void TestVodavuScreen::aRightPickOffersContinue()
{
    QFETCH(bool, byKey);
    Vodavu g;
    QVERIFY(g.open(GamePlayMode::play));
    QVERIFY(!g.s->continueButton()->isVisible());
    g.tap(g.wrong());
    // A miss offers no way on: the round stays open until the target is found.
    QVERIFY(!g.s->continueButton()->isVisible());
    QVERIFY(g.unlocked());
    g.tap(g.round().target);
    QVERIFY(g.s->continueButton()->isVisible());
    QCOMPARE(g.s->continueButton()->text(), QStringLiteral("Continue"));
    if (byKey)
        QTest::keyClick(g.s->continueButton(), Qt::Key_Space);   // it has the focus
    else
        QTest::mouseClick(g.s->continueButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }));
    QVERIFY(!g.s->continueButton()->isVisible());
}

// The level chip shows what the focus selection asks of the word's field.
void TestVodavuScreen::theLevelIsThePracticeDemand()
{
    Vodavu g;
    // A coroutine lambda keeps its captures in the lambda object and not in the coroutine's frame,
    // so this one captures nothing and takes its parameters by value.
    g.selectTasks = [](StudyScope, StudyScopePoolResult offered) -> QCoro::Task<StudyScopePoolResult> {
        // The demand is set for the field of the pack's words, Hebrew vocabulary. 3.6 is shown as
        // the whole level 4, both by the screen and in the status bar.
        offered.fieldDemands.insert(ScoreFieldKey{BiblicalLanguage::hebrew, LanguageSkill::vocabulary}, 3.6);
        co_return offered;
    };
    QVERIFY(g.open(GamePlayMode::play));
    QCOMPARE(g.s->shownLevel(), 4);
    QCOMPARE(g.s->frame()->statusBar()->values().level, 4);
    g.tap(g.round().target);
    g.tapBody();
    QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }));
    QCOMPARE(g.s->frame()->statusBar()->values().level, 4);
}

void TestVodavuScreen::aFocusSelectionOfNoPictureDoesNotStart()
{
    Vodavu g;
    g.selectTasks = [](StudyScope, StudyScopePoolResult) -> QCoro::Task<StudyScopePoolResult> {
        // An empty pool means the selection left no task at all, which has its own message, apart
        // from that of a missing pack.
        co_return StudyScopePoolResult{};
    };
    QVERIFY(g.open(GamePlayMode::play, false));
    QCOMPARE(g.c().loadError().value_or(QString()), VodavuGamePlayScreen::kNoFocusTaskText);
}

// After a right pick the whole round, its Continue, Lexicon and See Example row included, stays
// inside the window at the small size, in either kind of round.
void TestVodavuScreen::aRightPickFitsTheWindow()
{
    Vodavu g;
    g.h.window.resize(900, 600);
    QVERIFY(g.open(GamePlayMode::play));
    // The row and the scroll area are fetched once and used for both rounds, so this relies on the
    // screen keeping them when the round changes.
    QWidget* row = g.s->continueButton()->parentWidget();
    QScrollArea* scroll = g.s->frame()->scrollArea();
    // Polled until the layout has settled. The row must lie wholly inside the viewport, and a
    // scroll range of 0 shows that nothing else on the page overflows either.
    const auto fits = [&] {
        return waitUntil([&] {
            const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
            return row->isVisible() && scroll->viewport()->rect().contains(inView)
                   && scroll->verticalScrollBar()->maximum() == 0;
        });
    };
    const auto where = [&] {
        return QStringLiteral("%1 round: row at y %2 (height %3) in a %4 px page, scroll range %5")
            .arg(g.round().mode == VodavuPromptMode::imageToWord ? "picture-to-word" : "word-to-picture")
            .arg(row->mapTo(scroll->viewport(), QPoint(0, 0)).y())
            .arg(row->height())
            .arg(scroll->viewport()->height())
            .arg(scroll->verticalScrollBar()->maximum());
    };
    for (int i = 0; i < 2; ++i) {
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == i && !g.c().roundResolved(); }));
        g.tap(g.wrong());
        // After a miss the row is expected to be visible too, although its Continue button is
        // hidden then.
        QVERIFY2(fits(), qPrintable(where()));
        QVERIFY(g.unlocked());
        g.tap(g.round().target);
        QVERIFY2(fits(), qPrintable(where()));
        g.tapBody();
    }
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included below it;
// without that include its meta-object code is missing and the program does not link.
ZYV_TEST_MAIN(TestVodavuScreen)
#include "tst_vodavu_screen.moc"
