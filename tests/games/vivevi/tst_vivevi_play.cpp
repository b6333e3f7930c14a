// VIVEVI on the real corpus in the application's own services: a play leg to the outro with its
// saved result and first-try evidence, a study leg into the next, and the screen's answer when the
// evidence cannot be stored.
#include "games/vivevi/vivevi_game.h"
#include "games/vivevi/vivevi_game_play_screen.h"
#include "support/vivevi_zozidivadi_play_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kVivevi = QStringLiteral("vivevi");

} // namespace

class TestViveviPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // Ten rounds to the outro, the first with a miss, the second revealed: the explanation from the
    // miss on, one saved result and the first tries' evidence only.
    void viveviPlayLeg()
    {
        GamePageHarness h;
        const int64_t scoresBefore = scores(h, kVivevi);
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        RoundGameFrame* frame = game->frame();
        QCOMPARE(c.roundCount(), 10);
        auto* explanation = game->findChild<QWidget*>(QStringLiteral("viveviExplanation"));
        auto* next = game->findChild<QPushButton*>(QStringLiteral("viveviContinue"));
        QVERIFY(!explanation->isVisible());
        QVERIFY(!next->isVisible());

        const ViveviRound* round = game->round();
        QCOMPARE(round->choices.size(), size_t(4));
        tap(frame, wrongChoice(c));
        QVERIFY(settled(c));
        QCOMPARE(c.wrongAnswers().size(), 1);
        QVERIFY(explanation->isVisible());
        // Each key with its lemma and gloss from the lexicon, not the bare key.
        QVERIFY(!round->familyLemma.isEmpty() && !round->oddLemma.isEmpty());
        const QString family = game->findChild<QLabel*>(QStringLiteral("viveviFamily"))->text();
        const QString odd = game->findChild<QLabel*>(QStringLiteral("viveviOddForm"))->text();
        QVERIFY2(family.startsWith("Family: " + round->familyStrongKey + ' ' + round->familyLemma), qPrintable(family));
        QVERIFY2(odd.startsWith("Odd form: " + round->oddStrongKey + ' ' + round->oddLemma), qPrintable(odd));
        if (!round->oddGloss.isEmpty())
            QVERIFY2(odd.contains(round->oddGloss), qPrintable(odd));
        QVERIFY(!next->isVisible());
        saveThemeShots(h, QStringLiteral("vivevi-round"), [] {});

        tap(frame, round->answer);
        QVERIFY(c.roundResolved());   // no evidence for a later try: applied at once
        QVERIFY(next->isVisible() && next->isEnabled());
        saveThemeShots(h, QStringLiteral("vivevi-settled"), [] {});
        const int64_t afterRound = c.session()->score();
        QVERIFY(afterRound >= 80);   // the full base points after a miss that cost nothing yet
        next->click();
        QCOMPARE(c.roundIndex(), 1);
        QVERIFY(!explanation->isVisible());

        // Round 2: the third miss reveals the odd form and settles the round.
        for (int miss = 0; miss < 3; ++miss) {
            QVERIFY(!c.roundResolved());
            tap(frame, wrongChoice(c));
            QVERIFY(settled(c));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), game->round()->answer);
        QVERIFY(frame->choiceButton(game->round()->answer)->choice().isCorrect());
        QVERIFY(next->isVisible());
        next->click();

        for (int i = 2; i < 10; ++i) {
            tap(frame, game->round()->answer);
            QVERIFY(settled(c));
            QVERIFY(c.roundResolved());
            next->click();
        }
        QVERIFY(reachedOutro(h));
        QVERIFY(waitUntil([&] { return scores(h, kVivevi) == scoresBefore + 1; }, std::chrono::seconds(20)));
        QCOMPARE(attempts(h, QStringLiteral("vivevi.family-discrimination")), 10);   // first tries only
        QTest::qWait(200);
        QCOMPARE(scores(h, kVivevi), scoresBefore + 1);
    }

    // A study leg answered right leads into the next, which asks none of its rounds again.
    void viveviStudyLegs()
    {
        GamePageHarness h;
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        auto* next = game->findChild<QPushButton*>(QStringLiteral("viveviContinue"));
        QSet<QString> first;
        const GameSession* firstSession = c.session();
        int64_t firstScore = 0;
        const int64_t scoresBefore = scores(h, kVivevi);
        for (int i = 0; i < c.roundCount(); ++i) {
            first.insert(c.round()->id);
            tap(game->frame(), game->round()->answer);
            QVERIFY(settled(c));
            firstScore = c.session()->displayScore();
            next->click();
        }
        QVERIFY(waitUntil([&] { return c.session() != firstSession && !c.loadingNextLeg(); }, std::chrono::seconds(60)));
        QCOMPARE(c.roundIndex(), 0);
        QCOMPARE(c.session()->carriedScore(), firstScore);
        QCOMPARE(scores(h, kVivevi), scoresBefore + 1);   // the finished leg is saved
        for (const RoundGameRound& round : c.loaded()->rounds.rounds)
            QVERIFY2(!first.contains(round.id), qPrintable(round.id));
    }

    // A failed capture pins its label: another label only shows the notice, the same one tries
    // again with the bonus first computed.
    void viveviFailedCaptureThenAnotherLabel()
    {
        GamePageHarness h;
        int calls = 0;
        ScopedGameScreenOverride stand(kVivevi, [&calls](const GameBuildArgs& args) -> QWidget* {
            return new ViveviGamePlayScreen(args, failingCapture(&calls));
        });
        auto* game = openGame<ViveviGamePlayScreen>(h, kVivevi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const QString first = game->round()->answer;
        tap(game->frame(), first);
        QVERIFY(settled(c));
        QCOMPARE(calls, 1);
        QCOMPARE(h.snackText(), RoundGameController::kSaveErrorText);
        QCOMPARE(c.pendingAnswer(), first);
        tap(game->frame(), wrongChoice(c));
        QCOMPARE(calls, 1);
        QVERIFY(c.wrongAnswers().isEmpty());
        QCOMPARE(c.session()->answeredCount(), 0);
        tap(game->frame(), first);
        QVERIFY(settled(c));
        QCOMPARE(calls, 2);
        QVERIFY(!c.roundResolved());
    }
};

ZYV_TEST_MAIN(TestViveviPlay)
#include "tst_vivevi_play.moc"
