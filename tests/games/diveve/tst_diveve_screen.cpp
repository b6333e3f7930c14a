// The DIVEVE screen on the application's services, with its rounds, timers and clock in the
// test's hands: points and penalties of taps, hints and missed phases, the phase order, the pause,
// the review, the move to the outro or the next study leg, and a verse taller than its area.
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_session.h"
#include "games/diveve/diveve_game_play_screen.h"
#include "games/diveve/diveve_word_grid.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/scroll_into_view.h"
#include "support/cantillation_fixture.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <map>

using namespace zyv;
using namespace zyv::test;

namespace tst_diveve_screen {

namespace {

const QString kGame = QStringLiteral("diveve");
using Slot = DiveveTimers::OneShot;

// Etnachta, tifcha, munach, sof pasuk: three level-1 targets and one at level 5.
std::vector<VerseWord> fourWords(int verseNumber = 1)
{
    return verse({kEtnachta, kTifcha, kMunach, kSof}, 1, 3, verseNumber, 100 * verseNumber);
}

DiveveRound roundOf(const std::vector<VerseWord>& words, int level, int anchor = 0)
{
    return DiveveRound::fromVerseWords(words, {{1, QStringLiteral("Gen")}}, level)->withAnchor(words[size_t(anchor)]);
}

struct Diveve {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    std::chrono::milliseconds now{0};
    ManualTimers* timers = nullptr;
    std::vector<std::vector<DiveveRound>> legs;
    std::vector<QSet<QString>> skippedAsked;
    std::vector<std::pair<QString, bool>> scopedTasks;
    GamePlayScreen* page = nullptr;
    DiveveGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode)
    {
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            DiveveScreenOptions options;
            options.clock = [this] { return now; };
            options.timers = [this](QWidget*) {
                auto manual = std::make_unique<ManualTimers>();
                timers = manual.get();
                return manual;
            };
            options.leg = [this](int, StudyScope, QSet<QString> skipped) -> QCoro::Task<std::vector<DiveveRound>> {
                skippedAsked.push_back(skipped);
                const size_t index = skippedAsked.size() - 1;
                if (index >= legs.size())
                    throw DiveveRoundBuildException();
                co_return legs[index];
            };
            options.scopedTask = [this](const GameHookContext&, GameSession&, bool correct, BiblicalLanguage,
                                        const QString& source, const QString&) {
                scopedTasks.emplace_back(source, correct);
            };
            return new DiveveGamePlayScreen(args, std::move(options));
        });
        page = h.open(kGame, mode);
        return waitUntil([&] {
            s = page ? qobject_cast<DiveveGamePlayScreen*>(page->game()) : nullptr;
            return s && (s->round() || s->loadError());
        }, std::chrono::seconds(30)) && s->round();
    }
    GameSession& session() { return *s->session(); }
    // The splash ends (input on), then the countdown starts.
    void startCountdown()
    {
        QVERIFY(timers->fire(Slot::splash));
        QVERIFY(timers->fire(Slot::phaseStart));
    }
    QString id(int word) const { return s->round()->targets()[size_t(word)].id; }
    void setPaused(bool paused) { GamePauseScope::of(s)->setPaused(paused); }
    // Whether word `index` lies wholly inside the verse area's viewport.
    bool inView(int index) const
    {
        const QRect visible(-s->grid()->pos(), s->verseArea()->viewport()->size());
        return visible.contains(s->grid()->chipRect(id(index)));
    }
    int scrolled() const { return s->verseArea()->verticalScrollBar()->value(); }
};

// A tifcha, 20 munachs, an etnachta, 20 munachs and a sof pasuk: at level 1 three targets, far
// apart in a verse taller than the area.
std::vector<VerseWord> longVerse()
{
    QStringList texts{kTifcha};
    for (int i = 0; i < 20; ++i)
        texts << kMunach;
    texts << kEtnachta;
    for (int i = 0; i < 20; ++i)
        texts << kMunach;
    texts << kSof;
    return verse(texts, 1, 3, 1, 100);
}

} // namespace

class TestDiveveScreen : public QObject {
    Q_OBJECT

private slots:
    void fullBonusBeforeCountdown_data()
    {
        QTest::addColumn<bool>("study");
        QTest::addColumn<int64_t>("first");
        QTest::addColumn<int64_t>("later");
        QTest::newRow("play") << false << int64_t(55 + 20) << int64_t(55 + 20 - 2 + 10);
        QTest::newRow("study") << true << int64_t(16 + 20) << int64_t(16 + 0 + 10);
    }

    // A tap between the splash and the countdown earns the whole bonus of 20; once the countdown
    // runs, a study phase (progress at 1) earns none, a play phase loses a point per 500 ms.
    void fullBonusBeforeCountdown()
    {
        QFETCH(bool, study);
        QFETCH(int64_t, first);
        QFETCH(int64_t, later);
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5)}};
        QVERIFY(g.open(study ? GamePlayMode::study : GamePlayMode::play));
        QVERIFY(g.s->phaseSplash() && !g.s->inputEnabled());
        g.s->toggleWord(g.id(0));
        QCOMPARE(g.session().answeredCount(), int64_t(0));   // the splash takes no taps
        QCOMPARE(g.s->timerText(), study ? QStringLiteral("Study") : QStringLiteral("3s"));
        g.now = std::chrono::milliseconds(2700);
        QVERIFY(g.timers->fire(Slot::splash));
        QVERIFY(g.s->inputEnabled() && !g.s->countdownRunning());
        QCOMPARE(g.s->timerText(), study ? QStringLiteral("Study") : QStringLiteral("1s"));
        g.s->toggleWord(g.id(0));
        QCOMPARE(g.session().score(), first);
        QVERIFY(g.timers->fire(Slot::phaseStart));
        QVERIFY(g.s->countdownRunning());
        if (!study) {
            QCOMPARE(g.s->timerText(), QStringLiteral("18s"));
            for (int i = 0; i < 10; ++i)   // 1,000 ms of 18,800
                g.timers->tick();
            QCOMPARE(g.s->timerText(), QStringLiteral("17s"));
        }
        g.s->toggleWord(g.id(1));
        QCOMPARE(g.session().score(), first + later);   // with the streak's 10
    }

    // A phase that runs out costs one penalty however many words were missed; they are revealed
    // one a second, then the next phase starts.
    void missedPhaseOnePenalty()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.startCountdown();
        QCOMPARE(g.s->phaseDuration().count(), 18800);
        int ticks = 0;
        while (!g.s->revealing() && ticks < 1000) {
            g.timers->tick();
            ++ticks;
        }
        QCOMPARE(ticks, 188);
        QCOMPARE(g.session().answeredCount(), int64_t(1));
        QCOMPARE(g.session().correctCount(), int64_t(0));
        QVERIFY(g.s->phaseTimer()->text().startsWith(QStringLiteral("Revealing missed level 1 phrase blocks")));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(g.timers->delayOf(Slot::missedReveal), std::optional(std::chrono::milliseconds(1000)));
            QVERIFY(g.timers->fire(Slot::missedReveal));
            QCOMPARE(g.s->missedIds().size(), i);
        }
        QCOMPARE(g.timers->delayOf(Slot::advance), std::optional(std::chrono::milliseconds(1200)));
        QVERIFY(g.timers->fire(Slot::advance));
        QCOMPARE(g.s->phaseIndex(), 1);
        QCOMPARE(g.s->phaseLevel(), 5);
        QVERIFY(g.s->missedIds().isEmpty());
        QCOMPARE(g.s->foundIds().size(), 3);   // found phrases stay for the round
    }

    // A wrong word flashes for 520 ms; a second tap while it flashes costs nothing more. The
    // flash ends on its own timer even while the game is paused.
    void wrongTapsWhileFlashing()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.startCountdown();
        g.s->toggleWord(g.id(2));   // munach in the level-1 phase
        g.s->toggleWord(g.id(2));
        QCOMPARE(g.session().answeredCount(), int64_t(1));
        QVERIFY(g.s->wrongFlashIds().contains(g.id(2)));
        g.setPaused(true);
        g.timers->fireFlashes();
        QVERIFY(g.s->wrongFlashIds().isEmpty());
        g.setPaused(false);
        g.s->toggleWord(g.id(2));
        QCOMPARE(g.session().answeredCount(), int64_t(2));
    }

    // A hint costs a penalty and finds the first missing target; the one that completes the phase
    // moves on 320 ms later, as a right tap does.
    void completingHint()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.startCountdown();
        g.s->toggleWord(g.id(1));
        QVERIFY(g.s->hintEnabled() && g.s->hintButton()->isEnabled());
        g.s->hint();
        QVERIFY(g.s->selectedIds().contains(g.id(0)));
        QVERIFY(!g.timers->armed(Slot::advance));
        g.s->hint();
        QVERIFY(g.s->selectedIds().contains(g.id(3)));
        QVERIFY(!g.s->hintEnabled());
        QCOMPARE(g.session().answeredCount(), int64_t(3));
        QCOMPARE(g.session().correctCount(), int64_t(1));
        QCOMPARE(g.timers->delayOf(Slot::advance), std::optional(std::chrono::milliseconds(320)));
        QVERIFY(g.timers->fire(Slot::advance));
        QCOMPARE(g.s->phaseIndex(), 1);
    }

    // Accents of levels 1 and 3 only: two phases, asked in that order.
    void phasesOfPresentLevels()
    {
        Diveve g;
        g.legs = {{roundOf(verse({kRevia, kZakef, kRevia, kSof}, 1, 3, 1), 3)}};
        QVERIFY(g.open(GamePlayMode::play));
        QCOMPARE(g.s->phaseTimer()->text(), QStringLiteral("Phase 1 of 2 - 2 target(s)"));
        QCOMPARE(g.s->instruction()->text(), QStringLiteral("\u2022 Select level 1 trope words."));
        g.startCountdown();
        g.s->toggleWord(g.id(1));
        g.s->toggleWord(g.id(3));
        QVERIFY(g.timers->fire(Slot::advance));
        QCOMPARE(g.s->phaseLevel(), 3);
        QCOMPARE(g.s->phaseTimer()->text(), QStringLiteral("Phase 2 of 2 - 2 target(s)"));
        QCOMPARE(g.s->instruction()->text(), QStringLiteral("\u2022 Select level 3 trope words."));
    }

    // A pause freezes the countdown and holds every one-shot (it tries again 100 ms later) until
    // the game goes on.
    void pauseHoldsTheClock()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.setPaused(true);
        QVERIFY(g.timers->fire(Slot::splash));
        QVERIFY(g.s->phaseSplash());
        QCOMPARE(g.timers->delayOf(Slot::splash), std::optional(std::chrono::milliseconds(100)));
        g.setPaused(false);
        g.startCountdown();
        g.timers->tick();
        const double progress = g.s->phaseProgress();
        QVERIFY(progress > 0);
        g.setPaused(true);
        for (int i = 0; i < 300; ++i)
            g.timers->tick();
        QCOMPARE(g.s->phaseProgress(), progress);
        QVERIFY(!g.s->revealing());
        g.setPaused(false);
        g.timers->tick();
        QVERIFY(g.s->phaseProgress() > progress);
    }

    // Play: the last phase ends in a review of every phrase; a tap on the verse goes to the
    // outro. Taps on the anchor word alone report the scoped task.
    void reviewToOutro()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 5, 2)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.startCountdown();
        for (int w : {0, 1, 3})
            g.s->toggleWord(g.id(w));
        QVERIFY(g.scopedTasks.empty());
        QVERIFY(g.timers->fire(Slot::advance));
        g.startCountdown();
        g.s->toggleWord(g.id(2));   // the anchor, in its own level's phase
        QCOMPARE(g.scopedTasks.size(), size_t(1));
        QCOMPARE(g.scopedTasks[0].first, g.s->round()->key);
        QVERIFY(g.scopedTasks[0].second);
        QVERIFY(g.timers->fire(Slot::advance));
        QVERIFY(g.s->roundReview() && g.s->completedSplash());
        QCOMPARE(g.s->foundIds().size(), 4);
        QCOMPARE(g.s->playedRoundKeys(), QSet<QString>{QStringLiteral("1:3:1")});
        QCOMPARE(g.s->instruction()->text(), QStringLiteral("\u2022 Round completed. Tap the verse to continue."));
        QTest::mouseClick(g.s->verseArea()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(waitUntil([&] { return g.h.navigator().top()->name() == QStringLiteral("gameOutro"); }));
    }

    // Study: no review; the leg's last round leads into the next leg, which is asked to leave the
    // finished verse out and carries the score.
    void studyNextLeg()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(1), 1)}, {roundOf(fourWords(2), 1)}};
        QVERIFY(g.open(GamePlayMode::study));
        QVERIFY(g.skippedAsked[0].isEmpty());
        g.startCountdown();
        for (int w : {0, 1, 3})
            g.s->toggleWord(g.id(w));
        const int64_t score = g.session().score();
        QVERIFY(score > 0);
        QVERIFY(g.timers->fire(Slot::advance));
        QVERIFY(!g.s->roundReview());
        QVERIFY(waitUntil([&] { return g.s->round() && g.s->round()->verse == 2 && !g.s->loadingNextLeg(); },
                          std::chrono::seconds(10)));
        QCOMPARE(g.skippedAsked.size(), size_t(2));
        QVERIFY(g.skippedAsked[1].contains(QStringLiteral("1:3:1")));
        QCOMPARE(g.session().displayScore(), score);
        QCOMPARE(g.s->roundIndex(), 0);
        QVERIFY(g.s->phaseSplash());
    }

    // A verse taller than its area scrolls by the wheel and the page keys, and by itself to the
    // phase's next target once none of those left is in view.
    void longVerseScrolls()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(), 1), roundOf(longVerse(), 1)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.h.window.resize(900, 600);
        QScrollBar* bar = g.s->verseArea()->verticalScrollBar();
        QVERIFY(waitUntil([&] { return g.s->verseArea()->viewport()->height() < 400 && g.s->statusBar()->height() > 0; }));
        QCOMPARE(bar->maximum(), 0);   // a short verse fits
        // The long verse comes second: the range follows the new words.
        g.startCountdown();
        for (int w : {0, 1, 3})
            g.s->toggleWord(g.id(w));
        QVERIFY(g.timers->fire(Slot::advance));
        g.s->tapVerse();
        QCOMPARE(g.s->roundIndex(), 1);
        QVERIFY2(waitUntil([&] { return bar->maximum() > 0; }), "the verse area has no scroll range");
        QVERIFY(g.s->grid()->height() > g.s->verseArea()->viewport()->height());
        QVERIFY(g.inView(0) && !g.inView(21) && !g.inView(42));

        QWheelEvent down(QPointF(100, 100), g.s->verseArea()->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.s->verseArea()->viewport(), &down);
        QVERIFY(g.scrolled() > 0);
        // The keys as the learner presses them: to the active window's focus, the page itself
        // once it has opened.
        g.h.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g.h.window));
        const auto press = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
        };
        press(Qt::Key_Home);
        QCOMPARE(g.scrolled(), 0);
        press(Qt::Key_PageDown);
        QVERIFY(g.scrolled() > 0);
        press(Qt::Key_End);
        QCOMPARE(g.scrolled(), bar->maximum());
        press(Qt::Key_PageUp);
        QVERIFY(g.scrolled() < bar->maximum());
        press(Qt::Key_Home);
        QCOMPARE(g.scrolled(), 0);

        g.startCountdown();
        QCOMPARE(g.scrolled(), 0);   // the first target is in view
        g.s->toggleWord(g.id(0));
        QVERIFY2(waitUntil([&] { return g.inView(21); }), "the next target was not brought into view");
        g.s->toggleWord(g.id(21));
        QVERIFY2(waitUntil([&] { return g.inView(42); }), "the last target was not brought into view");
        g.s->toggleWord(g.id(42));
        QCOMPARE(g.session().correctCount(), int64_t(6));
    }

    // A hint and each missed target, revealed by the game, are brought into view as they light up.
    void revealedTargetsInView()
    {
        Diveve g;
        g.legs = {{roundOf(longVerse(), 1)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.h.window.resize(900, 600);
        // Laid out at the new size, as the learner sees it before the countdown.
        QVERIFY(waitUntil([&] { return g.s->verseArea()->viewport()->height() < 400 && g.s->statusBar()->height() > 0; }));
        QVERIFY(waitUntil([&] { return g.s->verseArea()->verticalScrollBar()->maximum() > 0; }));
        g.startCountdown();
        g.s->toggleWord(g.id(0));
        QVERIFY(waitUntil([&] { return g.inView(21); }));
        const auto toTop = [&] { scrollVerticallyTo(g.s->verseArea(), 0, std::chrono::milliseconds(0)); };
        toTop();
        QVERIFY(!g.inView(21));
        g.s->hint();   // the etnachta
        QVERIFY2(waitUntil([&] { return g.inView(21); }), "the hinted word was not brought into view");
        toTop();
        g.s->skipPhase();
        QVERIFY(g.s->revealing());
        QVERIFY(g.timers->fire(Slot::missedReveal));
        QVERIFY(g.s->missedIds().contains(g.id(42)));
        QVERIFY2(waitUntil([&] { return g.inView(42); }), "the missed word was not brought into view");
    }

    // A smaller window reflows the verse: one of the targets left stays in view to be found.
    void targetInViewAfterResize()
    {
        Diveve g;
        g.legs = {{roundOf(longVerse(), 1)}};
        QVERIFY(g.open(GamePlayMode::play));
        g.h.window.resize(1280, 720);
        g.startCountdown();
        g.s->toggleWord(g.id(0));
        QVERIFY(waitUntil([&] { return g.inView(21); }));
        // The etnachta at the foot of the area, as a learner may leave it.
        const QRect chip = g.s->grid()->chipRect(g.id(21));
        scrollVerticallyTo(g.s->verseArea(), chip.bottom() + 1 - g.s->verseArea()->viewport()->height(),
                           std::chrono::milliseconds(0));
        QVERIFY(g.inView(21));
        g.h.window.resize(900, 600);
        QVERIFY(waitUntil([&] { return g.s->verseArea()->viewport()->height() < 400 && g.s->statusBar()->height() > 0; }));
        QVERIFY2(waitUntil([&] { return g.inView(21) || g.inView(42); }), "no target left in view after the resize");
    }

    // No next leg, even without the exclusions: the notice shows for 4 s, the finished round stays
    // and takes no more taps.
    void studyLegFails()
    {
        Diveve g;
        g.legs = {{roundOf(fourWords(1), 1)}};
        QVERIFY(g.open(GamePlayMode::study));
        g.startCountdown();
        for (int w : {0, 1, 3})
            g.s->toggleWord(g.id(w));
        QVERIFY(g.timers->fire(Slot::advance));
        QVERIFY(waitUntil([&] { return g.h.snackText() == DiveveGamePlayScreen::kNoNewRoundsText; }));
        QCOMPARE(g.skippedAsked.size(), size_t(3));   // the first leg, then with and without the played verse
        QVERIFY(g.skippedAsked[2].isEmpty());
        QVERIFY(!g.s->loadingNextLeg());
        QCOMPARE(g.s->round()->verse, 1);
        const int64_t answered = g.session().answeredCount();
        g.s->toggleWord(g.id(2));
        QCOMPARE(g.session().answeredCount(), answered);
    }
};

ZYV_QTEST_MAIN(TestDiveveScreen)
} // namespace tst_diveve_screen
#include "tst_diveve_screen.moc"
