// DIK-DUK end to end on the real corpus and the app's service graph, for a new learner under a
// Hebrew context-form scope: a play leg to the outro with its evidence, a study leg into the next
// with word focus, and the pictures.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/dik_duk/dik_duk_game_play_screen.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/dik_duk/dik_duk_summary.h"
#include "games/dik_duk/dik_duk_legs.h"
#include "shared/widgets/app_button.h"
#include "features/play/game_flow/pausable_game_play_route.h"
#include "support/game_page_harness.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace zyv;
using namespace zyv::test;

namespace tst_dik_duk_play {

namespace {

const QString kGame = QStringLiteral("dik-duk");

StudyScope hebrewContext()
{
    StudyScope s;
    s.formSource = StudyFormSource::context;
    s.languageCode = QStringLiteral("H");
    s.languageCodes = {QStringLiteral("H")};
    return s;
}

bool atOutro(GamePageHarness& app)
{
    return waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(10));
}

struct Play {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    DikDukGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode, DikDukScreenOptions options = {}, bool defaultScope = false)
    {
        if (!defaultScope)
            runTask(h.scopes().update(hebrewContext()));
        options.manualTicks = true;
        options.advanceDelay = std::chrono::milliseconds(5);
        row.emplace(kGame, [options](const GameBuildArgs& args) -> QWidget* { return new DikDukGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<DikDukGamePlayScreen*>(page->game());
            return s && s->controller().loaded() && s->round();
        }, std::chrono::seconds(60));
    }
    RoundGameController& c() const { return s->controller(); }
    const DikDukStep& step() const { return s->round()->steps[size_t(s->stepIndex())]; }
    QString wrong() const
    {
        for (const DikDukChoice& choice : step().choices)
            if (choice.code != step().correctCode)
                return choice.code;
        return {};
    }
    bool settled() { return waitUntil([&] { return !c().savingAnswer(); }, std::chrono::seconds(20)); }
    // Answers the open steps of the shown word right (the first after one wrong choice when asked).
    bool solveWord(bool oneWrong = false)
    {
        while (true) {
            if (oneWrong) {
                s->answer(wrong());
                if (!settled())
                    return false;
                oneWrong = false;
            }
            const int at = s->stepIndex();
            s->answer(step().correctCode);
            if (!settled())
                return false;
            if (at + 1 >= int(s->round()->steps.size()))
                return c().roundResolved();
            if (!waitUntil([&] { return s->stepIndex() != at; }))
                return false;
        }
    }
    // Plays the shown leg's words to its end: the next leg is loading.
    bool finishLeg()
    {
        const auto* leg = p_leg();
        while (c().loaded() == leg && !c().loadingNextLeg()) {
            const int round = s->roundIndex();
            if (!solveWord())
                return false;
            s->continueButton()->click();   // play: the reveal; study: the next word
            if (s->roundRevealed())
                s->continueButton()->click();
            if (!waitUntil([&] { return s->roundIndex() != round || c().loaded() != leg || c().loadingNextLeg(); }))
                return false;
        }
        return true;
    }
    const RoundGameLoadResult* p_leg() const { return c().loaded(); }
    bool nextLegShown(const QString& session)
    {
        return waitUntil([&] { return c().session()->sessionId() != session && !c().loadingNextLeg(); },
                         std::chrono::seconds(60));
    }
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

} // namespace

class TestDikDukPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // The game's own row of the app's table opens it (not the scaffold).
    void theTileOpensTheGame()
    {
        GamePageHarness h;
        QVERIFY(gameHasOwnScreen(kGame));
        runTask(h.scopes().update(hebrewContext()));
        GamePlayScreen* page = h.open(kGame, GamePlayMode::study);
        DikDukGamePlayScreen* game = nullptr;
        QVERIFY(waitUntil([&] { return (game = page ? qobject_cast<DikDukGamePlayScreen*>(page->game()) : nullptr); },
                          std::chrono::seconds(30)));
        QVERIFY(waitUntil([&] { return game->round() != nullptr; }, std::chrono::seconds(60)));
        QCOMPARE(game->frame().studyLabel()->text(), QStringLiteral("Study mode"));
    }

    // One wrong first answer, then the right ones, until the clock ends the leg: "Finish", one
    // outro and one stored score, and the first answers' evidence, some of it measurable.
    void aPlayLegToTheOutro()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::play));
        const int64_t scores = p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'");
        int answeredSteps = 0;
        QVERIFY(p.solveWord(true));
        answeredSteps += int(p.s->round()->steps.size());
        p.s->continueButton()->click();
        QVERIFY(p.s->roundRevealed());
        // The code opens its morphology in a dialog, selectable, with "Close".
        p.s->summary()->code()->click();
        QVERIFY(waitUntil([&] { return p.h.navigator().top()->name() == QStringLiteral("dikDukMorphologyDialog"); }));
        auto* text = p.h.navigator().top()->content()->findChild<QPlainTextEdit*>();
        QVERIFY(text && text->isReadOnly());
        QCOMPARE(text->toPlainText(), p.s->summary()->detailText());
        p.h.navigator().top()->content()->findChild<QPushButton*>(QStringLiteral("dialogAction"))->click();
        QVERIFY(waitUntil([&] { return p.h.navigator().top()->name() != QStringLiteral("dikDukMorphologyDialog"); }));
        p.s->continueButton()->click();
        QVERIFY(waitUntil([&] { return !p.s->roundRevealed() && p.s->roundIndex() == 1; }));
        QVERIFY(p.solveWord());
        answeredSteps += int(p.s->round()->steps.size());
        for (int i = 0; i < DikDukGamePlayScreen::kClockSeconds; ++i)
            p.s->tick();
        QVERIFY(p.s->timeUp());
        QCOMPARE(p.s->continueButton()->text(), QStringLiteral("Finish"));
        p.s->continueButton()->click();
        QVERIFY(atOutro(p.h));
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'") == scores + 1; },
                          std::chrono::seconds(30)));
        QTest::qWait(300);
        QCOMPARE(p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'"), scores + 1);
        // One record per step's first answer: the wrong one counts, its right retry does not.
        QCOMPARE(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%dik-duk.feature-recognition%'"),
                 int64_t(answeredSteps));
        QVERIFY(p.count("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%dik-duk.feature-recognition%'"
                        " AND payload LIKE '%morph-v1:%'") >= 1);
    }

    // A study leg goes on into the next; with word focus on, that leg holds the word's entry only.
    void aStudyLegIntoTheNextWithWordFocus()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        const QString first = p.c().session()->sessionId();
        const auto key = DikDukGamePlayScreen::strongsKeyForRound(*p.s->round());
        QVERIFY(key);
        QVERIFY(p.solveWord());
        p.s->continueButton()->click();
        QVERIFY(waitUntil([&] { return p.s->roundIndex() == 1; }));
        p.s->wordFocus()->toggle()->click();
        QVERIFY(waitUntil([&] { return p.c().session()->sessionId() != first && !p.c().loadingNextLeg(); },
                          std::chrono::seconds(60)));
        QVERIFY(p.s->wordFocusKey());
        for (const DikDukRound& r : p.s->leg()->roundSet.rounds)
            QCOMPARE(DikDukGamePlayScreen::strongsKeyForRound(r), p.s->wordFocusKey());
        QVERIFY(p.c().session()->carriedScore() > 0);
        // The first leg was saved when the next began.
        QVERIFY(waitUntil([&] { return p.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'") >= 1; },
                          std::chrono::seconds(30)));
    }

    // Each leg starts with 120 seconds; time running out while the next leg loads shows that
    // leg's first word with "Finish".
    void legsAndTheClock()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::play));
        QCOMPARE(p.s->progressText(),
                 QStringLiteral("1.1/%1.%2").arg(p.s->leg()->roundSet.rounds.size()).arg(p.s->round()->steps.size()));
        const QString first = p.c().session()->sessionId();
        for (int i = 0; i < 30; ++i)
            p.s->tick();
        QVERIFY(p.finishLeg());
        QVERIFY(p.nextLegShown(first));
        QCOMPARE(p.s->secondsLeft(), DikDukGamePlayScreen::kClockSeconds);
        QVERIFY(!p.s->roundRevealed());
        QVERIFY(p.c().session()->carriedScore() > 0);

        const QString second = p.c().session()->sessionId();
        for (int i = 0; i < DikDukGamePlayScreen::kClockSeconds - 1; ++i)
            p.s->tick();
        QVERIFY(p.finishLeg());
        QVERIFY(p.c().loadingNextLeg());
        p.s->tick();
        QVERIFY(p.s->timeUp());
        QVERIFY(!p.s->continueButton()->isEnabled());
        QVERIFY(p.nextLegShown(second));
        QCOMPARE(p.s->summary()->title()->text(), QStringLiteral("Time. Morphology:"));
        QCOMPARE(p.s->continueButton()->text(), QStringLiteral("Finish"));
        QVERIFY(p.s->continueButton()->isEnabled());
        QCOMPARE(p.s->secondsLeft(), 0);
        QCOMPARE(p.s->stepIndex(), 0);
        p.s->continueButton()->click();
        QVERIFY(atOutro(p.h));
    }

    // Time on the pause menu is neither answer time nor play time.
    void pausedTimeIsNotPlayed()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::play));
        const auto before = p.c().session()->excludedStudyTime();
        p.page->pauseRoute()->pause();
        QTest::qWait(400);
        p.page->pauseRoute()->resume();
        QVERIFY(p.c().session()->excludedStudyTime() - before >= std::chrono::milliseconds(350));
    }

    // Word focus on and off: each change ends the shown leg, and the next is built for it; a leg
    // with no answer stores no result (toggles alone add no plays), one with an answer does.
    void wordFocusOnAndOff()
    {
        Play p;
        QVERIFY(p.open(GamePlayMode::study));
        const auto plays = [&p] { return p.count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'dik-duk'")); };
        const int64_t before = plays();
        auto* toggle = p.s->wordFocus()->toggle();
        QVERIFY(toggle->isEnabled());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Temporarily practice forms for this Strong's entry"));
        QCOMPARE(p.s->wordFocus()->label()->text(), QStringLiteral("Focus Word"));
        const QString key = *DikDukGamePlayScreen::strongsKeyForRound(*p.s->round());
        const QString first = p.c().session()->sessionId();
        toggle->click();
        QCOMPARE(p.s->wordFocusKey(), key);
        QVERIFY(p.nextLegShown(first));
        QCOMPARE(p.s->wordFocus()->label()->text(), QStringLiteral("Focused: ") + key);
        for (const DikDukRound& r : p.s->leg()->roundSet.rounds)
            QVERIFY(r.id.startsWith(QLatin1String("focus:")));
        const QString second = p.c().session()->sessionId();
        toggle->click();
        QVERIFY(!p.s->wordFocusKey());
        QVERIFY(p.nextLegShown(second));
        for (const DikDukRound& r : p.s->leg()->roundSet.rounds)
            QVERIFY(!r.id.startsWith(QLatin1String("focus:")));
        QCOMPARE(p.s->wordFocus()->label()->text(), QStringLiteral("Focus Word"));
        QTest::qWait(100);
        QCOMPARE(plays(), before);
        // One word answered, then a toggle: that leg is stored.
        QVERIFY(p.solveWord());
        const QString third = p.c().session()->sessionId();
        toggle->click();
        QVERIFY(p.nextLegShown(third));
        QVERIFY(waitUntil([&] { return plays() == before + 1; }));
    }

    // Real-corpus facts of the leg builder: the first 240 occurrences of an entry, one item per
    // consonantal text and code.
    void wordFocusPools_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("items");
        QTest::newRow("H430") << "H430" << 13;
        QTest::newRow("H1254A") << "H1254A" << 32;
        QTest::newRow("G2316") << "G2316" << 9;
        QTest::newRow("G3004") << "G3004" << 35;
    }

    void wordFocusPools()
    {
        QFETCH(QString, key);
        QFETCH(int, items);
        GamePageHarness h;
        const StudyScope scope;
        const auto pool = runTask(DikDukLegs::focusedMorphologyPool(h.services.get<StudyScopePoolBuilder>(), scope, key),
                                  std::chrono::seconds(60));
        QCOMPARE(int(pool.items.size()), items);
    }

    // Adaptive legs are ordered by the learner's level: the words with a measurable step come
    // first; a Hebrew and Greek scope takes turns.
    void legsOnTheCorpus()
    {
        GamePageHarness h;
        DikDukLegs legs(h.services);
        StudyScope scope = hebrewContext();
        scope.sessionGame = kGame;
        const GameHookContext context{h.services, &h.window};
        const DikDukLeg hebrew = runTask(legs.build(context, std::nullopt, scope, {}), std::chrono::seconds(60));
        QCOMPARE(hebrew.roundSet.rounds.size(), size_t(8));
        QVERIFY(hebrew.proposal);
        // Few Hebrew steps are measurable (compound and unpinned codes are not): drawn at random, a
        // leg would hold words without one; ordered by level, every word has one.
        for (const DikDukRound& r : hebrew.roundSet.rounds)
            QVERIFY2(std::isfinite(DikDukLegs::practiceDistance(r, 1.0, StudyFormSource::context, hebrew.proposal.get())),
                     qPrintable(r.morphologyCode));
        StudyScope both = scope;
        both.languageCode.reset();
        both.languageCodes = {QStringLiteral("H"), QStringLiteral("G")};
        const DikDukLeg mixed = runTask(legs.build(context, std::nullopt, both, {}), std::chrono::seconds(60));
        QCOMPARE(mixed.roundSet.rounds.size(), size_t(8));
        for (size_t i = 1; i < mixed.roundSet.rounds.size(); ++i)
            QVERIFY(mixed.roundSet.rounds[i].language != mixed.roundSet.rounds[i - 1].language);
    }

    // At 900x600 on the default scope the round is laid out to the page's width, word after word:
    // no sideways scrolling.
    void aSmallWindowNeverScrollsSideways()
    {
        Play p;
        p.h.window.resize(900, 600);
        QVERIFY(p.open(GamePlayMode::play, {}, true));
        QScrollArea* scroll = p.s->frame().scrollArea();
        const auto fits = [&](const QString& when) {
            QString wide;
            const bool ok = waitUntil([&] {
                wide.clear();
                if (scroll->horizontalScrollBar()->maximum() == 0)
                    return true;
                for (QWidget* w : scroll->widget()->findChildren<QWidget*>())
                    if (w->isVisible() && w->minimumSizeHint().width() > scroll->viewport()->width() - 48)
                        wide += QStringLiteral(" %1(%2 wants %3)")
                                    .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                                    .arg(w->minimumSizeHint().width());
                return false;
            }, std::chrono::seconds(2));
            return ok ? QString()
                      : QStringLiteral("%1: %2 px wider than a %3 px page:%4")
                            .arg(when)
                            .arg(scroll->horizontalScrollBar()->maximum())
                            .arg(scroll->viewport()->width())
                            .arg(wide);
        };
        for (int word = 0; word < 8; ++word) {
            QString fault = fits(QStringLiteral("word %1").arg(word + 1));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            const int round = p.s->roundIndex();
            QVERIFY(p.solveWord(word % 2 == 1));
            fault = fits(QStringLiteral("word %1 solved").arg(word + 1));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            p.s->continueButton()->click();
            if (p.s->roundRevealed()) {
                fault = fits(QStringLiteral("word %1 revealed").arg(word + 1));
                QVERIFY2(fault.isEmpty(), qPrintable(fault));
                p.s->continueButton()->click();
            }
            if (!waitUntil([&] { return p.s->roundIndex() != round; }))
                break;   // the leg ended
        }
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            Play p;
            QVERIFY(p.open(GamePlayMode::play));
            QVERIFY(p.settled());
            p.s->answer(p.step().correctCode);
            QVERIFY(p.settled());
            QVERIFY(waitUntil([&] { return p.s->stepIndex() == 1; }));
            p.s->answer(p.wrong());
            QVERIFY(p.settled());
            saveThemeShots(p.h, QStringLiteral("dik-duk-round"), [] {});
            p.s->answer(p.step().correctCode);
            QVERIFY(p.settled());
            QVERIFY(p.solveWord());
            p.s->continueButton()->click();
            QVERIFY(p.s->roundRevealed());
            saveThemeShots(p.h, QStringLiteral("dik-duk-reveal"), [] {});
        }
        {
            // A small window after five words: the labels keep their size word after word.
            Play p;
            p.h.window.resize(900, 600);
            QVERIFY(p.open(GamePlayMode::play));
            for (int word = 0; word < 5; ++word) {
                const int round = p.s->roundIndex();
                QVERIFY(p.solveWord());
                p.s->continueButton()->click();
                if (p.s->roundRevealed())
                    p.s->continueButton()->click();
                QVERIFY(waitUntil([&] { return p.s->roundIndex() != round; }));
            }
            QVERIFY(p.settled());
            QTest::qWait(100);
            saveThemeShots(p.h, QStringLiteral("dik-duk-900x600-word6"), [] {});
        }
        {
            Play p;
            QVERIFY(p.open(GamePlayMode::study));
            const QString first = p.c().session()->sessionId();
            p.s->wordFocus()->toggle()->click();
            QVERIFY(waitUntil([&] { return p.c().session()->sessionId() != first && !p.c().loadingNextLeg(); },
                              std::chrono::seconds(60)));
            saveThemeShots(p.h, QStringLiteral("dik-duk-focus"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestDikDukPlay)
} // namespace tst_dik_duk_play
#include "tst_dik_duk_play.moc"
