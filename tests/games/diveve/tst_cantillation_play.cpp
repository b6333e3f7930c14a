// Both cantillation games played on the built corpus and the application's services: a DIVEVE play
// leg to its outro, a DIVEVE study leg into the next, and a DI'ZO VIZ game whose first tries
// become evidence. With ZYV_TEST_SHOTS the screens are saved in both themes.
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/diveve/diveve_game_play_screen.h"
#include "games/diveve/diveve_word_grid.h"
#include "games/dizo_viz/dizo_viz_game_play_screen.h"
#include "support/cantillation_fixture.h"
#include "support/translit_razezu_play_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_cantillation_play {

namespace {

using Slot = DiveveTimers::OneShot;

// DIVEVE over the real leg build, its timers fired by the test.
struct DivevePlay {
    explicit DivevePlay(GamePageHarness& harness) : h(harness) {}

    GamePageHarness& h;
    std::optional<ScopedGameScreenOverride> row;
    ManualTimers* timers = nullptr;
    DiveveGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode)
    {
        row.emplace(QStringLiteral("diveve"), [this](const GameBuildArgs& args) -> QWidget* {
            DiveveScreenOptions options;
            options.timers = [this](QWidget*) {
                auto manual = std::make_unique<ManualTimers>();
                timers = manual.get();
                return manual;
            };
            return new DiveveGamePlayScreen(args, std::move(options));
        });
        GamePlayScreen* page = h.open(QStringLiteral("diveve"), mode);
        return waitUntil([&] {
            s = page ? qobject_cast<DiveveGamePlayScreen*>(page->game()) : nullptr;
            return s && (s->round() || s->loadError());
        }, std::chrono::seconds(60)) && s->round();
    }
    void startCountdown()
    {
        timers->fire(Slot::splash);
        timers->fire(Slot::phaseStart);
    }
    // Taps every word the phase asks for; the phase moves on.
    void findAll()
    {
        for (const QString& id : s->round()->expectedIdsForLevel(s->phaseLevel()))
            s->toggleWord(id);
        timers->fire(Slot::advance);
    }
    // A word the phase does not ask for.
    std::optional<QString> wrongWord() const
    {
        for (const DiveveWordTarget& t : s->round()->targets())
            if (!t.mark || t.mark->level != s->phaseLevel())
                return t.id;
        return std::nullopt;
    }
};

} // namespace

class TestCantillationPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A play leg: a wrong tap, a hint and a skipped phase on the way; each round ends in its
    // review; one outro and one stored score.
    void diveveToOutro()
    {
        GamePageHarness app;
        const int64_t before = scores(QStringLiteral("diveve"));
        DivevePlay g{app};
        QVERIFY(g.open(GamePlayMode::play));
        const int rounds = int(g.s->loaded()->rounds.size());
        QVERIFY(rounds >= 1 && rounds <= 5);
        for (const DiveveRound& r : g.s->loaded()->rounds) {
            QVERIFY(r.key.contains(QStringLiteral(":origin-")));
            QVERIFY(r.bookId < 27 || r.bookId > 29);
            QVERIFY(r.targets().size() >= 4);
        }
        for (int round = 0; round < rounds; ++round) {
            QCOMPARE(g.s->roundIndex(), round);
            const int phases = int(g.s->round()->levels().size());
            for (int phase = 0; phase < phases; ++phase) {
                g.startCountdown();
                if (round == 0 && phase == 0) {
                    const int64_t answered = g.s->session()->answeredCount();
                    if (const auto wrong = g.wrongWord())
                        g.s->toggleWord(*wrong);
                    g.s->hint();
                    QVERIFY(g.s->session()->answeredCount() > answered);
                }
                if (round == 0 && phase == phases - 1 && g.s->hintEnabled()) {
                    g.s->skipPhase();   // a tap on the phase card
                    QVERIFY(g.s->revealing());
                    while (g.timers->fire(Slot::missedReveal)) {
                    }
                    QVERIFY(!g.s->missedIds().isEmpty());
                    g.timers->fire(Slot::advance);
                } else {
                    g.findAll();
                }
            }
            QVERIFY(g.s->roundReview());
            g.s->tapVerse();
        }
        QVERIFY(atOutro(app));
        QVERIFY(waitUntil([&] { return scores(QStringLiteral("diveve")) == before + 1; }, std::chrono::seconds(10)));
    }

    // A study leg goes straight into the next one, which carries the score and leaves out the
    // verses just played.
    void diveveStudyLegs()
    {
        GamePageHarness app;
        DivevePlay g{app};
        QVERIFY(g.open(GamePlayMode::study));
        QSet<QString> played;
        const int rounds = int(g.s->loaded()->rounds.size());
        for (int round = 0; round < rounds; ++round) {
            played.insert(g.s->round()->verseKey());
            for (size_t phase = 0; phase < g.s->round()->levels().size(); ++phase) {
                g.startCountdown();
                g.findAll();
            }
        }
        const GameSession* first = g.s->session();
        const int64_t score = first->displayScore();
        QVERIFY(score > 0);
        QVERIFY(waitUntil([&] { return g.s->session() != first && !g.s->loadingNextLeg(); }, std::chrono::seconds(60)));
        QCOMPARE(g.s->session()->displayScore(), score);
        for (const DiveveRound& r : g.s->loaded()->rounds)
            QVERIFY2(!played.contains(r.verseKey()), qPrintable(r.key));
    }

    // Difficulty 3: ten rounds; a wrong first try on every other round; evidence only for first
    // tries; one outro and one stored score.
    void dizoVizToOutro()
    {
        GamePageHarness app;
        StudyScope scope = app.scopes().scope();
        scope.difficulty = StudyDifficulty::medium;
        runTask(app.scopes().update(scope));
        const int64_t before = scores(QStringLiteral("dizo-viz"));
        const int64_t attemptsBefore = attempts();
        auto* game = openGame<DizoVizGamePlayScreen>(app, QStringLiteral("dizo-viz"), GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QCOMPARE(c.roundCount(), 10);
        QCOMPARE(c.session()->difficulty(), 3);
        QCOMPARE(c.session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
        for (int i = 0; i < 10; ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.savingAnswer(); }));
            const DizoVizRound round = *game->round();
            if (i % 2 == 0) {
                for (const QString& text : round.choiceTexts())
                    if (text != round.wrongPairing) {
                        c.answer(text);
                        break;
                    }
                QVERIFY(waitUntil([&] { return !c.savingAnswer() && !c.wrongAnswers().isEmpty(); }));
            }
            c.answer(round.wrongPairing);
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QCOMPARE(game->frame()->choiceButton(round.wrongPairing)->choice().label, round.correctName);
            QCOMPARE(attempts(), attemptsBefore + i + 1);
            c.advance();
        }
        QVERIFY(atOutro(app));
        QVERIFY(waitUntil([&] { return scores(QStringLiteral("dizo-viz")) == before + 1; }, std::chrono::seconds(10)));
        QCOMPARE(attempts(), attemptsBefore + 10);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            GamePageHarness app;
            StudyScope scope = app.scopes().scope();
            scope.difficulty = StudyDifficulty::expert;   // every level: several phases
            runTask(app.scopes().update(scope));
            DivevePlay g{app};
            QVERIFY(g.open(GamePlayMode::play));
            // Mid-round: the first phase found, the second half found, a word flashing wrong.
            g.startCountdown();
            g.findAll();
            if (g.s->round()->levels().size() > 1) {
                g.startCountdown();
                const QStringList expected = g.s->round()->expectedIdsForLevel(g.s->phaseLevel());
                for (int i = 0; i < expected.size() / 2 + 1 && i < expected.size(); ++i)
                    g.s->toggleWord(expected.at(i));
                for (int i = 0; i < 40; ++i)
                    g.timers->tick();
            }
            saveThemeShots(app, QStringLiteral("diveve-phase"), [] {});
            while (!g.s->roundReview()) {
                g.timers->fire(Slot::splash);
                g.timers->fire(Slot::phaseStart);
                g.findAll();
            }
            g.timers->fire(Slot::splash);   // the completed splash hides
            saveThemeShots(app, QStringLiteral("diveve-review"), [] {});
        }
        {
            GamePageHarness app;
            StudyScope scope = app.scopes().scope();
            scope.difficulty = StudyDifficulty::medium;
            runTask(app.scopes().update(scope));
            auto* game = openGame<DizoVizGamePlayScreen>(app, QStringLiteral("dizo-viz"), GamePlayMode::play);
            QVERIFY(game);
            saveThemeShots(app, QStringLiteral("dizo-viz-open"), [] {});
            game->controller().answer(game->round()->wrongPairing);
            QVERIFY(waitUntil([&] { return game->controller().roundResolved(); }));
            game->controller().cancelFeedback();
            saveThemeShots(app, QStringLiteral("dizo-viz-round"), [] {});
        }
    }
};

ZYV_QTEST_MAIN(TestCantillationPlay)
} // namespace tst_cantillation_play
#include "tst_cantillation_play.moc"
