// ZOZIDIVADI on the real corpus in the application's own services: a Hebrew play leg to the outro
// with its saved result and evidence, a study leg into the next, a deck study's progress, and the
// screen's answer when the evidence cannot be stored.
#include "core/user_data/vocab_deck_repository.h"
#include "games/zozidivadi/zozidivadi_game.h"
#include "games/zozidivadi/zozidivadi_game_play_screen.h"
#include "support/vivevi_zozidivadi_play_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

const QString kZozidivadi = QStringLiteral("zozidivadi");

} // namespace

class TestZozidivadiPlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // Twelve Hebrew rounds, the first answered wrong first: it stays open, is assessed once, and
    // every right answer moves on by itself.
    void zozidivadiPlayLeg()
    {
        GamePageHarness h;
        StudyScopeChanges hebrew;
        hebrew.clearLanguage = true;
        StudyScope scope = h.scopes().scope().copyWith(hebrew);
        scope.languageCode = QStringLiteral("H");
        runTask(h.scopes().update(scope));
        const int64_t scoresBefore = scores(h, kZozidivadi);
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        RoundGameFrame* frame = game->frame();
        // At most twelve: a new learner reads at level 1, and few words of a pool are that short.
        const int rounds = c.roundCount();
        QVERIFY(rounds >= 2 && rounds <= 12);
        const ZozidivadiRound* round = game->round();
        QCOMPARE(round->choices.size(), 2);
        QCOMPARE(round->language, BiblicalLanguage::hebrew);
        QCOMPARE(game->findChild<QLabel*>(QStringLiteral("zozidivadiWord"))->text(), round->prompt.trimmed());
        auto* instruction = game->findChild<QLabel*>(QStringLiteral("zozidivadiInstruction"));
        QVERIFY(instruction->isVisible());
        saveThemeShots(h, QStringLiteral("zozidivadi-round"), [] {});

        tap(frame, wrongChoice(c));
        QVERIFY(settled(c));
        QVERIFY(!c.roundResolved());   // wrong answers never reveal
        QCOMPARE(game->recordedQuestionIds(), QSet<QString>{round->id});
        tap(frame, round->answer);
        QVERIFY(c.roundResolved());
        QVERIFY(!instruction->isVisible());
        QCOMPARE(game->recordedQuestionIds(), QSet<QString>{round->id});
        saveThemeShots(h, QStringLiteral("zozidivadi-settled"), [] {});
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(5)));
        QVERIFY(game->recordedQuestionIds().isEmpty());

        for (int i = 1; i < rounds; ++i) {
            tap(frame, game->round()->answer);
            QVERIFY(settled(c));
            QVERIFY(c.roundResolved());
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(reachedOutro(h));
        QVERIFY(waitUntil([&] { return scores(h, kZozidivadi) == scoresBefore + 1; }, std::chrono::seconds(20)));
        QCOMPARE(attempts(h, QStringLiteral("zozidivadi.decoding-recognition")), rounds);
    }

    void zozidivadiStudyLegs()
    {
        GamePageHarness h;
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const GameSession* firstSession = c.session();
        QSet<QString> first;
        const int rounds = c.roundCount();
        for (int i = 0; i < rounds; ++i) {
            first.insert(c.round()->id);
            tap(game->frame(), game->round()->answer);
            QVERIFY(settled(c));
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(waitUntil([&] { return c.session() != firstSession && !c.loadingNextLeg(); }, std::chrono::seconds(60)));
        QVERIFY(c.session()->carriedScore() > 0);
        for (const RoundGameRound& round : c.loaded()->rounds.rounds)
            QVERIFY2(!first.contains(round.id), qPrintable(round.id));
    }

    // In a deck study each round is assessed once, by its first answer: a miss and then the right
    // transliteration count as a miss for that card.
    void zozidivadiDeckAssessesTheFirstAnswer()
    {
        GamePageHarness h;
        const VocabDeck deck = h.studyDeck(QStringLiteral("Genesis 1"), QStringList{"H3117", "H776", "H8064", "H216"});

        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        QVERIFY(rounds >= 2);
        const QString missed = game->round()->strongKey();
        QSet<QString> keys;
        for (int i = 0; i < rounds; ++i) {
            keys.insert(game->round()->strongKey());
            if (i == 0)
                tap(game->frame(), wrongChoice(c));
            tap(game->frame(), game->round()->answer);
            QVERIFY(c.roundResolved());
            if (i + 1 < rounds)
                QVERIFY(waitUntil([&] { return c.roundIndex() == i + 1; }, std::chrono::seconds(5)));
        }
        QVERIFY(reachedOutro(h));
        const QString progress = QStringLiteral(
            "SELECT %1 FROM vocab_deck_item_progress WHERE deck_id = '%2' AND skill = 'reading'");
        QVERIFY(waitUntil([&] { return count(h, progress.arg("COUNT(*)", deck.deckId)) == keys.size(); },
                          std::chrono::seconds(20)));
        const QString card = progress.arg("%1", deck.deckId) + QStringLiteral(" AND strongs_key = '%1'").arg(missed);
        QCOMPARE(count(h, card.arg("miss_count")), 1);
        QCOMPARE(count(h, card.arg("correct_count")), 0);
        QCOMPARE(count(h, progress.arg("SUM(correct_count)", deck.deckId)), keys.size() - 1);
    }

    // A failed capture leaves the round open and pins nothing: either choice tries again.
    void zozidivadiFailedCaptureLeavesTheRoundOpen()
    {
        GamePageHarness h;
        int calls = 0;
        ScopedGameScreenOverride stand(kZozidivadi, [&calls](const GameBuildArgs& args) -> QWidget* {
            return new ZozidivadiGamePlayScreen(args, failingCapture(&calls));
        });
        auto* game = openGame<ZozidivadiGamePlayScreen>(h, kZozidivadi, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        tap(game->frame(), game->round()->answer);
        QVERIFY(settled(c));
        QCOMPARE(h.snackText(), RoundGameController::kSaveErrorText);
        QVERIFY(!c.roundResolved());
        QVERIFY(!c.pendingAnswer());
        QVERIFY(game->recordedQuestionIds().isEmpty());
        tap(game->frame(), wrongChoice(c));
        QVERIFY(settled(c));
        QCOMPARE(calls, 2);
        QVERIFY(c.wrongAnswers().isEmpty());
        QCOMPARE(c.session()->answeredCount(), 0);

        // Following the verse link under the word marks the prompt assisted.
        auto* link = game->findChild<QWidget*>(QStringLiteral("zozidivadiPrompt"))->findChild<QAbstractButton*>();
        QVERIFY(link);
        QVERIFY(!c.promptTiming()->assisted());
        link->click();
        QVERIFY(c.promptTiming()->assisted());
    }
};

ZYV_TEST_MAIN(TestZozidivadiPlay)
#include "tst_zozidivadi_play.moc"
