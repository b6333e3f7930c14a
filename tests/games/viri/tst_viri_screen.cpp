// The listening game on the application's own services, over a small fixed pool whose words are
// recorded in a fixture pack of short MP3s installed beside the built-in ones.
#include "core/audio/audio_pack_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/viri/viri_game_play_screen.h"
#include "shared/widgets/app_button.h"
#include "support/audio_pack_fixtures.h"
#include "support/game_page_harness.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_viri_screen {

namespace {

// The same id selects the screen override, opens the page and finds the catalog entry used for the
// expected scores, so all three concern one game.
const QString kGame = QStringLiteral("viri");

// Keys the built-in packs do not hold, so only the fixture pack can sound them.
const QStringList kKeys{"H9001", "H9002", "H9003", "H9004", "H9005", "H9006"};
// Matched to kKeys by position: word i is recorded under key i and glossed as gloss i + 1. Both
// lists must keep the same length and order.
const QStringList kWords{"אֱלֹהִים", "אֶרֶץ", "מַיִם", "יוֹם", "שָׁמַיִם", "אוֹר"};

// The items are taken by value so that they live in the coroutine frame. A reference could outlast
// the caller's vector if the task ran later.
QCoro::Task<StudyScopePoolResult> fixturePool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.items = std::move(items);
    pool.minimumItems = 4;
    co_return pool;
}

// One opened game with everything it leans on. The page and screen pointers stay null until open()
// has run, so helpers such as c() and wrong() may be used only after it.
struct Viri {
    GamePageHarness h;
    QTemporaryDir packs;
    int64_t nowMs = 1000;
    ViriScreenOptions options;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    ViriGamePlayScreen* s = nullptr;
    std::unique_ptr<QSignalSpy> cues;

    // The first `recorded` words get a recording.
    bool open(int recorded, GamePlayMode mode = GamePlayMode::play)
    {
        QList<PackFile> files;
        for (int i = 0; i < recorded; ++i)
            files << wordFile(kKeys[i] + QStringLiteral(".mp3"), kKeys[i]);
        const QString folder = packs.filePath(QStringLiteral("fixture-words"));
        writeAudioPack(folder, QStringLiteral("lexicon"), QStringLiteral("hebrew"), files);
        // The pack counts as installed once a version row points at its folder. The repository's
        // cache is cleared straight after, so that a list read earlier does not hide the new pack.
        h.services.get<ResourceVersionRepository>().saveResourceVersion(
            {"audio-fixture-words", "1", "abc", folder, UtcTime::now(), {}}, "audio_pack");
        h.services.get<AudioPackRepository>().clearCache();

        std::vector<StudyScopePoolItem> items;
        for (int i = 0; i < kKeys.size(); ++i) {
            StudyScopePoolItem item;
            item.id = kKeys[i];
            item.prompt = kWords[i];
            item.answer = QStringLiteral("gloss %1").arg(i + 1);
            items.push_back(item);
        }
        // The pool function keeps its own copy of the items and hands out a fresh one per call, so
        // loading another leg sees the same words.
        options.pool = [items](StudyScope) { return fixturePool(items); };
        // Time stands still unless a test moves nowMs, which makes speed bonuses exact however
        // slowly the machine runs.
        options.clock = [this] { return std::chrono::milliseconds(nowMs); };
        options.seed = 3;
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* {
            auto* screen = new ViriGamePlayScreen(args, options);
            // The spy is attached while the screen is being built, before the page can start its
            // first round, so no opening cue is missed.
            cues = std::make_unique<QSignalSpy>(screen, &ViriGamePlayScreen::cueStarted);
            return screen;
        });
        page = h.open(kGame, mode);
        // Loading may end in failure too. The result is then false but the screen pointer is
        // already set, which lets a test read the load error afterwards.
        return page && waitUntil([&] {
            s = qobject_cast<ViriGamePlayScreen*>(page->game());
            return s && !s->controller().loading();
        }, std::chrono::seconds(30)) && s->controller().loaded();
    }
    RoundGameController& c() const { return s->controller(); }
    // With four choices n runs from 0 to 2. The order follows the round's choices, so different
    // values of n give different wrong words.
    QString wrong(int n) const
    {
        QStringList others = s->round()->choices;
        others.removeAll(s->round()->answer);
        return others.at(n);
    }
    int64_t score() const { return c().session()->displayScore(); }
};

// Replays the given answers on a fresh session with the same catalog entry, so tests state what
// was answered and leave the summing to the session's own rules.
int64_t expectedScore(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

GameSession::Answer rightAnswer(int64_t base, int64_t bonus)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

GameSession::Answer wrongAnswer(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

} // namespace

class TestViriScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void onlyRecordedWordsAreAskedOneCueARound()
    {
        Viri v;
        // Four of the six pool words have recordings. The other two may still appear as written
        // choices but must not be asked.
        QVERIFY(v.open(4));
        QCOMPARE(v.c().roundCount(), 4);
        QSet<QString> asked;
        for (const auto& r : v.c().loaded()->rounds.rounds)
            asked.insert(r.id);
        QCOMPARE(asked, (QSet<QString>{"H9001", "H9002", "H9003", "H9004"}));
        QCOMPARE(v.s->loadMessage(), QStringLiteral("Building VIRI rounds..."));
        QCOMPARE(v.s->loadProgress(), std::optional<double>(1.0));

        // Played once after the round is drawn; redrawing it plays nothing more.
        QVERIFY(waitUntil([&] { return v.cues->size() == 1; }));
        // The signal carries the round id first and then whether the cue is a replay. An automatic
        // first cue therefore has false, and the replay further down has true.
        QCOMPARE(v.cues->at(0).at(0).toString(), v.s->round()->id);
        QCOMPARE(v.cues->at(0).at(1).toBool(), false);
        v.s->frame().refresh();
        // The wait gives an unwanted second cue time to arrive; checking at once could pass before
        // it was sent.
        QTest::qWait(100);
        QCOMPARE(v.cues->size(), 1);
        // Without a sound device the learner is told, instead of hearing nothing.
        QVERIFY(waitUntil([&] { return v.h.snackText() == QStringLiteral("Unable to play this lexicon audio."); }));

        v.c().answer(v.s->round()->answer);
        QVERIFY(v.s->glossVisible());
        QVERIFY(v.s->continueButton()->isVisible());
        QCOMPARE(v.s->continueButton()->text(), QStringLiteral("Continue"));
        v.s->advance();
        QCOMPARE(v.c().roundIndex(), 1);
        QVERIFY(!v.s->glossVisible());
        QVERIFY(waitUntil([&] { return v.cues->size() == 2; }));

        // A replay is announced.
        v.s->replayCue();
        QVERIFY(waitUntil([&] { return v.cues->size() == 3; }));
        QCOMPARE(v.cues->at(2).at(1).toBool(), true);
    }

    void pointsForTimeAndMisses()
    {
        Viri v;
        QVERIFY(v.open(4));
        v.nowMs += 6300;   // ⌊6300 ÷ 180⌋ = 35: no bonus left
        v.c().answer(v.s->round()->answer);
        QCOMPARE(v.score(), expectedScore({{true, rightAnswer(70, 0)}}));
        v.s->advance();
        // A miss first, then the word: one penalty and the bonus of the whole time.
        v.c().answer(v.wrong(0));
        QVERIFY(!v.c().roundResolved());
        QVERIFY(!v.s->glossVisible());
        v.nowMs += 1000;
        v.c().answer(v.s->round()->answer);
        QVERIFY(v.s->glossVisible());
        // The bonus starts at 35 and loses one point per full 180 ms. In the second round ⌊1000 ÷
        // 180⌋ = 5, which leaves 30, and the earlier miss costs its 20 without restarting the
        // clock.
        QCOMPARE(v.score(), expectedScore({{true, rightAnswer(70, 0)}, {false, wrongAnswer(20)}, {true, rightAnswer(70, 30)}}));
    }

    void threeMissesRevealTheWordWithoutItsGloss()
    {
        Viri v;
        QVERIFY(v.open(4));
        const QString word = v.s->round()->answer;
        // The round has three wrong choices, so each is used once and the third miss resolves it.
        // The check at the top of the loop shows that two misses leave it open.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!v.c().roundResolved());
            v.c().answer(v.wrong(i));
        }
        QVERIFY(v.c().roundResolved());
        QCOMPARE(v.c().resolvedAnswer(), word);
        QVERIFY(!v.s->glossVisible());
        QCOMPARE(v.score(), 0);
        QCOMPARE(v.c().session()->answeredCount(), 3);
        // Only a tap or Continue moves on.
        QTest::qWait(100);
        QCOMPARE(v.c().roundIndex(), 0);
        QTest::mouseClick(v.s->frame().body(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(waitUntil([&] { return v.c().roundIndex() == 1; }));
    }

    void finishOnlyOnTheLastPlayRound_data()
    {
        QTest::addColumn<bool>("study");
        QTest::newRow("play") << false;
        QTest::newRow("study") << true;
    }
    void finishOnlyOnTheLastPlayRound()
    {
        QFETCH(bool, study);
        Viri v;
        QVERIFY(v.open(4, study ? GamePlayMode::study : GamePlayMode::play));
        for (int i = 0; i < 4; ++i) {
            v.c().answer(v.s->round()->answer);
            const bool last = i == 3;
            // A study session goes on with another leg after its last round, so the button keeps
            // saying Continue there; a play session ends and says Finish.
            QCOMPARE(v.s->continueButton()->text(), last && !study ? QStringLiteral("Finish") : QStringLiteral("Continue"));
            if (!last)
                v.s->advance();
        }
    }

    void aNextLegStartingOnTheSameWordDoesNotReplayIt()
    {
        Viri v;
        // With a single recorded word each leg must consist of that word, which forces the next
        // leg to open on the round just heard.
        QVERIFY(v.open(1, GamePlayMode::study));
        QCOMPARE(v.c().roundCount(), 1);
        const QString id = v.s->round()->id;
        QVERIFY(waitUntil([&] { return v.cues->size() == 1; }));
        v.c().answer(v.s->round()->answer);
        // The session's address marks the leg: a new leg brings a new session, and the wait below
        // ends once the pointer differs and loading is over.
        const GameSession* first = v.c().session();
        v.s->advance();
        // A leg built from what is already loaded can be ready within the press; while one loads,
        // the continue button is off and answers do nothing.
        if (v.c().loadingNextLeg()) {
            QVERIFY(!v.s->continueButton()->isEnabled());
            v.c().answer(v.s->round()->answer);
        }
        QVERIFY(waitUntil([&] { return v.c().session() != first && !v.c().loadingNextLeg(); }, std::chrono::seconds(20)));
        QCOMPARE(v.s->round()->id, id);
        QTest::qWait(150);
        QCOMPARE(v.cues->size(), 1);
    }

    void noRecordedWordSaysWhatToDo()
    {
        Viri v;
        // A failed load is not thrown to the caller. The controller keeps the message, and the
        // screen remains available to show it.
        QVERIFY(!v.open(0));
        QVERIFY(v.c().loadError());
        QCOMPARE(*v.c().loadError(),
                 QStringLiteral("VIRI needs at least one lexical entry with installed audio. Download a lexicon audio "
                                "pack or broaden Study Scope."));
    }
};

ZYV_TEST_MAIN(TestViriScreen)
} // namespace tst_viri_screen
#include "tst_viri_screen.moc"
