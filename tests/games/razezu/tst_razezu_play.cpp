// RAZEZU played for real: the application's services, the built corpus, a signed-in learner, a
// play leg to its outro and the words of the scope beside the numerals.
#include "features/play/models/game_session.h"
#include "games/razezu/razezu_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "support/translit_razezu_play_fixture.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

class TestRazezuPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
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
            if (i == 0)
                answer = round.comparison == RazezuComparison::less ? RazezuComparison::greater : RazezuComparison::less;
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
            QCOMPARE(game->leftCard()->isHighlighted(), round.comparison == RazezuComparison::greater);
            QCOMPARE(game->rightCard()->isHighlighted(), round.comparison == RazezuComparison::less);
            // The learner's own card says right or wrong; the one not picked says nothing.
            const auto verdictOf = [&](RazezuComparison side) -> std::optional<bool> {
                return answer == side ? std::optional<bool>(answer == round.comparison) : std::nullopt;
            };
            QCOMPARE(game->leftCard()->verdict(), verdictOf(RazezuComparison::greater));
            QCOMPARE(game->rightCard()->verdict(), verdictOf(RazezuComparison::less));
            QCOMPARE(game->reveal()->verdict()->text(),
                     answer == round.comparison ? QStringLiteral("Right: ") + label(round.comparison)
                                                : QStringLiteral("Your answer: ") + label(answer)
                                                      + QStringLiteral(". The answer: ") + label(round.comparison));
            // Each side's rule, as the reveal states it.
            QVERIFY(game->reveal()->rules()->text().contains(razezuValueRule(round.left)));
            QVERIFY(game->reveal()->rules()->text().contains(razezuValueRule(round.right)));
            QCOMPARE(c.session()->answeredCount(), int64_t(i + 1));   // one answer per round
            QCOMPARE(c.session()->correctCount(), int64_t(i));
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
        StudyScope hard = app.scopes().scope();
        hard.difficulty = StudyDifficulty::expert;
        runTask(app.scopes().update(hard));
        auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QCOMPARE(c.session()->difficulty(), 5);
        for (int i = 0; i < c.roundCount(); ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i; }, std::chrono::seconds(5)));
            const RazezuRound round = *game->round();
            for (const auto* side : {&round.left, &round.right}) {
                if (!side->sourceWord)
                    continue;
                QCOMPARE(side->value, HebrewGematria::valueOf(side->text));
                QVERIFY(side->reference && !side->reference->isEmpty());
            }
            game->answer(round.comparison);
            QCOMPARE(game->reveal()->references()->isVisible(),
                     bool(round.left.reference) || bool(round.right.reference));
            QTest::mouseClick(game->tapToContinue(), Qt::LeftButton);
        }
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            GamePageHarness app;
            auto* game = openGame<RazezuGamePlayScreen>(app, QStringLiteral("razezu"), GamePlayMode::study);
            QVERIFY(game);
            saveThemeShots(app, QStringLiteral("razezu-round"), [] {});
            game->answer(game->round()->comparison);
            saveThemeShots(app, QStringLiteral("razezu-revealed"), [] {});
            QTest::mouseClick(game->tapToContinue(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return game->controller().roundIndex() == 1; }, std::chrono::seconds(5)));
            // A wrong pick on a card: marked wrong, the right side highlighted.
            const RazezuRound round = *game->round();
            game->answer(round.comparison == RazezuComparison::greater ? RazezuComparison::less : RazezuComparison::greater);
            saveThemeShots(app, QStringLiteral("razezu-wrong"), [] {});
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

ZYV_TEST_MAIN(TestRazezuPlay)
#include "tst_razezu_play.moc"
