// The root game on the real corpus in the application's own services: its policy, a play leg to
// its outro with one miss, the saved result and the first-try evidence; the reveal, the lexicon
// chip and a study leg into the next.
#include "core/links/app_link_resolver.h"
#include "games/veraved/veraved_game.h"
#include "games/veraved/veraved_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "support/root_pattern_play_fixture.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// What the root game's policy gives and takes.
const PolicyPoints kPoints{.base = 75, .penalty = 24, .speedK = 30, .stepMs = 240};

} // namespace

class TestVeravedPlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void policies() { checkPolicy(QStringLiteral("veraved"), VeravedGamePlayScreen::policy(), kPoints); }

    // After a failed save the root game keeps nothing and takes any answer, timed afresh.
    void failedSaveThenAnotherTap()
    {
        checkFailedSaveThenAnotherTap(QStringLiteral("veraved"), VeravedGamePlayScreen::policy(), kPoints,
                                      /*pinned=*/false);
    }

    // Ten rounds, a miss on the first; "Saving answer..." while a first tap's evidence is stored;
    // the key chip and Continue once settled; one outro, one saved result, ten first-try captures.
    void veravedPlayLegWithOneMiss()
    {
        GamePageHarness app;
        const int64_t scoresBefore = scores("veraved");
        const int64_t attemptsBefore = attempts("veraved.root-recognition");
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(!c.loadError(), qPrintable(c.loadError().value_or(QString())));
        QCOMPARE(c.roundCount(), 10);
        QCOMPARE(c.session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
        for (int i = 0; i < 10; ++i) {
            const VeravedRound* round = game->round();
            QVERIFY(round);
            QVERIFY(round->forms.size() >= 2 && round->forms.size() <= 3);
            QCOMPARE(game->formsPanel()->formTexts().size(), qsizetype(round->forms.size()));
            QCOMPARE(game->glossLabel()->isVisibleTo(game), round->gloss && !round->gloss->trimmed().isEmpty());
            QVERIFY(!game->continueButton()->isVisibleTo(game));
            if (i == 0) {
                QVERIFY(tap(game->frame(), wrongChoice(round->choices, round->root)));
                if (c.savingAnswer()) {
                    QVERIFY(game->savingLabel()->isVisibleTo(game));
                    QVERIFY(!game->frame()->choiceButton(round->root)->isEnabled());
                }
                QVERIFY(waitUntil([&] { return !c.savingAnswer(); }));
                QVERIFY(!game->savingLabel()->isVisibleTo(game));
                QCOMPARE(c.wrongAnswers().size(), 1);
                QVERIFY(!c.roundResolved());
            }
            QVERIFY(tap(game->frame(), round->root));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QCOMPARE(c.resolvedAnswer(), round->root);
            QVERIFY(game->lexiconChip()->isVisibleTo(game));
            QCOMPARE(game->lexiconChip()->text(), round->strongKey);
            QVERIFY(game->continueButton()->isVisibleTo(game));
            QTest::mouseClick(game->continueButton(), Qt::LeftButton);
            if (i < 9)
                QCOMPARE(c.roundIndex(), i + 1);
        }
        QVERIFY(waitUntil([&] { return onOutro(app); }, std::chrono::seconds(10)));
        QVERIFY(waitUntil([&] { return scores("veraved") == scoresBefore + 1; }, std::chrono::seconds(10)));
        QCOMPARE(attempts("veraved.root-recognition"), attemptsBefore + 10);
    }

    // Four roots: the third wrong tap reveals the root without points; the chip opens the family's
    // lexicon entry. The forms are Hebrew whatever languages the scope names.
    void veravedRevealAndLexicon()
    {
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play, [](StudyScope& s) {
            s.languageCode = QStringLiteral("G");
            s.languageCodes = {QStringLiteral("G")};
        });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(game->round(), qPrintable(c.loadError().value_or(QString())));
        const VeravedRound round = *game->round();
        QCOMPARE(round.forms.front().sourceWord->corpusId, 1);
        QCOMPARE(round.choices.size(), 4);
        for (int miss = 0; miss < 3; ++miss) {
            QVERIFY(!c.roundResolved());
            QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.root, miss)));
            QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == miss + 1; }));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), round.root);
        QCOMPARE(c.session()->correctCount(), 0);
        QVERIFY(game->frame()->choiceButton(round.root)->choice().isCorrect());
        QTest::mouseClick(game->lexiconChip(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == routes::lexicon; }));
        QCOMPARE(app.navigator().top()->arguments().toString(), round.strongKey);
    }

    // A study leg goes on into the next with the score carried.
    void veravedStudyLegIntoTheNext()
    {
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const int rounds = c.roundCount();
        for (int i = 0; i < rounds; ++i) {
            QVERIFY(tap(game->frame(), game->round()->root));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QTest::mouseClick(game->continueButton(), Qt::LeftButton);
        }
        const int64_t earned = c.session()->displayScore();
        QVERIFY(earned > 0);
        QVERIFY(waitUntil([&] { return c.session()->carriedScore() == earned && !c.loadingNextLeg(); },
                          std::chrono::seconds(60)));
        QCOMPARE(c.session()->displayScore(), earned);
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(!c.roundResolved());
        QVERIFY(!onOutro(app));
    }

    // Pictures of a round and of a settled round, light and dark.
    void veravedInPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play);
        QVERIFY(game);
        saveThemeShots(app, QStringLiteral("veraved-round"), [] {});
        {
            // The small window: every choice in sight.
            const QSize normal = app.window.size();
            app.window.resize(900, 600);
            QTest::qWait(200);
            saveThemeShots(app, QStringLiteral("veraved-round-900"), [] {});
            app.window.resize(normal);
            QTest::qWait(200);
        }
        const VeravedRound round = *game->round();
        QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.root)));
        QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
        QVERIFY(tap(game->frame(), round.root));
        QVERIFY(waitUntil([&] { return game->controller().roundResolved(); }));
        QTest::qWait(400);
        saveThemeShots(app, QStringLiteral("veraved-settled"), [] {});
    }
};

ZYV_TEST_MAIN(TestVeravedPlay)
#include "tst_veraved_play.moc"
