// DI'ZO VIZ: rounds drawn from the accent table, and the screen on the application's services with
// its capture and clock scripted: penalties, first-try evidence, the reveal, a failed save, and
// the pairs a study batch leaves out.
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/dizo_viz/dizo_viz_game.h"
#include "games/dizo_viz/dizo_viz_game_play_screen.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QTest>

#include <random>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kGame = QStringLiteral("dizo-viz");

QSet<QString> idsUpTo(int level)
{
    QSet<QString> out;
    for (const DizoVizMark& m : dizoVizMarks())
        if (m.level <= level)
            out.insert(m.id);
    return out;
}

QCoro::Task<> failingSave()
{
    throw UserFacingError(QStringLiteral("disk full"));
    co_return;
}

// The screen with its capture and clock in the test's hands.
struct DizoViz {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    std::chrono::milliseconds now{0};
    int captures = 0;
    std::vector<ScoringPromptReport> reports;
    bool failNextSave = false;
    DizoVizGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode, int difficulty = 1)
    {
        StudyScope scope = h.scopes().scope();
        scope.difficulty = difficulty == 1 ? StudyDifficulty::easy : difficulty == 2 ? StudyDifficulty::level2 : StudyDifficulty::medium;
        runTask(h.scopes().update(scope));
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            RoundGameController::Hooks hooks;
            hooks.clock = [this] { return now; };
            hooks.capture = [this](const GameHookContext&, GameSession&, const ScoringPromptReport& prompt,
                                   ScoringPromptOptions) -> std::optional<QCoro::Task<>> {
                ++captures;
                reports.push_back(prompt);
                if (failNextSave) {
                    failNextSave = false;
                    return failingSave();
                }
                return std::nullopt;
            };
            return new DizoVizGamePlayScreen(args, std::move(hooks));
        });
        GamePlayScreen* page = h.open(kGame, mode);
        return waitUntil([&] {
            s = page ? qobject_cast<DizoVizGamePlayScreen*>(page->game()) : nullptr;
            return s && !s->controller().loading() && s->round();
        }, std::chrono::seconds(30));
    }
    RoundGameController& c() { return s->controller(); }
    // A choice of the shown round that is not the answer and not yet tried.
    QString wrongChoice()
    {
        for (const QString& text : s->round()->choiceTexts())
            if (text != s->round()->wrongPairing && !c().wrongAnswers().contains(text))
                return text;
        return {};
    }
    void tap(const QString& text)
    {
        AnswerChoiceButton* button = s->frame()->choiceButton(text);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

class TestDizoViz : public QObject {
    Q_OBJECT

private slots:
    void roundCounts_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("rounds");
        QTest::newRow("1") << 1 << 5;
        QTest::newRow("2") << 2 << 7;
        QTest::newRow("3") << 3 << 10;
        QTest::newRow("5") << 5 << 10;
        QTest::newRow("clamped above") << 9 << 10;
        QTest::newRow("clamped below") << 0 << 5;
    }

    // Every round: four different choices, the target written with the replacement's mark beside
    // the replacement's own name, the target from the difficulty's levels.
    void roundCounts()
    {
        QFETCH(int, difficulty);
        QFETCH(int, rounds);
        const DizoVizRoundSet set = DizoVizRoundSet::fromMarks({}, difficulty);
        QCOMPARE(int(set.rounds.size()), rounds);
        const int level = std::clamp(difficulty, 1, 5);
        const QSet<QString> targets = idsUpTo(level);
        const QSet<QString> candidates = idsUpTo(level == 1 ? 2 : level);
        QSet<QString> keys;
        for (const DizoVizRound& r : set.rounds) {
            const QStringList pair = r.key.split(QLatin1Char(':'));
            QCOMPARE(pair.size(), 2);
            QVERIFY(targets.contains(pair[0]));
            QVERIFY(candidates.contains(pair[1]) && pair[1] != pair[0]);
            const DizoVizMark& target = *dizoVizMarkById(pair[0]);
            const DizoVizMark& replacement = *dizoVizMarkById(pair[1]);
            QCOMPARE(r.wrongPairing, target.displayNameWithReplacement(replacement));
            QCOMPARE(r.correctName, target.markedName);
            QCOMPARE(r.level, target.level);
            const QStringList texts = r.choiceTexts();
            QCOMPARE(texts.size(), 4);
            QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), 4);
            QVERIFY(texts.contains(r.wrongPairing));
            QVERIFY(texts.contains(replacement.markedName));
            for (const QString& text : texts) {
                if (text == r.wrongPairing)
                    continue;
                bool known = false;
                for (const DizoVizMark& m : dizoVizMarks())
                    known = known || (m.markedName == text && candidates.contains(m.id) && m.id != target.id);
                QVERIFY2(known, "a correctly marked name of another candidate");
            }
            keys.insert(pair[0]);
        }
        QCOMPARE(keys.size(), rounds);   // one round per target
        if (level == 1)
            QCOMPARE(keys, targets);
    }

    void seenPairsLeftOut()
    {
        // Drawn from a fixed sequence: each target tries one random pairing, so some draws after
        // three others find every target's pairing seen and build no rounds at all.
        std::mt19937 random(7);
        QSet<QString> seen;
        for (int i = 0; i < 3; ++i)
            for (const DizoVizRound& r : DizoVizRoundSet::fromMarks({}, 1, random).rounds)
                seen.insert(r.key);
        const DizoVizRoundSet unseen = DizoVizRoundSet::fromMarks(seen, 1, random);
        QVERIFY(!unseen.rounds.empty());
        for (const DizoVizRound& r : unseen.rounds)
            QVERIFY(!seen.contains(r.key));
        QSet<QString> every;
        for (const QString& target : idsUpTo(1))
            for (const QString& other : idsUpTo(2))
                if (other != target)
                    every.insert(target + QLatin1Char(':') + other);
        try {
            DizoVizRoundSet::fromMarks(every, 1);
            QFAIL("rounds were built from seen pairs only");
        } catch (const DizoVizRoundBuildException& e) {
            QCOMPARE(e.message(), DizoVizRoundBuildException::kNoRounds);
        }
    }

    // Wrong, wrong, right: two penalties and a right answer with its speed bonus; evidence of the
    // first try only; the settled button shows the name with its own mark and the level badge.
    void wrongWrongRight()
    {
        DizoViz g;
        QVERIFY(g.open(GamePlayMode::play));
        const DizoVizRound round = *g.s->round();
        g.tap(g.wrongChoice());
        g.tap(g.wrongChoice());
        QCOMPARE(g.captures, 1);
        QCOMPARE(g.reports[0].contentId, QStringLiteral("cantillation-pair:") + round.key);
        QCOMPARE(g.reports[0].unitId, g.reports[0].contentId);
        QCOMPARE(g.reports[0].taskKind, QStringLiteral("dizo-viz.mark-pair-discrimination"));
        QCOMPARE(g.reports[0].promptText, round.choiceTexts().join(QLatin1Char(' ')));
        QCOMPARE(g.reports[0].correct, std::optional<bool>(false));
        QVERIFY(g.reports[0].selectionSnapshot);
        // Level-1 targets, choices up to level 2, nothing excluded, the scope's fixed difficulty.
        QCOMPARE(g.reports[0].selectionSnapshot->selectionJson(), dizoVizSelectionSnapshot(1, {}, true).selectionJson());
        QCOMPARE(g.reports[0].selectionSnapshot->poolSize(), 5);
        QVERIFY(g.reports[0].selectionSnapshot->explicitDifficulty());
        QVERIFY(!g.c().roundResolved());
        g.now = std::chrono::milliseconds(1000);   // five steps of 200 ms
        g.tap(round.wrongPairing);
        QCOMPARE(g.captures, 1);
        QVERIFY(g.c().roundResolved());
        QCOMPARE(g.c().session()->answeredCount(), int64_t(3));
        QCOMPARE(g.c().session()->correctCount(), int64_t(1));
        QCOMPARE(g.c().session()->score(), int64_t(70 + 30));   // penalties never take it below 0
        AnswerChoiceButton* settled = g.s->frame()->choiceButton(round.wrongPairing);
        QCOMPARE(settled->choice().label, round.correctName);
        QVERIFY(settled->choice().trailing);
        QVERIFY(g.c().studyExclusions().contains(round.key));
        // A tap on the settled button moves on at once.
        QTest::mouseClick(settled, Qt::LeftButton);
        QCOMPARE(g.c().roundIndex(), 1);
    }

    // Three wrong tries reveal the answer and move on by themselves after two seconds; the pair
    // is not counted as seen.
    void threeWrongReveal()
    {
        DizoViz g;
        QVERIFY(g.open(GamePlayMode::study));
        const DizoVizRound round = *g.s->round();
        for (int i = 0; i < 3; ++i)
            g.tap(g.wrongChoice());
        QCOMPARE(g.c().resolvedAnswer(), std::optional<QString>(round.wrongPairing));
        QCOMPARE(g.c().session()->answeredCount(), int64_t(3));
        QCOMPARE(g.c().session()->correctCount(), int64_t(0));
        QVERIFY(!g.c().studyExclusions().contains(round.key));
        QCOMPARE(g.c().roundIndex(), 0);
        QVERIFY(waitUntil([&] { return g.c().roundIndex() == 1; }, std::chrono::seconds(10)));
    }

    // A failed save applies nothing and pins the choice with its bonus: another choice only
    // repeats the error, the same one counts with the bonus of its first tap.
    void failedCaptureKeepsAnswer()
    {
        DizoViz g;
        QVERIFY(g.open(GamePlayMode::play));
        const DizoVizRound round = *g.s->round();
        g.failNextSave = true;
        g.tap(round.wrongPairing);
        QVERIFY(waitUntil([&] { return !g.c().savingAnswer(); }));
        QVERIFY(!g.c().roundResolved());
        QCOMPARE(g.c().pendingAnswer(), std::optional<QString>(round.wrongPairing));
        QCOMPARE(g.h.snackText(), RoundGameController::kSaveErrorText);
        g.now = std::chrono::milliseconds(5000);
        g.tap(g.wrongChoice());
        QCOMPARE(g.captures, 1);
        QVERIFY(g.c().wrongAnswers().isEmpty());
        g.tap(round.wrongPairing);
        QCOMPARE(g.captures, 2);
        QVERIFY(g.c().roundResolved());
        QCOMPARE(g.c().session()->score(), int64_t(70 + 35));
    }

    // In study mode a pair answered right stays out of the next batch.
    void seenPairsOutOfNextBatch()
    {
        DizoViz g;
        QVERIFY(g.open(GamePlayMode::study));
        QSet<QString> right;
        const int rounds = g.c().roundCount();
        QCOMPARE(rounds, 5);
        for (int i = 0; i < rounds; ++i) {
            QVERIFY(waitUntil([&] { return g.c().roundIndex() == i && !g.c().roundResolved(); }));
            right.insert(g.s->round()->key);
            g.tap(g.s->round()->wrongPairing);
            g.c().advance();
        }
        QVERIFY(waitUntil([&] { return !g.c().loadingNextLeg() && g.c().roundIndex() == 0 && g.s->round()
                                       && !g.c().roundResolved() && g.c().session()->score() == 0; },
                          std::chrono::seconds(20)));
        QVERIFY(g.c().session()->displayScore() > 0);   // carried from the first batch
        for (const RoundGameRound& r : g.c().loaded()->rounds.rounds)
            QVERIFY2(!right.contains(r.id), qPrintable(r.id));
    }
};

ZYV_QTEST_MAIN(TestDizoViz)
#include "tst_dizo_viz.moc"
