// VOV-ADED and DO-DU-DO end to end on the real corpus and the app's service graph: a play verse of
// Genesis 1 to "Done", its outro, stored score and cursor; a study verse into the next with the
// score carried; a long verse's steps in view on a short window; a DO-DU-DO play leg to its outro;
// and the pictures.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/models/game_session.h"
#include "games/do_du_do/do_du_do_game_play_screen.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/vov_aded/vov_aded_game_play_screen.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <tuple>

using namespace zyv;
using namespace zyv::test;

namespace tst_vov_aded_do_du_do_play {

namespace {

const QString kVovAded = QStringLiteral("vov-aded");
const QString kDoDuDo = QStringLiteral("do-du-do");
const QString kGenesisCursor = QStringLiteral("zyv.vovAded.customCursor.H.1.1.1.1");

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

// A timeout gives false and doesn't fail the test by itself, so callers wrap the call in QVERIFY.
bool atOutro(GamePageHarness& app)
{
    return waitUntil([&] { return app.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(10));
}

// A COUNT query returns one row even when nothing matches, so the first row can be read directly.
// The callers compare with a count taken earlier, since the table may already hold scores of the
// game.
int64_t scores(GamePageHarness& h, const QString& game)
{
    return h.services.get<UserDatabase>()
        .database()
        .queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = ?"), {game})
        ->at(0)
        .toLongLong();
}

// The override is declared after the harness and so is lifted before the harness is taken down.
// The page and the screen are plain pointers that this struct does not delete.
struct VovAdedPlay {
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    VovAdedGamePlayScreen* s = nullptr;

    // The scope is stored and the override put in place before the page opens, because opening is
    // what builds the screen and loads the verse. True means that a verse has loaded; a missing
    // page or a timeout gives false.
    bool open(GamePlayMode mode, const StudyScope& scope = genesisOne())
    {
        runTask(h.scopes().update(scope));
        row.emplace(kVovAded, [](const GameBuildArgs& args) -> QWidget* {
            VovAdedScreenOptions options;
            // The clock moves only when a test calls tick(), so the run's real speed has no effect
            // on the points.
            options.manualTicks = true;
            options.feedbackDelay = std::chrono::milliseconds(5);
            return new VovAdedGamePlayScreen(args, options);
        });
        page = h.open(kVovAded, mode);
        return page && waitUntil([&] {
            // The game is fetched again at each poll, as it may not be there yet when the page has
            // just opened. The last value stays in the member for the tests to use.
            s = qobject_cast<VovAdedGamePlayScreen*>(page->game());
            return s && s->result();
        }, std::chrono::seconds(60));
    }
    // A right answer or Next changes at least one of these four values unless a new leg starts; a
    // wrong answer changes none. Waiting for a new position therefore means waiting for the step
    // to be over.
    auto position() const { return std::tuple(s->wordIndex(), s->stepIndex(), int(s->phase()), s->complete()); }
    // Where `w` lies outside the window or the page's visible part; empty when in view.
    QString outside(QWidget* w) const
    {
        auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("vovAdedGameView"));
        // Two checks are needed: the scroll area clips what it holds, and the window clips the
        // scroll area. Being partly hidden counts as outside, because the whole rectangle must
        // fit.
        const QRect inWindow(w->mapTo(&h.window, QPoint(0, 0)), w->size());
        const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        if (h.window.rect().contains(inWindow) && scroll->viewport()->rect().contains(inView))
            return {};
        return QStringLiteral("%1 at y %2 of a %3 px page").arg(w->accessibleName()).arg(inView.y()).arg(scroll->viewport()->height());
    }
    // Where `w` is cut by the page's top edge: partly above it and partly in view; empty otherwise.
    QString cutAtTop(QWidget* w) const
    {
        auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("vovAdedGameView"));
        const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        // A widget 30 px high at y -10 ends at 19 and is reported as cut; at y -30 it ends at -1,
        // is scrolled away whole and passes.
        if (inView.top() >= 0 || inView.bottom() < 0)
            return {};
        return QStringLiteral("%1 cut at the top: y %2, height %3").arg(w->objectName()).arg(inView.y()).arg(w->height());
    }
    // Needs an open step with choices, as it reads both the challenge and the right code without a
    // check. It returns the first choice that isn't right, even one already tried, and an empty
    // string if there is none.
    QString wrong() const
    {
        const std::optional<VovAdedChallenge> challenge = s->activeChallenge();
        for (const DikDukChoice& choice : challenge->choices)
            if (choice.code != *s->rightCode())
                return choice.code;
        return {};
    }
    // Every word once wrong, then right, to the end of the verse.
    bool solveVerse(bool oneWrongAWord)
    {
        // The address of the result serves as the verse's identity: in study mode the next verse
        // brings another result, and the loop must not go on to answer that one.
        const auto* verse = s->result();
        // Starts below any word index, so that the first word gets its wrong answer too.
        int wrongFor = -1;
        while (s->result() == verse && !s->complete() && !s->restarting()) {
            const auto before = position();
            if (!s->rightCode()) {
                s->nextButton()->click();
            } else {
                // The wrong answer comes first and leaves the step open, so the right one can
                // follow at once. Remembering the word keeps its later steps free of mistakes.
                if (oneWrongAWord && wrongFor != s->wordIndex() && !wrong().isEmpty()) {
                    wrongFor = s->wordIndex();
                    s->answer(wrong());
                }
                s->answer(*s->rightCode());
            }
            // The last step of a study verse may start the next leg instead of moving the
            // position, so each of these ends the wait. A step that does nothing gives false.
            if (!waitUntil([&] { return s->result() != verse || position() != before || s->restarting(); }))
                return false;
        }
        return true;
    }
};

// No override is used here: the game opens with the screen and the options that the app gives it,
// and the tests move between rounds by calling advance().
struct DoDuDoPlay {
    GamePageHarness h;
    GamePlayScreen* page = nullptr;
    DoDuDoGamePlayScreen* s = nullptr;

    bool open(GamePlayMode mode)
    {
        StudyScope scope;
        scope.languageCode = QStringLiteral("H");
        scope.languageCodes = {QStringLiteral("H")};
        runTask(h.scopes().update(scope));
        page = h.open(kDoDuDo, mode);
        return page && waitUntil([&] {
            s = qobject_cast<DoDuDoGamePlayScreen*>(page->game());
            return s && s->round();
        }, std::chrono::seconds(60));
    }
    // The letter due next is the one at the length of what is built: with two letters placed it is
    // the third. Tiles are told apart by id, since two may show the same letter. Without a wrong
    // tile left, an empty one is returned.
    DoDuDoTile wrongTile() const
    {
        const QString expected = s->round()->answer.mid(s->builtAnswer().size(), 1);
        for (const DoDuDoTile& tile : s->round()->tiles)
            if (tile.letter != expected && !s->usedTiles().contains(tile.id))
                return tile;
        return {};
    }
    void placeNext()
    {
        const QString expected = s->round()->answer.mid(s->builtAnswer().size(), 1);
        for (const DoDuDoTile& tile : s->round()->tiles)
            if (tile.letter == expected && !s->usedTiles().contains(tile.id)) {
                s->selectTile(tile);
                // One tile a call: once it is placed, the expected letter worked out above is out
                // of date.
                return;
            }
    }
    // Starts from whatever is already built, so it can also finish a round that a test has begun.
    void solve()
    {
        while (!s->solved())
            placeNext();
    }
};

} // namespace

class TestVovAdedDoDuDoPlay : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function, and a skip here skips that function, so without the corpus
    // no harness is opened.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aPlayVerseOfGenesisToDone()
    {
        VovAdedPlay p;
        // A cursor left by an earlier run would start the range after its verse, and the reference
        // below would not be Genesis 1:1.
        Preferences::shared().remove(kGenesisCursor);
        // Asked before open() installs its override, so that the override can't be what answers.
        QVERIFY(gameHasOwnScreen(kVovAded));
        QVERIFY(p.open(GamePlayMode::play));
        const VovAdedVerse& verse = p.s->result()->verse;
        QCOMPARE(verse.reference, QStringLiteral("Gen 1:1"));
        QCOMPARE(verse.englishText, QStringLiteral("In the beginning, God created the heavens and the earth."));
        const int64_t before = scores(p.h, kVovAded);
        QVERIFY(p.solveVerse(true));
        QVERIFY(p.s->complete());
        QVERIFY(p.s->doneButton()->isVisible());
        p.s->doneButton()->click();
        // The second press must do nothing: the count below allows one new score.
        p.s->doneButton()->click();
        QVERIFY(atOutro(p.h));
        // The cursor names the verse just finished, so the next build of this range would resume
        // at 1:1:2.
        QCOMPARE(Preferences::shared().getString(kGenesisCursor), std::optional(QStringLiteral("1:1:1")));
        QVERIFY(waitUntil([&] { return scores(p.h, kVovAded) == before + 1; }, std::chrono::seconds(30)));
        // A second score would come late, if at all. The pause gives it time to arrive before the
        // count is taken again.
        QTest::qWait(300);
        QCOMPARE(scores(p.h, kVovAded), before + 1);
    }

    // The study verse closes its leg; the next verse (the cursor unwritten: Genesis 1:1 again)
    // carries the score on.
    void aStudyVerseIntoTheNext()
    {
        VovAdedPlay p;
        Preferences::shared().remove(kGenesisCursor);
        QVERIFY(p.open(GamePlayMode::study));
        const QString first = p.s->session()->sessionId();
        QVERIFY(p.solveVerse(false));
        // Both parts are needed: the session changes during the restart, and the new verse can be
        // read only once the restart is over.
        QVERIFY(waitUntil([&] { return p.s->session()->sessionId() != first && !p.s->restarting(); },
                          std::chrono::seconds(60)));
        // The points of the closed leg move to the carried score, and the new session counts from
        // 0.
        QVERIFY(p.s->session()->carriedScore() > 0);
        QCOMPARE(p.s->session()->score(), int64_t(0));
        QCOMPARE(p.s->wordIndex(), 0);
        QCOMPARE(p.s->result()->verse.reference, QStringLiteral("Gen 1:1"));
        QVERIFY(!Preferences::shared().contains(kGenesisCursor));
    }

    // Zechariah 13:2 at 900x600: its strip of 24 words fills the page, yet each step's choices,
    // and at the end "Done", come into view by themselves.
    void aLongVerseKeepsItsStepInView()
    {
        VovAdedPlay p;
        // The window is made small before the game opens, so that the first step already has to
        // fit.
        p.h.window.resize(900, 600);
        // The book's id is looked up by name, so the test doesn't depend on how the corpus numbers
        // its books.
        int zechariah = 0;
        for (const Book& b : runTask(p.h.services.get<StudyScopePoolBuilder>().dependencies().repository->books()))
            if (b.nameEn == QStringLiteral("Zechariah"))
                zechariah = b.bookId;
        StudyScope scope = genesisOne();
        scope.customStartBook = scope.customEndBook = zechariah;
        scope.customStartChapter = scope.customEndChapter = 13;
        const QString cursor = *vovAdedCustomCursorKey(scope);
        // With 13:1 stored as finished, the builder resumes at 13:2, the long verse wanted here.
        Preferences::shared().setString(cursor, QStringLiteral("%1:13:1").arg(zechariah));
        QVERIFY(p.open(GamePlayMode::play, scope));
        QCOMPARE(p.s->result()->verse.reference, QStringLiteral("Zech 13:2"));
        // The limit ends the loop if the verse never completes; the check for completion after it
        // then fails.
        for (int steps = 0; steps < 300 && !p.s->complete(); ++steps) {
            QString fault;
            // The view may need a moment to scroll, so the check is repeated until nothing is out
            // of place. The fault is cleared at each poll and keeps the first one found, which
            // names the widget if the wait runs out.
            const bool shown = waitUntil([&] {
                fault.clear();
                for (VovAdedChoiceButton* b : p.s->choiceButtons())
                    if (fault.isEmpty())
                        fault = p.outside(b);
                if (p.s->choiceButtons().empty())
                    fault = p.outside(p.s->nextButton());
                // The reference and status row is shown whole or scrolled away whole.
                if (fault.isEmpty())
                    fault = p.cutAtTop(p.s->findChild<QWidget*>(QStringLiteral("vovAdedStatus")));
                return fault.isEmpty();
            });
            QVERIFY2(shown, qPrintable(QStringLiteral("word %1: %2").arg(p.s->wordIndex() + 1).arg(fault)));
            const auto before = p.position();
            if (p.s->rightCode())
                p.s->answer(*p.s->rightCode());
            else
                p.s->nextButton()->click();
            QVERIFY(waitUntil([&] { return p.position() != before; }));
        }
        QVERIFY(p.s->complete());
        QVERIFY2(waitUntil([&] { return p.outside(p.s->doneButton()).isEmpty(); }), qPrintable(p.outside(p.s->doneButton())));
        // Removed so that this verse doesn't become the starting point of a later session over the
        // same range.
        Preferences::shared().remove(cursor);
    }

    void aDoDuDoLegToTheOutro()
    {
        DoDuDoPlay p;
        QVERIFY(gameHasOwnScreen(kDoDuDo));
        QVERIFY(p.open(GamePlayMode::play));
        QCOMPARE(p.s->result()->rounds.size(), size_t(10));
        const int64_t before = scores(p.h, kDoDuDo);
        // A wrong tile is marked but doesn't end the round: the same round is then solved from
        // where it stood.
        p.s->selectTile(p.wrongTile());
        QCOMPARE(p.s->wrongTiles().size(), qsizetype(1));
        // Checking the index at each turn shows that advance() moves on by one round; after the
        // tenth it leads to the outro.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(p.s->roundIndex(), i);
            p.solve();
            p.s->advance();
        }
        QVERIFY(atOutro(p.h));
        QVERIFY(waitUntil([&] { return scores(p.h, kDoDuDo) == before + 1; }, std::chrono::seconds(30)));
        QTest::qWait(300);
        QCOMPARE(scores(p.h, kDoDuDo), before + 1);
    }

    // A study leg closes into the next, without the names already solved, the score carried.
    void aDoDuDoStudyLegIntoTheNext()
    {
        DoDuDoPlay p;
        QVERIFY(p.open(GamePlayMode::study));
        const QString first = p.s->session()->sessionId();
        // Taken now, because the next leg replaces the result.
        const size_t rounds = p.s->result()->rounds.size();
        for (size_t i = 0; i < rounds; ++i) {
            p.solve();
            p.s->advance();
        }
        QVERIFY(waitUntil([&] { return p.s->session()->sessionId() != first && !p.s->loadingNextLeg(); },
                          std::chrono::seconds(60)));
        // The solved ids outlast the change of leg, and their number equals the rounds played, so
        // no name came twice in the first leg.
        QCOMPARE(p.s->solvedRoundIds().size(), qsizetype(rounds));
        QVERIFY(p.s->session()->carriedScore() > 0);
        QCOMPARE(p.s->roundIndex(), 0);
        for (const DoDuDoRound& round : p.s->result()->rounds)
            QVERIFY(!p.s->solvedRoundIds().contains(round.id));
        QCOMPARE(p.s->studyLabel()->text(), QStringLiteral("Study mode"));
    }

    void pictures()
    {
        // The pictures are made only on request; a normal run skips them.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        {
            // The block closes the first game and its harness before the second one opens.
            VovAdedPlay p;
            QVERIFY(p.open(GamePlayMode::play));
            // On to the first word with a parse round, one step in, one wrong choice.
            while (p.s->phase() != VovAdedPhase::parse || p.s->currentParseRound()->steps.size() < 2) {
                const auto before = p.position();
                if (p.s->rightCode())
                    p.s->answer(*p.s->rightCode());
                else
                    p.s->nextButton()->click();
                QVERIFY(waitUntil([&] { return p.position() != before; }));
            }
            // This answers the round's first step, so the picture shows a parse under way. The
            // wrong answer after it needs no wait, as it leaves the position where it is.
            const auto before = p.position();
            p.s->answer(*p.s->rightCode());
            QVERIFY(waitUntil([&] { return p.position() != before; }));
            p.s->answer(p.wrong());
            saveThemeShots(p.h, QStringLiteral("vov-aded-parse"), [] {});
            QVERIFY(p.solveVerse(false));
            saveThemeShots(p.h, QStringLiteral("vov-aded-complete"), [] {});
        }
        {
            DoDuDoPlay p;
            QVERIFY(p.open(GamePlayMode::play));
            // One right and one wrong tile put both states into the same picture.
            p.placeNext();
            p.s->selectTile(p.wrongTile());
            QCOMPARE(p.s->wrongTiles().size(), qsizetype(1));
            saveThemeShots(p.h, QStringLiteral("do-du-do-round"), [] {});
            p.solve();
            saveThemeShots(p.h, QStringLiteral("do-du-do-reveal"), [] {});
        }
    }
};

ZYV_TEST_MAIN(TestVovAdedDoDuDoPlay)
} // namespace tst_vov_aded_do_du_do_play
#include "tst_vov_aded_do_du_do_play.moc"
