// The VOV-ADED screen over the fixture corpus on the game hooks' services, Genesis 1:1 rewritten
// where a case needs words without a parse or a gloss: the order of the phases, the points and
// their speed bonus, the scoped-task reports, the cursor written by "Done", and the paused clock.
// What crosses verses (a study leg saved, the outro) is in tst_vov_aded_do_du_do_play.
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/parse_steps/dik_duk_code_row.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "games/vov_aded/vov_aded_game_play_screen.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "support/game_hooks_fixture.h"
#include "support/scripted_bible.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

using namespace zyv;
using namespace zyv::test;

namespace tst_vov_aded_screen {

namespace {

const QString kGame = QStringLiteral("vov-aded");

StudyScope genesisOne()
{
    StudyScope s;
    s.languageCode = QStringLiteral("H");
    s.languageCodes = {QStringLiteral("H")};
    s.corpus = StudyCorpus::custom;
    s.customStartBook = 1;
    s.customStartChapter = 1;
    s.customEndBook = 1;
    s.customEndChapter = 1;
    return s;
}

// Blanks the morphology (and the gloss, when asked) of Genesis 1:1's words at these positions.
ScriptedBible::Edit blanked(QList<int> noParse, QList<int> noGloss)
{
    return [noParse, noGloss](std::vector<VerseWord>& words) {
        for (VerseWord& w : words) {
            if (noParse.contains(w.wordNum))
                w.morphology = QString();
            if (noGloss.contains(w.wordNum))
                w.gloss = QString();
        }
    };
}

struct VovAded {
    GameHooksFixture f;
    std::shared_ptr<ScriptedBible> bible =
        std::make_shared<ScriptedBible>(f.decks.dir.filePath(QStringLiteral("corpus.sqlite")));
    VovAdedGamePlayScreen* s = nullptr;

    VovAded()
    {
        StudyScopePoolDependencies d;
        d.repository = bible;
        d.deckRepository = std::shared_ptr<VocabDeckRepository>(std::shared_ptr<void>(), &f.decks.store);
        d.deckPlanner = f.planner;
        *f.pools = StudyScopePoolBuilder(std::move(d));
        f.setScope(genesisOne());
    }

    bool open(GamePlayMode mode)
    {
        VovAdedScreenOptions options;
        options.manualTicks = true;
        options.feedbackDelay = std::chrono::milliseconds(1);
        s = new VovAdedGamePlayScreen(GameBuildArgs{f.frame->services, *GameCatalog::byId(kGame), mode, std::nullopt},
                                      options);
        f.game->setLayout(new QVBoxLayout);
        f.game->layout()->addWidget(s);
        s->show();
        return waitUntil([&] { return s->result() || !s->startFailure().isEmpty(); }, std::chrono::seconds(30))
               && s->result();
    }
    auto position() const { return std::tuple(s->wordIndex(), s->stepIndex(), int(s->phase()), s->complete()); }
    // The right answer of the open step, or Next where there is nothing to choose.
    bool step()
    {
        const auto before = position();
        if (const auto code = s->rightCode())
            s->answer(*code);
        else
            s->nextButton()->click();
        return waitUntil([&] { return position() != before || s->restarting(); });
    }
    bool solveWord()
    {
        const int word = s->wordIndex();
        while (s->wordIndex() == word && !s->complete())
            if (!step())
                return false;
        return true;
    }
    QString wrong(int nth = 0) const
    {
        const std::optional<VovAdedChallenge> challenge = s->activeChallenge();
        for (const DikDukChoice& choice : challenge->choices)
            if (choice.code != *s->rightCode() && nth-- == 0)
                return choice.code;
        return {};
    }
    int64_t score() const { return s->session()->displayScore(); }
    const std::vector<FocusPracticeResponses::Entry>& responses() const
    {
        return s->session()->scoring().focusResponses().responses();
    }
};

} // namespace

class TestVovAdedScreen : public QObject {
    Q_OBJECT

private slots:
    // Word 1 has no parse, word 3 no gloss, word 4 neither.
    void phasesFollowWhatEachWordHas()
    {
        VovAded g;
        g.bible->edits[QStringLiteral("1:1:1")] = blanked({1, 4}, {3, 4});
        QVERIFY(g.open(GamePlayMode::play));
        QCOMPARE(g.s->phase(), VovAdedPhase::gloss);
        QVERIFY(g.s->codeRow()->isHidden());
        QCOMPARE(g.s->promptLabel()->text(), QStringLiteral("Choose meaning"));
        QVERIFY(g.solveWord());   // 1: its meaning only
        QCOMPARE(g.s->revealedGlosses().value(g.s->result()->verse.words[0].wordId), QStringLiteral("beginning"));
        QCOMPARE(g.s->phase(), VovAdedPhase::parse);
        QVERIFY(g.s->promptLabel()->text().startsWith(QStringLiteral("Choose ")));
        QVERIFY(g.solveWord());   // 2: parse, then meaning
        QVERIFY(g.solveWord());   // 3: parse, then straight on
        QVERIFY(!g.s->revealedGlosses().contains(g.s->result()->verse.words[2].wordId));

        QCOMPARE(g.s->wordIndex(), 3);
        QVERIFY(!g.s->activeChallenge());
        QVERIFY(g.s->noGlossLabel()->isVisible());
        QCOMPARE(g.s->noGlossLabel()->text(), QStringLiteral("No gloss available for this word."));
        QVERIFY(g.s->nextButton()->isVisible() && g.s->nextButton()->isEnabled());
        g.s->nextButton()->click();
        QCOMPARE(g.s->wordIndex(), 4);
        QCOMPARE(g.s->statusBar()->values().progress, std::optional(QStringLiteral("5/7")));
    }

    // At 0 points the penalty takes nothing; later each wrong choice costs 12 and stays disabled.
    void wrongChoicesCostTwelveEach()
    {
        VovAded g;
        g.bible->edits[QStringLiteral("1:1:1")] = blanked({1}, {});
        QVERIFY(g.open(GamePlayMode::play));
        const QString first = g.wrong(0);
        const QString second = g.wrong(1);
        QVERIFY(!second.isEmpty());
        g.s->answer(first);
        g.s->answer(first);   // a choice tried once stays refused
        g.s->answer(second);
        QCOMPARE(g.score(), int64_t(0));
        for (VovAdedChoiceButton* button : g.s->choiceButtons()) {
            const bool tried = button->choice().code == first || button->choice().code == second;
            QCOMPARE(button->mark() == VovAdedChoiceButton::Mark::wrong, tried);
            QCOMPARE(button->isEnabled(), !tried);
        }
        QVERIFY(g.step());   // the right one is still taken: 24 + 12 at 0 s
        QCOMPARE(g.score(), int64_t(36));
        g.s->answer(g.wrong());
        QCOMPARE(g.score(), int64_t(24));
    }

    // Genesis 1:1 makes three parse rounds: the bonus is the step's cap less the seconds per
    // round, rounded to the nearest (its first word asks only its meaning: 24 points, cap 12).
    void pointsFollowModeAndTime_data()
    {
        QTest::addColumn<bool>("study");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("points");
        QTest::newRow("play at 8 s") << false << 8 << 24 + 12 - 3;
        QTest::newRow("play at 10 s") << false << 10 << 24 + 12 - 3;
        QTest::newRow("play at 11 s") << false << 11 << 24 + 12 - 4;
        QTest::newRow("play at 80 s") << false << 80 << 24;
        QTest::newRow("study") << true << 10 << 16;
    }
    void pointsFollowModeAndTime()
    {
        QFETCH(bool, study);
        QFETCH(int, seconds);
        QFETCH(int, points);
        VovAded g;
        QVERIFY(g.open(study ? GamePlayMode::study : GamePlayMode::play));
        QCOMPARE(g.s->result()->verse.parseRounds.size(), size_t(3));
        QCOMPARE(g.s->phase(), VovAdedPhase::gloss);
        for (int i = 0; i < seconds; ++i)
            g.s->tick();
        QCOMPARE(g.s->elapsedSeconds(), study ? 0 : seconds);
        QVERIFY(g.step());
        QCOMPARE(g.score(), int64_t(points));
        g.s->answer(g.wrong());
        QCOMPARE(g.score(), int64_t(points - 12));
    }

    // With four parse rounds, 10 seconds make 2.5 a round, rounded up: a parse step earns 36 + 15.
    void halfSecondsRoundAwayFromZero()
    {
        VovAded g;
        g.bible->edits[QStringLiteral("1:1:1")] = [](std::vector<VerseWord>& words) {
            words.push_back(words[1]);   // a second copy of the second word parses as well
            words.back().wordId = 900001;
            words.back().wordNum = 8;
            words.back().gloss = QStringLiteral("shape again");
        };
        QVERIFY(g.open(GamePlayMode::play));
        QCOMPARE(g.s->result()->verse.parseRounds.size(), size_t(4));
        QVERIFY(g.step());   // the first word's meaning at 0 s: 24 + 12
        while (g.s->phase() != VovAdedPhase::parse)
            QVERIFY(g.solveWord());
        for (int i = 0; i < 10; ++i)
            g.s->tick();
        const int64_t before = g.score();
        QVERIFY(g.step());
        QCOMPARE(g.score() - before, int64_t(36 + 15 + 10 * g.s->session()->streak() - 10));
    }

    // The pool's own word alone is reported, its parse once whole; the first report of a
    // question stays.
    void onlyTheTargetWordIsReported()
    {
        VovAded g;
        // The pool's word (the first) is given a verb's code, so that its parse has several steps.
        g.bible->edits[QStringLiteral("1:1:1")] = [](std::vector<VerseWord>& words) {
            words[0].morphology = words[1].morphology;
        };
        QVERIFY(g.open(GamePlayMode::play));
        const VovAdedVerse& verse = g.s->result()->verse;
        QCOMPARE(verse.words.front().wordId, verse.targetWordId);
        QVERIFY(g.s->currentParseRound());
        const int steps = int(g.s->currentParseRound()->steps.size());
        QVERIFY(steps > 1);
        for (int i = 0; i + 1 < steps; ++i) {
            QVERIFY(g.step());
            QCOMPARE(g.responses().size(), size_t(0));
        }
        QVERIFY(g.step());   // the last step
        QCOMPARE(g.responses().size(), size_t(1));
        QVERIFY(g.responses().back().response.correct);
        QCOMPARE(g.s->phase(), VovAdedPhase::gloss);
        g.s->answer(g.wrong());
        QCOMPARE(g.responses().size(), size_t(2));
        QVERIFY(!g.responses().back().response.correct);
        QVERIFY(g.step());
        QCOMPARE(g.responses().size(), size_t(2));
        QCOMPARE(g.s->wordIndex(), 1);
        QVERIFY(g.s->activeChallenge());
        g.s->answer(g.wrong());   // another word of the verse
        QVERIFY(g.solveWord());
        QCOMPARE(g.responses().size(), size_t(2));
    }

    void doneWritesTheCursorOnce()
    {
        VovAded g;
        const QString key = QStringLiteral("zyv.vovAded.customCursor.H.1.1.1.1");
        Preferences::shared().remove(key);
        QVERIFY(g.open(GamePlayMode::play));
        while (!g.s->complete())
            QVERIFY(g.step());
        QVERIFY(g.s->doneButton()->isVisible());
        QCOMPARE(g.s->englishLabel()->text(), QStringLiteral("In the beginning God created the heavens and the earth."));
        QVERIFY(g.s->session()->scoring().focusResponses().completed());
        g.s->doneButton()->click();
        const auto ended = g.s->session()->endedAt();
        QVERIFY(ended);
        QCOMPARE(Preferences::shared().getString(key), std::optional(QStringLiteral("1:1:1")));
        Preferences::shared().remove(key);
        g.s->doneButton()->click();   // a second press changes nothing
        QCOMPARE(g.s->session()->endedAt(), ended);
        QVERIFY(!Preferences::shared().contains(key));
        QVERIFY(g.s->finished());
    }

    // These services save no study leg: the finished verse stays, its last step locked, with Retry.
    void aFailedNextVerseKeepsTheVerse()
    {
        VovAded g;
        QVERIFY(g.open(GamePlayMode::study));
        const VovAdedLoadResult* verse = g.s->result();
        while (g.f.snackText().isEmpty()) {
            const auto before = g.position();
            if (const auto code = g.s->rightCode())
                g.s->answer(*code);
            else
                g.s->nextButton()->click();
            QVERIFY(waitUntil([&] { return g.position() != before || !g.f.snackText().isEmpty(); }));
        }
        QVERIFY(waitUntil([&] { return !g.s->restarting(); }));
        QVERIFY(g.f.snackText().startsWith(VovAdedGamePlayScreen::kRestartFailure));
        QCOMPARE(g.f.frame->frame->snackBar().actionLabel(), QStringLiteral("Retry"));
        QCOMPARE(g.s->result(), verse);
        QCOMPARE(g.s->wordIndex(), int(verse->verse.words.size()) - 1);
        QVERIFY(g.s->locked());
    }

    void pauseStopsTheClock()
    {
        VovAded g;
        QVERIFY(g.open(GamePlayMode::play));
        auto* pause = new GamePauseScope(g.f.page, true);
        g.s->tick();
        g.s->tick();
        QCOMPARE(g.s->elapsedSeconds(), 0);
        pause->setPaused(false);
        g.s->tick();
        QCOMPARE(g.s->elapsedSeconds(), 1);
        QCOMPARE(g.s->statusBar()->values().timer, std::optional(QStringLiteral("1s")));
    }
};

ZYV_TEST_MAIN(TestVovAdedScreen)
} // namespace tst_vov_aded_screen
#include "tst_vov_aded_screen.moc"
