// TRANSLIT played for real: the application's services, the built corpus, a signed-in learner, a
// leg to its outro or into the next study leg.
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/translit/translit_game_play_screen.h"
#include "support/translit_razezu_play_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Returns the first wrong choice not yet taken, or an empty string when none is left. A round with
// four choices has three, so three misses in a row use them all up.
QString wrongChoiceOf(const TranslitRound& round, const QStringList& taken = {})
{
    for (const auto& choice : round.choices)
        if (choice != round.answer && !taken.contains(choice))
            return choice;
    return {};
}

// Saving an answer is asynchronous, so the helper returns only once it is done and the checks
// after it see the outcome. A failed QVERIFY in here leaves just this helper, not the calling
// test.
void pick(TranslitGamePlayScreen* game, const QString& choice)
{
    AnswerChoiceButton* button = game->frame()->choiceButton(choice);
    QVERIFY2(button, qPrintable(choice));
    button->click();
    QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
}

} // namespace

class TestTranslitPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all cases of the class, so no case has to look for the
        // corpus itself.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A play leg with one miss: the miss turns into its sound and is the round's only evidence
    // (incorrect); the right pick still scores. One outro, one game score, one attempt per round.
    void translitPlayLeg()
    {
        GamePageHarness app;
        // Scores and attempts are counted before the page opens, and the later checks look at the
        // increase only.
        const int64_t scoresBefore = scores("translit");
        const int64_t attemptsBefore = attempts();
        auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        // The scope may give fewer than ten rounds, so the loop and the totals below use the
        // actual number.
        QVERIFY(rounds >= 1 && rounds <= 10);
        QVERIFY(game->hintVisible());
        QVERIFY(game->cuePanel()->hint()->isShown());
        QVERIFY(game->cuePanel()->instruction()->isShown());
        QVERIFY(game->phrase()->text().contains(QStringLiteral("____")));
        QVERIFY(game->cuePanel()->hint()->label()->text().startsWith(QStringLiteral("Hint: ")));

        // The round is copied, because the screen moves to other rounds while the first one's
        // texts are still needed for comparison.
        const TranslitRound first = *game->round();
        const QString wrong = wrongChoiceOf(first);
        pick(game, wrong);
        QVERIFY(waitUntil([&] { return attempts() == attemptsBefore + 1; }));
        // The missed button swaps its label for the sound but keeps the picked form as
        // sizingLabel, and its empty handler means that it cannot be picked again.
        const AnswerChoice& shown = game->frame()->choiceButton(wrong)->choice();
        QCOMPARE(shown.label, first.cueFor(wrong));
        QCOMPARE(shown.sizingLabel, wrong);
        QVERIFY(!shown.onPressed);
        QVERIFY(!game->instructionHidden());
        // SQLite extracts a JSON false as 0. The rowid settles the order when two attempts carry
        // the same creation time.
        QCOMPARE(count("SELECT json_extract(payload, '$.outcome.firstAttemptCorrect') FROM scoring_attempts "
                       "ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                 int64_t(0));

        pick(game, first.answer);
        QVERIFY(c.roundResolved());
        QVERIFY(game->instructionHidden());
        QCOMPARE(game->phrase()->text(), first.phrase);
        QCOMPARE(attempts(), attemptsBefore + 1);   // the right pick after a miss sends nothing
        // The session counts picks and not rounds: one miss and one right pick make two answers,
        // one of them correct.
        QCOMPARE(c.session()->answeredCount(), int64_t(2));
        QCOMPARE(c.session()->correctCount(), int64_t(1));

        for (int i = 1; i < rounds; ++i) {
            // The game moves on by itself after a resolved round. Picking before the index has
            // changed would still act on the old round's buttons.
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            pick(game, game->round()->answer);
        }
        QVERIFY(atOutro(app));
        QVERIFY(waitUntil([&] { return scores("translit") == scoresBefore + 1; }, std::chrono::seconds(10)));
        // One attempt per round in total: a leg of ten rounds takes eleven picks here but adds ten
        // attempts. This also catches a late extra row from the first round.
        QCOMPARE(attempts(), attemptsBefore + rounds);
    }

    // Three misses reveal the word and move on; the first right pick hides the instruction for
    // good, also in the next study leg.
    void translitStudyLegs()
    {
        GamePageHarness app;
        auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        // The second round is needed to see the game move on and to make the first right pick.
        QVERIFY(rounds >= 2);

        const TranslitRound first = *game->round();
        QStringList misses;
        for (int i = 0; i < 3; ++i) {
            // Earlier misses are passed along because a missed button no longer reacts; picking it
            // again would not count as another miss.
            misses << wrongChoiceOf(first, misses);
            pick(game, misses.back());
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.session()->answeredCount(), int64_t(3));
        // The third miss resolves the round with the right answer although the learner never
        // picked it, and the phrase is filled in as after a right pick.
        QCOMPARE(*c.resolvedAnswer(), first.answer);
        QCOMPARE(game->phrase()->text(), first.phrase);
        // The gloss appears after the reveal only if the word has one that is not blank.
        QCOMPARE(game->cuePanel()->gloss()->isShown(), first.gloss && !first.gloss->trimmed().isEmpty());
        QVERIFY(game->cuePanel()->instruction()->isShown());   // no right pick yet
        QVERIFY(!game->frame()->choiceButton(first.answer)->choice().onPressed);
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(5)));

        for (int i = 1; i < rounds; ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            pick(game, game->round()->answer);
            QVERIFY(game->instructionHidden());
        }
        // The old session serves only as an address to compare with and must not be read once the
        // next leg has begun.
        const GameSession* firstLeg = c.session();   // alive until the next leg's session is made
        // A new session alone is not enough: the leg must also have finished loading and have a
        // round on screen, or the checks below would look at a half-made state.
        QVERIFY(waitUntil([&] { return c.session() != firstLeg && !c.loadingNextLeg() && game->round(); },
                          std::chrono::seconds(30)));
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(game->instructionHidden());
        // The hidden instruction belongs to the screen and outlasts the leg, whereas the hint is
        // back and the gloss is covered again for the new round.
        QVERIFY(!game->cuePanel()->instruction()->isShown());
        QVERIFY(game->cuePanel()->hint()->isShown());
        QVERIFY(!game->cuePanel()->gloss()->isShown());
    }

    // Reading the verse from its reference marks the prompt as assisted.
    void translitReferenceAssists()
    {
        GamePageHarness app;
        auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // Timing is looked up by the round's id. The check before the click shows that the prompt
        // starts out unassisted, so the mark must come from the link.
        const QString presentation = game->round()->id;
        QVERIFY(!c.session()->scoring().timingForPresentation(presentation).assisted());
        auto* link = qobject_cast<QPushButton*>(game->referenceLink());
        QVERIFY(link);
        QCOMPARE(link->text(), game->round()->reference->trimmed());
        // The route name is read before the click, since the top route is a different one
        // afterwards.
        const QString gameRoute = app.navigator().top()->name();
        link->click();
        // The mark is already there when the click returns; only the change of route has to be
        // waited for.
        QVERIFY(c.session()->scoring().timingForPresentation(presentation).assisted());
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("/read"); }));
        // Had the game's own route been called /read, the wait above would have proved nothing.
        QVERIFY(gameRoute != QStringLiteral("/read"));
    }

    void pictures()
    {
        // Each block below has its own harness, and the first is torn down before the second opens
        // with another scope.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            GamePageHarness app;
            auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::play);
            QVERIFY(game);
            const TranslitRound round = *game->round();
            pick(game, wrongChoiceOf(round));
            saveThemeShots(app, QStringLiteral("translit-round"), [] {});
            pick(game, round.answer);
            saveThemeShots(app, QStringLiteral("translit-settled"), [] {});
        }
        {
            // Right to left: a Hebrew phrase, and its sound on a missed choice.
            GamePageHarness app;
            StudyScope hebrew = app.scopes().scope();
            hebrew.languageCode = QStringLiteral("H");
            hebrew.languageCodes = {QStringLiteral("H")};
            // The narrowed scope must be stored before the game opens and picks its rounds; the
            // language check below confirms that it took effect.
            runTask(app.scopes().update(hebrew));
            auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::study);
            QVERIFY(game);
            QCOMPARE(game->round()->language, BiblicalLanguage::hebrew);
            pick(game, wrongChoiceOf(*game->round()));
            saveThemeShots(app, QStringLiteral("translit-hebrew"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestTranslitPlay)
#include "tst_translit_play.moc"
