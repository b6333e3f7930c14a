// Both cantillation games played on the built corpus and the application's services: a DIVEVE play
// leg to its outro, a DIVEVE study leg into the next, long verses found to their last target by
// what is in view, and a DI'ZO VIZ game whose first tries become evidence. With ZYV_TEST_SHOTS the
// screens are saved in both themes.
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/diveve/diveve_game_play_screen.h"
#include "games/diveve/diveve_word_grid.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/dizo_viz/dizo_viz_game_play_screen.h"
#include "support/cantillation_fixture.h"
#include "support/translit_razezu_play_fixture.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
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
    std::optional<DiveveRound> only;   // a leg of this round alone, in place of the pool's

    bool open(GamePlayMode mode)
    {
        row.emplace(QStringLiteral("diveve"), [this](const GameBuildArgs& args) -> QWidget* {
            DiveveScreenOptions options;
            options.timers = [this](QWidget*) {
                auto manual = std::make_unique<ManualTimers>();
                timers = manual.get();
                return manual;
            };
            if (only)
                options.leg = [round = *only](int, StudyScope, QSet<QString>) -> QCoro::Task<std::vector<DiveveRound>> {
                    co_return std::vector<DiveveRound>{round};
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
    // The round of one verse of the corpus, every accent level, anchored on its first word.
    void pick(const QString& bookName, int chapter, int verse)
    {
        auto repository = h.services.get<StudyScopePoolBuilder>().dependencies().repository;
        QHash<int, QString> abbreviations;
        int book = 0;
        for (const Book& b : runTask(repository->books())) {
            abbreviations.insert(b.bookId, b.abbrev);
            if (b.nameEn == bookName)
                book = b.bookId;
        }
        const std::vector<VerseWord> words = runTask(repository->verseWords(book, chapter, verse));
        QVERIFY(!words.empty());
        const std::optional<DiveveRound> round = DiveveRound::fromVerseWords(words, abbreviations, 5);
        QVERIFY(round);
        only = round->withAnchor(words.front());
    }
    bool inView(const QString& id) const
    {
        const QRect visible(-s->grid()->pos(), s->verseArea()->viewport()->size());
        return visible.contains(s->grid()->chipRect(id));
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

    void longVerses_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Mal 2:2 at 1280x720") << QStringLiteral("Malachi") << 2 << 2 << QSize(1280, 720);
        QTest::newRow("Mal 2:2 at 900x600") << QStringLiteral("Malachi") << 2 << 2 << QSize(900, 600);
        QTest::newRow("2Sam 5:8 at 900x600") << QStringLiteral("2 Samuel") << 5 << 8 << QSize(900, 600);
    }

    // Verses taller than the verse area: a learner who taps only the targets in view finds every
    // one of each phase, since the verse follows to the next target once none is left in view.
    void longVerses()
    {
        QFETCH(QString, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(QSize, size);
        GamePageHarness app;
        app.window.resize(size);
        StudyScope scope = app.scopes().scope();
        scope.difficulty = StudyDifficulty::expert;
        runTask(app.scopes().update(scope));
        DivevePlay g{app};
        g.pick(book, chapter, verse);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(g.open(GamePlayMode::play));
        // Laid out as the learner first sees it.
        QVERIFY(waitUntil([&] { return g.s->statusBar()->height() > 0; }));
        QScrollBar* bar = g.s->verseArea()->verticalScrollBar();
        QVERIFY2(waitUntil([&] { return bar->maximum() > 0; }), "the verse fits: no longer a long verse here");
        const QString name = QStringLiteral("diveve-%1%2v%3-%4x%5")
                                 .arg(QString(book).remove(u' ').left(4)).arg(chapter).arg(verse)
                                 .arg(size.width()).arg(size.height());
        g.startCountdown();
        saveThemeShots(app, name + QStringLiteral("-top"), [] {});
        while (!g.s->roundReview()) {
            const QStringList expected = g.s->round()->expectedIdsForLevel(g.s->phaseLevel());
            for (int taps = 0; taps < expected.size(); ++taps) {
                QString next;
                QVERIFY2(waitUntil([&] {
                    for (const QString& id : expected)
                        if (!g.s->selectedIds().contains(id) && g.inView(id)) {
                            next = id;
                            return true;
                        }
                    return false;
                }), qPrintable(QStringLiteral("level %1: no target left in view").arg(g.s->phaseLevel())));
                g.s->toggleWord(next);
            }
            if (g.s->phaseLevel() == 1)
                saveThemeShots(app, name + QStringLiteral("-followed"), [] {});
            QVERIFY(g.timers->fire(Slot::advance));
            g.startCountdown();
        }
        QCOMPARE(g.s->session()->correctCount(), g.s->session()->answeredCount());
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
