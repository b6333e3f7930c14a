// The page around a round game: loading and start error, the status bar and study line, and the
// answer buttons' states as the controller moves through a round, in the application's services.
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/models/game_session.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/loading_message.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_round_game_frame {

namespace {

const QString kGame = QStringLiteral("ruror");

struct Script {
    int roundsPerLeg = 2;
    bool holdFirstLeg = false;
    bool holdLaterLegs = false;
    bool released = false;
    bool fail = false;
    QStringList choices{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
};

QCoro::Task<RoundGameRounds> buildLeg(Script* script, int call)
{
    if ((call == 0 && script->holdFirstLeg) || (call > 0 && script->holdLaterLegs))
        while (!script->released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (script->fail)
        throw RoundGameBuildError(QStringLiteral("Only 2 matching items. Broaden Study Scope and try again."));
    RoundGameRounds out;
    for (int i = 0; i < script->roundsPerLeg; ++i) {
        RoundGameRound round;
        round.id = QStringLiteral("leg%1-r%2").arg(call).arg(i);
        round.language = i % 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        round.choices = script->choices;
        round.correctText = script->choices.front();
        out.rounds.push_back(round);
    }
    co_return out;
}

class FrameTestGame final : public QWidget {
public:
    FrameTestGame(const GameBuildArgs& args, Script* script)
    {
        RoundGamePolicy policy;
        policy.study = {16, 4, 32, std::chrono::milliseconds(220)};
        policy.play = {75, 28, 32, std::chrono::milliseconds(220)};
        auto calls = std::make_shared<int>(0);
        RoundGameController::Hooks hooks;
        // No evidence: answers apply at once.
        hooks.capture = [](const GameHookContext&, GameSession&, const ScoringPromptReport&,
                           ScoringPromptOptions) -> std::optional<QCoro::Task<>> { return std::nullopt; };
        auto* controller = new RoundGameController(
            args.services, this, args.metadata, args.mode, policy,
            [script, calls](RoundGameLegRequest) { return buildLeg(script, (*calls)++); }, std::move(hooks));
        frame = new RoundGameFrame(args.services, *controller, args.metadata.title, this);
        prompt = new QLabel(QStringLiteral("Pick one"));
        frame->setPrompt(prompt);
        connect(frame, &RoundGameFrame::bodyTapped, this, [this] { ++taps; });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        controller->start();
    }
    RoundGameFrame* frame = nullptr;
    QLabel* prompt = nullptr;
    int taps = 0;
};

struct Page {
    Script script;
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> standIn;
    FrameTestGame* game = nullptr;
    RoundGameFrame* frame = nullptr;
    GamePlayScreen* page = nullptr;

    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        standIn.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new FrameTestGame(args, &script); });
        GamePlayScreen* screen = h.open(kGame, mode);
        page = screen;
        if (!screen)
            return false;
        return waitUntil([&] {
            game = dynamic_cast<FrameTestGame*>(screen->game());
            frame = game ? game->frame : nullptr;
            return frame != nullptr;
        }, std::chrono::seconds(30));
    }
    bool loaded()
    {
        return waitUntil([&] { return !frame->controller().loading(); }, std::chrono::seconds(30));
    }
    RoundGameController& c() const { return frame->controller(); }
    AnswerChoiceButton* button(const char* text) const { return frame->choiceButton(QString::fromLatin1(text)); }
};

QString appBarTitle(const RoundGameFrame* frame)
{
    auto* title = frame->findChild<QLabel*>(QStringLiteral("game-app-bar-title"));
    return title ? title->text() : QString();
}

} // namespace

class TestRoundGameFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void loadingThenTheColumn()
    {
        Page p;
        p.script.holdFirstLeg = true;
        QVERIFY(p.open());
        QCOMPARE(appBarTitle(p.frame), QStringLiteral("ZOZ'OR"));
        QVERIFY(p.frame->loadingMessage()->isVisible());
        QCOMPARE(p.frame->loadingMessage()->message(), QStringLiteral("Loading game..."));
        QVERIFY(!p.frame->observer()->isVisible());
        p.script.released = true;
        QVERIFY(p.loaded());
        QVERIFY(!p.frame->loadingMessage()->isVisible());
        QVERIFY(p.frame->observer()->isVisible());
        QVERIFY(!p.frame->startError());
        QVERIFY(p.game->prompt->isVisible());
        QVERIFY(!p.frame->studyLabel()->isVisible());   // play mode
        QCOMPARE(p.frame->choiceButtons().size(), size_t(4));
        // The observer starts the shown prompt's clock once it is drawn, and the next one's too.
        ScoringPromptTiming* first = p.frame->observer()->configuration().timing;
        QVERIFY(first);
        QVERIFY(waitUntil([&] { return first->isReady(); }));
        p.c().answer(QStringLiteral("a"));
        p.c().advance();
        ScoringPromptTiming* second = p.frame->observer()->configuration().timing;
        QVERIFY(second && second != first);
        QVERIFY(waitUntil([&] { return second->isReady(); }));
    }

    void aFailedLoadShowsTheStartError()
    {
        Page p;
        p.script.fail = true;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        QVERIFY(p.frame->startError());
        QVERIFY(p.frame->startError()->isVisible());
        QCOMPARE(p.frame->startError()->message(), QStringLiteral("Only 2 matching items. Broaden Study Scope and try again."));
        QVERIFY(!p.frame->loadingMessage()->isVisible());
        QVERIFY(!p.frame->observer()->isVisible());
    }

    void statusBarFollowsTheSession()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        GameStatusBar::Values v = p.frame->statusBar()->values();
        QCOMPARE(v.progress, QStringLiteral("1/2"));
        QCOMPARE(v.score, int64_t(0));
        QCOMPARE(v.level, p.c().session()->difficulty());
        QVERIFY(v.compact);
        p.c().answer(QStringLiteral("a"));
        QCOMPARE(p.frame->statusBar()->values().score, p.c().session()->displayScore());
        QVERIFY(p.frame->statusBar()->values().score > 0);
        p.c().advance();
        QCOMPARE(p.frame->statusBar()->values().progress, QStringLiteral("2/2"));
        // A game's clock rides along and stays through later refreshes.
        QVERIFY(!p.frame->statusBar()->values().timer);
        p.frame->setTimerText(QStringLiteral("1:05"));
        QCOMPARE(p.frame->statusBar()->values().timer, QStringLiteral("1:05"));
        p.c().answer(QStringLiteral("a"));
        QCOMPARE(p.frame->statusBar()->values().timer, QStringLiteral("1:05"));
        p.frame->setTimerText(std::nullopt);
        QVERIFY(!p.frame->statusBar()->values().timer);
    }

    void choiceStates()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        // Neutral: every choice can be taken; Hebrew reads right to left.
        for (AnswerChoiceButton* b : p.frame->choiceButtons()) {
            QVERIFY(b->isEnabled());
            QVERIFY(!b->choice().isWrong());
            QVERIFY(!b->choice().resolved);
            QCOMPARE(b->choice().labelDirection, Qt::RightToLeft);
        }
        // Wrong: marked and disabled, the others still open.
        p.c().answer(QStringLiteral("b"));
        QVERIFY(p.button("b")->choice().isWrong());
        QVERIFY(!p.button("b")->isEnabled());
        QVERIFY(p.button("c")->isEnabled());
        // Right, then the rest dimmed and everything disabled; the wrong one stays wrong.
        p.c().answer(QStringLiteral("a"));
        QVERIFY(p.button("a")->choice().resolved && p.button("a")->choice().isCorrect());
        QVERIFY(p.button("b")->choice().isWrong());
        for (const char* other : {"c", "d"}) {
            QVERIFY(p.button(other)->choice().resolved);
            QVERIFY(!p.button(other)->choice().isCorrect() && !p.button(other)->choice().isWrong());
        }
        for (AnswerChoiceButton* b : p.frame->choiceButtons())
            QVERIFY(!b->isEnabled());
        // The next round reuses the buttons, neutral again, in the Greek direction.
        const std::vector<AnswerChoiceButton*> before = p.frame->choiceButtons();
        p.c().advance();
        QCOMPARE(p.frame->choiceButtons(), before);
        QVERIFY(p.button("b")->isEnabled() && !p.button("b")->choice().isWrong());
        QCOMPARE(p.button("a")->choice().labelDirection, Qt::LeftToRight);
    }

    // A round opens with no choice focused or highlighted: focus left on a choice would point at the
    // one in the place of the last answer. A wrong pick hands focus to the round, not to the next
    // choice (which may be the right one).
    void noChoiceIsHintedWhenARoundOpens()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        QWidget* window = p.frame->window();
        const auto noChoiceFocused = [&] {
            for (AnswerChoiceButton* b : p.frame->choiceButtons())
                if (window->focusWidget() == b || b->showsHover())
                    return false;
            return true;
        };
        QVERIFY(noChoiceFocused());
        // The keyboard reaches a choice; Space on a wrong one.
        p.button("b")->setFocus(Qt::TabFocusReason);
        QCOMPARE(window->focusWidget(), p.button("b"));
        QTest::keyClick(p.button("b"), Qt::Key_Space);
        QVERIFY(p.button("b")->choice().isWrong());
        QVERIFY(noChoiceFocused());
        QCOMPARE(window->focusWidget(), p.frame->body());
        // A tap takes no focus; the next round opens with none on any choice.
        QTest::mouseClick(p.button("a"), Qt::LeftButton);
        QVERIFY(p.c().roundResolved());
        QVERIFY(noChoiceFocused());
        p.c().advance();
        QCOMPARE(p.c().roundIndex(), 1);
        QVERIFY(noChoiceFocused());
        // Focused by the keyboard and answered right, the choice does not carry focus into the next round.
        p.button("a")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(p.button("a"), Qt::Key_Space);
        QVERIFY(p.c().roundResolved());
        QVERIFY(noChoiceFocused());
    }

    // Hebrew at the prompt size and four long Hebrew choices: the prompt and every choice fit the
    // page, no scrolling needed, in a small window and a common one.
    void everyChoiceFitsThePage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("900 x 600") << QSize(900, 600) << true;
        QTest::newRow("1280 x 720") << QSize(1280, 720) << false;
    }

    void everyChoiceFitsThePage()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scaled);
        Page p;
        p.script.choices = {QStringLiteral("וַיֹּאמֶר אֱלֹהִים"), QStringLiteral("נֵרְגַל שַׂרְאֶצֶר"),
                            QStringLiteral("בְּרֵאשִׁית בָּרָא"), QStringLiteral("זְכַרְיָהוּ")};
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        p.h.window.resize(size);
        QFont big = p.game->prompt->font();
        big.setPixelSize(qRound(OriginalLanguageGameTypography::promptFontSize(BiblicalLanguage::hebrew, size.width())));
        p.game->prompt->setFont(big);
        p.game->prompt->setText(QStringLiteral("זְכַרְיָהוּ"));
        p.frame->refresh();
        QWidget* viewport = p.frame->scrollArea()->viewport();
        const auto allInside = [&] {
            for (AnswerChoiceButton* b : p.frame->choiceButtons()) {
                const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
                if (!b->isVisible() || r.top() < 0 || r.bottom() >= viewport->height())
                    return false;
            }
            return true;
        };
        // The page fits itself after the resize has been laid out, which a busy machine may take a
        // while to get to: until then the choices may all lie inside the old, taller page.
        // Where the page is too short, the text is scaled down, prompt and choices alike.
        QVERIFY(waitUntil([&] { return allInside() && (p.frame->fitScale() < 1.0) == scaled; }));
        QCOMPARE(p.frame->scrollArea()->verticalScrollBar()->value(), 0);
        QCOMPARE(p.game->prompt->font().pixelSize() < big.pixelSize(), scaled);
    }

    // A prompt word too long for the page's width at its size is drawn smaller, neither cut nor
    // scrolled to sideways; a wider page gives it its own size back.
    void aLongWordFitsThePageWidth()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        p.h.window.resize(900, 600);
        QFont huge = p.game->prompt->font();
        huge.setPixelSize(150);
        p.game->prompt->setFont(huge);
        const QString line = QStringLiteral("ἀποκαταστήσει ἀποκατάστασις");
        p.game->prompt->setText(line);
        p.frame->refresh();
        QScrollArea* scroll = p.frame->scrollArea();
        const auto lineWidth = [&] { return QFontMetrics(p.game->prompt->font()).horizontalAdvance(line); };
        QVERIFY2(waitUntil([&] {
            return scroll->horizontalScrollBar()->maximum() == 0 && lineWidth() <= p.game->prompt->width();
        }), qPrintable(QStringLiteral("a %1 px line in a %2 px label, %3 px to scroll sideways")
                           .arg(lineWidth())
                           .arg(p.game->prompt->width())
                           .arg(scroll->horizontalScrollBar()->maximum())));
        QVERIFY(p.game->prompt->font().pixelSize() < 150);
        QVERIFY(p.game->prompt->font().pixelSize() >= 12);
        p.h.window.resize(QFontMetrics(huge).horizontalAdvance(line) + 200, 1400);
        QVERIFY(waitUntil([&] { return p.game->prompt->font().pixelSize() == 150; }));
    }

    // The fit shrinks text only down to a readable size, and starts afresh from full size in each
    // round and at each new page size: a tall round never leaves the next one small.
    void theFitStartsAfreshAndStaysReadable()
    {
        Page p;
        p.script.roundsPerLeg = 3;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        p.frame->setOriginalLanguageChoices(false);   // the buttons' own 14 px labels
        p.h.window.resize(900, 600);
        const auto tall = [&] {
            QFont huge = p.game->prompt->font();
            huge.setPixelSize(160);
            p.game->prompt->setFont(huge);
            p.game->prompt->setText(QStringLiteral("one\ntwo\nthree"));
            p.frame->refresh();
        };
        tall();
        QVERIFY(waitUntil([&] { return p.frame->fitScale() <= 0.45; }));
        for (AnswerChoiceButton* b : p.frame->choiceButtons())
            if (b->isVisible())
                QVERIFY2(b->choice().labelFont && b->choice().labelFont->pixelSize() >= 12,
                         qPrintable(QString::number(b->choice().labelFont->pixelSize())));
        // The next round opens at full size; its own prompt decides.
        p.c().answer(p.c().round()->correctText);
        p.c().advance();
        QCOMPARE(p.c().roundIndex(), 1);
        QCOMPARE(p.frame->fitScale(), 1.0);
        tall();
        QVERIFY(waitUntil([&] { return p.frame->fitScale() < 1.0; }));
        // A page big enough for it fits again from full size.
        p.game->prompt->setText(QStringLiteral("one"));
        QFont small = p.game->prompt->font();
        small.setPixelSize(20);
        p.game->prompt->setFont(small);
        p.h.window.resize(1280, 1000);
        QVERIFY(waitUntil([&] { return p.frame->fitScale() == 1.0; }));
        QCOMPARE(p.game->prompt->font().pixelSize(), 20);
    }

    // The games' own first rounds on the real corpus, in a small window and a common one: every
    // choice the game shows lies inside the page.
    void realRoundsFitThePage_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("size");
        for (const char* id : {"vedorar", "veraved", "vivevi", "zozidivadi", "translit", "ruror", "versus", "ruzod"})
            for (const QSize size : {QSize(900, 600), QSize(1280, 720)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(QLatin1String(id)).arg(size.width()).arg(size.height())))
                    << QString::fromLatin1(id) << size;
    }

    void realRoundsFitThePage()
    {
        QFETCH(QString, id);
        QFETCH(QSize, size);
        GamePageHarness h;
        runTask(h.scopes().reset());
        h.window.resize(size);
        GamePlayScreen* page = h.open(id, GamePlayMode::play);
        RoundGameFrame* frame = nullptr;
        QVERIFY(waitUntil([&] {
            frame = page && page->game() ? page->game()->findChild<RoundGameFrame*>() : nullptr;
            return frame && !frame->controller().loading() && frame->controller().round();
        }, std::chrono::seconds(60)));
        QWidget* viewport = frame->scrollArea()->viewport();
        QString outside;
        const bool inside = waitUntil([&] {
            outside.clear();
            for (AnswerChoiceButton* b : frame->choiceButtons()) {
                if (!b->isVisibleTo(frame))
                    continue;
                const QRect r(b->mapTo(viewport, QPoint(0, 0)), b->size());
                if (r.top() < 0 || r.bottom() >= viewport->height())
                    outside += b->choice().label + QLatin1Char(' ');
            }
            return outside.isEmpty();
        });
        QVERIFY2(inside, qPrintable(outside));
    }

    void theGameCanDisableOrHideTheChoices()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        p.frame->setChoicesEnabled(false);
        for (AnswerChoiceButton* b : p.frame->choiceButtons())
            QVERIFY(!b->isEnabled());
        p.frame->setChoicesEnabled(true);
        QVERIFY(p.button("a")->isEnabled());
        p.frame->setChoicesVisible(false);
        QVERIFY(!p.button("a")->isVisible());
        p.frame->setChoicesVisible(true);
        // A decorator sees each choice after the defaults.
        p.frame->setChoiceDecorator([](int index, AnswerChoice& choice) {
            choice.label = QStringLiteral("%1. %2").arg(index + 1).arg(choice.label);
        });
        QCOMPARE(p.frame->choiceButtons()[0]->text(), QStringLiteral("1. a"));
        p.c().answer(QStringLiteral("b"));
        QVERIFY(p.button("b")->choice().isWrong());
    }

    void thePauseReachesTheObserver()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        QVERIFY(!p.frame->observer()->configuration().paused);
        p.page->pauseRoute()->pause();
        QVERIFY(waitUntil([&] { return p.frame->observer()->configuration().paused; }));
        p.page->pauseRoute()->resume();
        QVERIFY(waitUntil([&] { return !p.frame->observer()->configuration().paused; }));
    }

    void tapsOnTheBodyOnlyWhereNoControlTakesThem()
    {
        Page p;
        QVERIFY(p.open());
        QVERIFY(p.loaded());
        QTest::mouseClick(p.button("a"), Qt::LeftButton);
        QVERIFY(p.c().roundResolved());
        QCOMPARE(p.game->taps, 0);
        // Settled: the disabled buttons and the prompt pass the tap on.
        QTest::mouseClick(p.button("c"), Qt::LeftButton);
        QCOMPARE(p.game->taps, 1);
        QTest::mouseClick(p.game->prompt, Qt::LeftButton);
        QCOMPARE(p.game->taps, 2);
    }

    void studyLineAndNextLegProgress()
    {
        Page p;
        p.script.roundsPerLeg = 1;
        p.script.holdLaterLegs = true;
        QVERIFY(p.open(GamePlayMode::study));
        QVERIFY(p.loaded());
        QCOMPARE(appBarTitle(p.frame), QStringLiteral("ZOZ'OR Study"));
        QVERIFY(p.frame->studyLabel()->isVisible());
        QCOMPARE(p.frame->studyLabel()->text(), QStringLiteral("Study mode"));
        QVERIFY(!p.frame->legProgress()->isVisible());
        p.c().answer(QStringLiteral("a"));
        const int64_t firstLeg = p.c().session()->displayScore();
        p.c().advance();
        QVERIFY(p.c().loadingNextLeg());
        QCOMPARE(p.frame->studyLabel()->text(), QStringLiteral("Loading next study prompts..."));
        QVERIFY(p.frame->legProgress()->isVisible());
        QCOMPARE(p.frame->legProgress()->label(), QStringLiteral("Loading game data..."));
        QVERIFY(p.frame->observer()->configuration().loading);
        p.script.released = true;
        QVERIFY(waitUntil([&] { return !p.c().loadingNextLeg(); }, std::chrono::seconds(20)));
        QCOMPARE(p.frame->studyLabel()->text(), QStringLiteral("Study mode"));
        QVERIFY(!p.frame->legProgress()->isVisible());
        // The score carries into the new leg.
        QCOMPARE(p.frame->statusBar()->values().score, firstLeg);
        QCOMPARE(p.frame->statusBar()->values().progress, QStringLiteral("1/1"));
    }
};

ZYV_QTEST_MAIN(TestRoundGameFrame)
} // namespace tst_round_game_frame
#include "tst_round_game_frame.moc"
