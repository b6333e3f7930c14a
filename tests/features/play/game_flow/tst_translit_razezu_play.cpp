// TRANSLIT and RAZEZU played for real: the application's services, the built corpus, a signed-in
// learner, each leg to its outro or into the next study leg.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "games/razezu/razezu_game_play_screen.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "games/translit/translit_game_play_screen.h"
#include "features/play/models/game_session.h"
#include "support/game_page_harness.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Opens translit and razezu in the real page, answers them mostly through their own widgets and
// compares the screen, the session's counters and the database. Each test makes a harness, gets a
// loaded game from openGame and goes round by round, waiting for the round index before it touches
// the next round. The counting helpers read the shared user database and are called only once a
// harness exists. Tests that count rows take the number at the start and compare the difference.
int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
}

// The id goes into the SQL text as it is, so it must be a plain word without quotes.
int64_t scores(const QString& game)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

// Counts the attempts of all games together, so it says something only against a count taken
// earlier in the same test.
int64_t attempts()
{
    return count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"));
}

// Returns the game only once it has finished loading and has a round. The game is looked up again
// at each try, as it may not be there at first. If the page did not open, holds another kind of
// game or still has no round after 60 seconds, the result is null, so every caller checks it.
template <typename Screen>
Screen* openGame(GamePageHarness& app, const QString& id, GamePlayMode mode)
{
    GamePlayScreen* page = app.open(id, mode);
    Screen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading() && game->round();
    }, std::chrono::seconds(60));
    return game && game->round() ? game : nullptr;
}

bool atOutro(GamePageHarness& app)
{
    return waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(10));
}

// Takes the first fitting choice in the round's own order: with choices A, B, C, D, answer B and A
// already taken, it gives C. The result is empty when no wrong choice is left.
QString wrongChoiceOf(const TranslitRound& round, const QStringList& taken = {})
{
    for (const auto& choice : round.choices)
        if (choice != round.answer && !taken.contains(choice))
            return choice;
    return {};
}

// Returns once the answer is no longer being saved, so the caller can look at the round or pick
// again straight away. A failed check in here marks the test as failed but leaves only this
// helper.
void pick(TranslitGamePlayScreen* game, const QString& choice)
{
    AnswerChoiceButton* button = game->frame()->choiceButton(choice);
    QVERIFY2(button, qPrintable(choice));
    button->click();
    QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
}

} // namespace

class TestTranslitRazezuPlay : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots, and a skip here skips them all, so the single tests need not
    // look for the corpus again.
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A play leg with one miss: the miss turns into its sound and is the round's only evidence
    // (incorrect); the right pick still scores. One outro, one game score, one attempt per round.
    void translitPlayLeg()
    {
        GamePageHarness app;
        const int64_t scoresBefore = scores("translit");
        const int64_t attemptsBefore = attempts();
        auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        QVERIFY(rounds >= 1 && rounds <= 10);
        QVERIFY(game->hintVisible());
        QVERIFY(game->cuePanel()->hint()->isShown());
        QVERIFY(game->cuePanel()->instruction()->isShown());
        // The word asked for is a gap at first; the full phrase appears once the round is settled,
        // which is checked further down.
        QVERIFY(game->phrase()->text().contains(QStringLiteral("____")));
        QVERIFY(game->cuePanel()->hint()->label()->text().startsWith(QStringLiteral("Hint: ")));

        // A copy, because the game moves on to other rounds while the checks below still need this
        // one.
        const TranslitRound first = *game->round();
        const QString wrong = wrongChoiceOf(first);
        pick(game, wrong);
        QVERIFY(waitUntil([&] { return attempts() == attemptsBefore + 1; }));
        const AnswerChoice& shown = game->frame()->choiceButton(wrong)->choice();
        // The label changes, but the button is still sized by the word it had, so the new text
        // does not change the size it asks for. It also loses its press handler, and the same miss
        // can't be made twice.
        QCOMPARE(shown.label, first.cueFor(wrong));
        QCOMPARE(shown.sizingLabel, wrong);
        QVERIFY(!shown.onPressed);
        QVERIFY(!game->instructionHidden());
        // Reads the newest attempt, with rowid deciding between two of the same time. json_extract
        // gives 0 for a JSON false, which is what the miss must have stored.
        QCOMPARE(count("SELECT json_extract(payload, '$.outcome.firstAttemptCorrect') FROM scoring_attempts "
                       "ORDER BY created_at DESC, rowid DESC LIMIT 1"),
                 int64_t(0));

        pick(game, first.answer);
        QVERIFY(c.roundResolved());
        QVERIFY(game->instructionHidden());
        QCOMPARE(game->phrase()->text(), first.phrase);
        QCOMPARE(attempts(), attemptsBefore + 1);   // the right pick after a miss sends nothing
        // The session counts answers, not rounds: the miss and the right pick make 2, of which 1
        // is correct, while the database still has one attempt for this round.
        QCOMPARE(c.session()->answeredCount(), int64_t(2));
        QCOMPARE(c.session()->correctCount(), int64_t(1));

        for (int i = 1; i < rounds; ++i) {
            // The game moves on by itself some time after a round is settled. Picking before the
            // index has changed would still meet the old round.
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            pick(game, game->round()->answer);
        }
        QVERIFY(atOutro(app));
        // Seeing the outro on top does not prove that the score is stored yet, so this waits as
        // well.
        QVERIFY(waitUntil([&] { return scores("translit") == scoresBefore + 1; }, std::chrono::seconds(10)));
        // With 10 rounds the learner gave 11 answers, but only 10 attempts may be stored.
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
        // One round is lost to misses and at least one more is needed for the right pick that
        // hides the instruction.
        QVERIFY(rounds >= 2);

        const TranslitRound first = *game->round();
        QStringList misses;
        for (int i = 0; i < 3; ++i) {
            // The earlier misses are passed along to get a different wrong choice each time, since
            // a missed button can't be pressed again.
            misses << wrongChoiceOf(first, misses);
            pick(game, misses.back());
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.session()->answeredCount(), int64_t(3));
        // The round's own word counts as the resolved answer although it was never picked.
        QCOMPARE(*c.resolvedAnswer(), first.answer);
        QCOMPARE(game->phrase()->text(), first.phrase);
        // A gloss that is missing or holds nothing but blanks must not open an empty panel.
        QCOMPARE(game->cuePanel()->gloss()->isShown(), first.gloss && !first.gloss->trimmed().isEmpty());
        QVERIFY(game->cuePanel()->instruction()->isShown());   // no right pick yet
        // The revealed word can't be picked late to win back the lost round.
        QVERIFY(!game->frame()->choiceButton(first.answer)->choice().onPressed);
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(5)));

        for (int i = 1; i < rounds; ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            pick(game, game->round()->answer);
            QVERIFY(game->instructionHidden());
        }
        // Used only to compare addresses. The old session lives until the new one exists, so the
        // two can't share an address, and a different pointer surely means a new leg.
        const GameSession* firstLeg = c.session();   // alive until the next leg's session is made
        // A new session alone is not enough: the leg must also have finished loading and have a
        // round before the page can be checked.
        QVERIFY(waitUntil([&] { return c.session() != firstLeg && !c.loadingNextLeg() && game->round(); },
                          std::chrono::seconds(30)));
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(game->instructionHidden());
        QVERIFY(!game->cuePanel()->instruction()->isShown());
        // The new leg starts with its hint open and its gloss closed, whatever the last round of
        // the leg before had shown. Only the instruction stays away.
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
        // The round's id is also the key under which the session keeps the timing of this prompt.
        // It is copied because the page is left before the test ends.
        const QString presentation = game->round()->id;
        QVERIFY(!c.session()->scoring().timingForPresentation(presentation).assisted());
        auto* link = qobject_cast<QPushButton*>(game->referenceLink());
        QVERIFY(link);
        QCOMPARE(link->text(), game->round()->reference->trimmed());
        // Noted before the click and compared at the end: if the game's own route had the same
        // name, waiting for the reader would prove nothing.
        const QString gameRoute = app.navigator().top()->name();
        link->click();
        // Checked without any wait, so the mark has to be set by the click itself and not when the
        // reader opens.
        QVERIFY(c.session()->scoring().timingForPresentation(presentation).assisted());
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("/read"); }));
        QVERIFY(gameRoute != QStringLiteral("/read"));
    }

    // One answer settles a round, the values show, a tap on the page moves on; a wrong answer
    // costs the penalty. No evidence at all; one outro and one game score.
    void razezuPlayLeg()
    {
        GamePageHarness app;
        const int64_t scoresBefore = scores("razezu");
        const int64_t attemptsBefore = attempts();
        auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // This game keeps no timing of its prompts, in line with the number of attempts, which
        // must be the same at the end as at the start.
        QCOMPARE(c.promptTiming(), nullptr);
        const int rounds = c.roundCount();
        QVERIFY(rounds >= 1 && rounds <= 10);
        QCOMPARE(c.session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
        QCOMPARE(game->equalButton()->text(), QStringLiteral("=  Equal"));
        for (int i = 0; i < rounds; ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            const RazezuRound round = *game->round();
            QVERIFY(game->leftCard()->isEnabled() && game->equalButton()->isEnabled());
            QVERIFY(!game->reveal()->isVisible());
            // The first round is answered wrongly on purpose.
            RazezuComparison answer = round.comparison;
            // The wrong answer is always a card and never Equal: less becomes greater, while
            // greater and equal both become less.
            if (i == 0)
                answer = round.comparison == RazezuComparison::less ? RazezuComparison::greater : RazezuComparison::less;
            // The comparison reads from left to right, so greater means that the left card is the
            // larger one and is the one to tap.
            if (answer == RazezuComparison::greater)
                QTest::mouseClick(game->leftCard(), Qt::LeftButton);
            else if (answer == RazezuComparison::less)
                QTest::mouseClick(game->rightCard(), Qt::LeftButton);
            else
                game->equalButton()->click();
            QVERIFY(c.roundResolved());
            QCOMPARE(c.roundIndex(), i);   // the card's own click does not move on
            QVERIFY(!game->leftCard()->isEnabled() && !game->equalButton()->isEnabled());
            QVERIFY(game->reveal()->isVisible());
            QCOMPARE(game->reveal()->values()->text(), round.valueLine());
            // The highlight marks the true solution, not the tapped card. After the wrong first
            // answer it is on the other card, or on none if both sides are equal.
            QCOMPARE(game->leftCard()->isHighlighted(), round.comparison == RazezuComparison::greater);
            QCOMPARE(game->rightCard()->isHighlighted(), round.comparison == RazezuComparison::less);
            QCOMPARE(c.session()->answeredCount(), int64_t(i + 1));   // one answer per round
            // The first answer was wrong, so the correct ones stay one behind: in the fourth
            // round, where i is 3, there are 4 answers and 3 correct.
            QCOMPARE(c.session()->correctCount(), int64_t(i));
            // The penalty does not push the score below zero when there is nothing yet to take it
            // from.
            if (i == 0)
                QCOMPARE(c.session()->score(), int64_t(0));
            // A tap on the settled page, on a card as well as on empty space.
            QTest::mouseClick(i % 2 ? static_cast<QWidget*>(game->leftCard()) : game->tapToContinue(), Qt::LeftButton);
        }
        QVERIFY(atOutro(app));
        QVERIFY(waitUntil([&] { return scores("razezu") == scoresBefore + 1; }, std::chrono::seconds(10)));
        QCOMPARE(attempts(), attemptsBefore);
    }

    // From level 4 on, words of the scope stand beside the numerals, each with its verse link.
    void razezuScopedWords()
    {
        GamePageHarness app;
        // The scope has to be changed before the game is opened, because the leg is built from the
        // scope in force at that time.
        StudyScope hard = app.scopes().scope();
        hard.difficulty = StudyDifficulty::expert;
        runTask(app.scopes().update(hard));
        auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // Expert difficulty reaches the session as level 5, which is inside the range where words
        // appear.
        QCOMPARE(c.session()->difficulty(), 5);
        for (int i = 0; i < c.roundCount(); ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            const RazezuRound round = *game->round();
            for (const auto* side : {&round.left, &round.right}) {
                // A side without a source word is a plain numeral and has no spelling or verse to
                // check.
                if (!side->sourceWord)
                    continue;
                // The value is worked out again from the text on the card, so what the learner
                // reads and what is compared can't drift apart.
                QCOMPARE(side->value, HebrewGematria::valueOf(side->text));
                QVERIFY(side->reference && !side->reference->isEmpty());
            }
            game->answer(round.comparison);
            // One side with a verse is enough to show the row of links; with two plain numerals it
            // stays hidden.
            QCOMPARE(game->reveal()->references()->isVisible(),
                     bool(round.left.reference) || bool(round.right.reference));
            QTest::mouseClick(game->tapToContinue(), Qt::LeftButton);
        }
    }

    void pictures()
    {
        // Draws pictures for the eye and checks little else, so it runs only on request.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            // Each block has its own harness, which the closing brace ends before the next is
            // made, so a scope changed for one picture is set on that block's harness alone.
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
            // The single code and the list are set together so that they name the same language.
            hebrew.languageCode = QStringLiteral("H");
            hebrew.languageCodes = {QStringLiteral("H")};
            runTask(app.scopes().update(hebrew));
            auto* game = openGame<TranslitGamePlayScreen>(app, QStringLiteral("translit"), GamePlayMode::study);
            QVERIFY(game);
            QCOMPARE(game->round()->language, BiblicalLanguage::hebrew);
            pick(game, wrongChoiceOf(*game->round()));
            saveThemeShots(app, QStringLiteral("translit-hebrew"), [] {});
        }
        {
            GamePageHarness app;
            auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::study);
            QVERIFY(game);
            saveThemeShots(app, QStringLiteral("razezu-round"), [] {});
            // Answered correctly through the screen itself, since the picture needs the revealed
            // values and not the tap that leads to them.
            game->answer(game->round()->comparison);
            saveThemeShots(app, QStringLiteral("razezu-revealed"), [] {});
        }
        {
            // A word of the scope against a numeral, with its verse link.
            GamePageHarness app;
            StudyScope hard = app.scopes().scope();
            hard.difficulty = StudyDifficulty::expert;
            runTask(app.scopes().update(hard));
            auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::study);
            QVERIFY(game);
            RoundGameController& c = game->controller();
            // Not every round need have a word with a verse. Rounds are answered and passed until
            // the first that has one, which is pictured while its values are still shown. If none
            // has, the loop ends without a picture.
            for (int i = 0; i < c.roundCount(); ++i) {
                QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
                game->answer(game->round()->comparison);
                if (game->round()->left.reference || game->round()->right.reference) {
                    saveThemeShots(app, QStringLiteral("razezu-scoped"), [] {});
                    break;
                }
                QTest::mouseClick(game->tapToContinue(), Qt::LeftButton);
            }
        }
    }
};

ZYV_TEST_MAIN(TestTranslitRazezuPlay)
#include "tst_translit_razezu_play.moc"
