// The pattern game on the real corpus in the application's own services: its policy, a play leg to
// its outro with one miss, the saved result and the first-try evidence; lexical forms and the timed
// reveal, the help marks and the start error of a scope without patterns.
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/game_flow/game_start_error.h"
#include "games/vedorar/vedorar_game.h"
#include "games/vedorar/vedorar_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "support/corpus_proper_names.h"
#include "support/root_pattern_play_fixture.h"

#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace zyv;
using namespace zyv::test;

namespace {

// Patterns read alike when they differ only in dagesh or in a sheva closing a word.
QString readsAs(const QString& answer)
{
    QString out;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const char16_t c = answer[i].unicode();
        const bool closing = i + 1 == answer.size() || answer[i + 1].isSpace();
        if (c == 0x05BC || (c == 0x05B0 && closing))
            continue;
        out.append(answer[i]);
    }
    return out;
}

// What the pattern game's policy gives and takes.
const PolicyPoints kPoints{.base = 70, .penalty = 20, .speedK = 28, .stepMs = 260};

} // namespace

class TestVedorarPlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void policies() { checkPolicy(QStringLiteral("vedorar"), VedorarGamePlayScreen::policy(), kPoints); }

    // After a failed save the pattern game takes only the same answer again, with the bonus first
    // computed.
    void failedSaveThenAnotherTap()
    {
        checkFailedSaveThenAnotherTap(QStringLiteral("vedorar"), VedorarGamePlayScreen::policy(), kPoints,
                                      /*pinned=*/true);
    }

    // Verse forms at the middle level: one miss, then a tap on the game moves on at once and the
    // 2 s advance does not fire later; one outro, one saved result, ten first-try captures. The miss
    // goes to a round of three choices or more: a round of two is settled by its one miss and moves
    // on by its own timer, whenever the test looks.
    void vedorarPlayLegWithOneMiss()
    {
        GamePageHarness app;
        const int64_t scoresBefore = scores("vedorar");
        const int64_t attemptsBefore = attempts("vedorar.pattern-recognition");
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::medium; });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(!c.loadError(), qPrintable(c.loadError().value_or(QString())));
        QCOMPARE(c.roundCount(), 10);
        const auto& skeletons = c.loaded()->rounds.rounds;
        // Not the last: its tap opens the outro.
        const auto open = std::find_if(skeletons.begin(), skeletons.end() - 1,
                                       [](const RoundGameRound& r) { return r.choices.size() >= 3; });
        QVERIFY2(open != skeletons.end() - 1, "no round of three choices in the leg");
        const int missAt = int(open - skeletons.begin());
        for (int i = 0; i < 10; ++i) {
            const VedorarRound* round = game->round();
            QVERIFY(round);
            QVERIFY(round->contextual);
            QCOMPARE(game->details()->formChip()->text(), QStringLiteral("Contextual form"));
            QVERIFY(game->details()->referenceLink());
            QCOMPARE(game->promptLabel()->text(), round->prompt);
            QVERIFY(!game->explanation()->isVisibleTo(game));
            if (i == missAt) {
                QVERIFY(tap(game->frame(), wrongChoice(round->choices, round->answer)));
                QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == 1; }));
                // Not settled: a tap on the game does nothing.
                QTest::mouseClick(game->promptLabel(), Qt::LeftButton);
                QCOMPARE(c.roundIndex(), missAt);
            }
            QVERIFY(tap(game->frame(), round->answer));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QVERIFY(game->explanation()->isVisibleTo(game));
            QTest::mouseClick(game->promptLabel(), Qt::LeftButton);
            if (i == missAt) {
                QCOMPARE(c.roundIndex(), missAt + 1);
                QTest::qWait(2300);   // the cancelled timer would have moved on by now
                QCOMPARE(c.roundIndex(), missAt + 1);
            }
        }
        QVERIFY(waitUntil([&] { return onOutro(app); }, std::chrono::seconds(10)));
        QVERIFY(waitUntil([&] { return scores("vedorar") == scoresBefore + 1; }, std::chrono::seconds(10)));
        QCOMPARE(attempts("vedorar.pattern-recognition"), attemptsBefore + 10);
    }

    // Lexicon lemmas at the easiest level: no reference; a reveal moves on by itself after 900 ms.
    void vedorarLexicalFormsAndTimedReveal()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::easy; });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        const VedorarRound round = *game->round();
        QVERIFY(!round.contextual);
        QCOMPARE(game->details()->formChip()->text(), QStringLiteral("Lexical form"));
        QVERIFY(!game->details()->referenceLink());
        QVERIFY(!round.gloss);
        for (int miss = 0; miss < int(round.choices.size()) - 1; ++miss) {
            QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.answer, miss)));
            QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == miss + 1; }));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), round.answer);
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(3)));
    }

    // The key chip under the word counts as help for the round; the settled round's lexicon button
    // does not.
    void vedorarAssistMarks()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        auto assisted = [&] {
            return c.session()->scoring().timingForPresentation(c.round()->presentationKey()).assisted();
        };
        QVERIFY(!assisted());
        game->details()->keyChip()->click();
        QVERIFY(assisted());
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == routes::lexicon; }));
        app.navigator().pop();
        QVERIFY(waitUntil([&] { return qobject_cast<GamePlayScreen*>(app.top()) != nullptr; }));

        QVERIFY(tap(game->frame(), game->round()->answer));
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(4)));
        QVERIFY(!assisted());
        QVERIFY(tap(game->frame(), game->round()->answer));
        QVERIFY(waitUntil([&] { return c.roundResolved(); }));
        game->explanation()->lexiconButton()->click();
        QVERIFY(!assisted());
    }

    void vedorarGreekOnlyScopeCannotStart()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play, [](StudyScope& s) {
            s.languageCode = QStringLiteral("G");
            s.languageCodes = {QStringLiteral("G")};
        });
        QVERIFY(game);
        // No Greek lexicon entry carries patterns: the pool is empty before any round is tried.
        const QString empty = QStringLiteral("Only 0 matching items. Broaden Study Scope and try again.");
        QCOMPARE(game->controller().loadError(), empty);
        QVERIFY(game->frame()->startError() && game->frame()->startError()->isVisibleTo(game));
        QCOMPARE(game->frame()->startError()->message(), empty);
    }

    // Over 500 rounds of each form source on the real corpus, with "No Proper Nouns": no two
    // choices read alike, and no name is asked.
    void roundsOnTheRealCorpus_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::newRow("lexicon lemmas") << int(StudyDifficulty::easy);
        QTest::newRow("verse forms") << int(StudyDifficulty::medium);
    }

    void roundsOnTheRealCorpus()
    {
        QFETCH(int, difficulty);
        GamePageHarness app;
        setScope(app, [&](StudyScope& s) {
            s.difficulty = StudyDifficulty(difficulty);
            s.excludeProperNouns = true;
        });
        const StudyScope scope = vedorarEffectiveScope(app.scopes().scope());
        const StudyScopePoolResult pool = runTask(app.services.get<StudyScopePoolBuilder>().vedorarPatternPool(scope));
        const QSet<QString> names = realCorpusProperNameKeys();
        QVERIFY(names.contains(QStringLiteral("H2148A")));
        int rounds = 0;
        for (unsigned seed = 1; rounds < 500 && seed < 400; ++seed) {
            std::mt19937 random(seed);
            for (const VedorarRound& round : VedorarRoundSet::fromPool(pool, {}, 10, &random).rounds) {
                ++rounds;
                QSet<QString> seen;
                for (const QString& choice : round.choices) {
                    QVERIFY2(!seen.contains(readsAs(choice)), qPrintable(round.choices.join(QStringLiteral(" | "))));
                    seen.insert(readsAs(choice));
                }
                QVERIFY2(!names.contains(plainStrongKey(round.strongKey)),
                         qPrintable(round.strongKey + QLatin1Char(' ') + round.prompt));
            }
        }
        QVERIFY(rounds >= 500);
    }

    void vedorarInPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::medium; });
        QVERIFY(game);
        saveThemeShots(app, QStringLiteral("vedorar-round"), [] {});
        // The small window: the prompt and all four choices in sight.
        const QSize normal = app.window.size();
        app.window.resize(900, 600);
        QTest::qWait(200);
        saveThemeShots(app, QStringLiteral("vedorar-round-900"), [] {});
        app.window.resize(normal);
        QTest::qWait(200);
        const VedorarRound round = *game->round();
        QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.answer)));
        QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
        QVERIFY(tap(game->frame(), round.answer));
        QVERIFY(waitUntil([&] { return game->controller().roundResolved(); }));
        // Held on the settled round while the pictures are taken.
        game->controller().cancelFeedback();
        saveThemeShots(app, QStringLiteral("vedorar-settled"), [&] { game->controller().cancelFeedback(); });
    }
};

ZYV_TEST_MAIN(TestVedorarPlay)
#include "tst_vedorar_play.moc"
