// The ZADAR list, learn and challenge pages with scripted audio and a scripted clock: the list's
// order and search, word steps and speed in learn mode, blanks, countdown and saves in challenge mode.
#include "features/play/models/game_catalog.h"
#include "games/zadar/zadar_challenge_screen.h"
#include "games/zadar/zadar_game_play_screen.h"
#include "games/zadar/zadar_learn_screen.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "platform/paths/app_paths.h"
#include "platform/preferences/preferences.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/zadar_song_fixture.h"

#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Holds what one case needs: a temporary home with a song pack, a navigator, scripted audio and a
// clock that moves only when `now` is changed. Waiting in real time therefore never shifts a song
// position, and positions can be compared exactly.
struct ZadarPages {
    TestHome home;
    FrameHarness harness;
    ZadarScriptedAudio audio;
    int64_t now = 0;
    ZadarGamePlayScreen* list = nullptr;
    std::function<void(ZadarPageArgs&)> extra;

    explicit ZadarPages(std::vector<ZadarSong> songs, GamePlayMode mode = GamePlayMode::play,
                        QStringList categories = {}, QStringList recent = {})
    {
        // The recent ids must be stored before the list is built, or it would not find them. An
        // empty list leaves the preference untouched.
        if (!recent.isEmpty())
            Preferences::shared().setStringList(ZadarGamePlayScreen::kRecentKey, recent);
        // The override has to come before the pack is written and the list is built, so that both
        // use the same folder under the temporary home.
        AppPaths::setDataDirOverride(home.file("data"));
        writeZadarFixturePack(home.file("data/play/zadar/song_pack"), songs, {}, categories);
        GameBuildArgs args{harness.services, *GameCatalog::byId("zadar"), mode, std::nullopt};
        list = new ZadarGamePlayScreen(args);
        // Runs for each page the list opens. `extra` comes last, so a case can replace any of
        // these settings, and it is looked up only then, so setting it after construction works as
        // long as no page is open yet.
        list->setPageSetup([this](ZadarPageArgs& page) {
            page.audio = &audio;
            page.monotonicMs = [this] { return now; };
            page.countdownStep = std::chrono::milliseconds(20);
            if (extra)
                extra(page);
        });
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{"/zadar", {}}, RouteKind::page, list)),
              "zadar list");
        // The list loads its songs asynchronously; returning earlier would let a case read tiles
        // that do not exist yet.
        QVERIFY(waitUntil([this] { return !list->loading(); }));
    }
    // The override is global and would outlive this object, so it is cleared for the next case.
    ~ZadarPages() { AppPaths::setDataDirOverride({}); }

    template <typename Page>
    Page* open(int row = 0)
    {
        // The row counts the tiles as shown now, so recent songs and a search change which song it
        // means.
        list->openSong(list->tiles().at(row)->entry());
        Page* page = nullptr;
        // Waits for the song as well as the page, since the page exists before its song is loaded.
        // The cast gives null if the open page is of another type.
        waitUntil([&] {
            page = qobject_cast<Page*>(list->openPage());
            return page && page->song();
        });
        return page;
    }
    // Learn mode of the first song, then its challenge.
    ZadarChallengeScreen* openChallenge()
    {
        auto* learn = open<ZadarLearnScreen>();
        if (!learn)
            return nullptr;
        learn->openChallengeMode();
        ZadarChallengeScreen* challenge = nullptr;
        // The challenge is a route of its own, so it is looked up at the top of the navigator and
        // not through the list. It counts as ready once it has a session.
        waitUntil([&] {
            const Route* top = harness.navigator().top();
            challenge = top ? qobject_cast<ZadarChallengeScreen*>(top->content()) : nullptr;
            return challenge && challenge->session();
        });
        return challenge && challenge->session() ? challenge : nullptr;
    }
    // The clock moves on and one frame runs.
    void advance(ZadarSongPage* page, int64_t ms)
    {
        // The clock must move before the tick, which reads it to work out the new position. Events
        // are handled afterwards so that work queued by the tick can run; what takes longer still
        // needs waitUntil.
        now += ms;
        page->tick();
        QCoreApplication::processEvents();
    }
};

// Stands in for the random draw, so a case knows its blanks. Indices must be valid and rising, as
// no sorting or checking is done here.
ZadarChallengePlan planOf(const ZadarSong& song, std::initializer_list<int> indices)
{
    ZadarChallengePlan plan;
    plan.song = song;
    const auto words = song.words();
    for (int index : indices) {
        ZadarChallengeBlank blank;
        blank.word = words[size_t(index)];
        blank.id = song.songId + "-blank-" + QString::number(index);
        // Words 1 and 0 serve as the wrong choices, so a blank on either of them would offer the
        // same text twice.
        blank.choices = {blank.word.text, words[1].text, words[0].text};
        // Same lead as the real plan: index 7 at 7000 gives a cue at 4200, index 2 at 2000 gives
        // 0.
        blank.cuePositionMs = std::max<int64_t>(0, blank.word.startMs - 2800);
        plan.blanks.push_back(blank);
    }
    return plan;
}

QStringList titles(const ZadarGamePlayScreen* list)
{
    QStringList out;
    for (auto* tile : list->tiles())
        out << tile->entry().title;
    return out;
}

} // namespace

class TestZadarScreens : public QObject {
    Q_OBJECT
private slots:
    void listOrderSearchAndRecent();
    void learnEndsAtOnceWithoutDuration();
    void learnWordStepsCollapseIntoOneSeek();
    void learnSteppingFromAGap_data();
    void learnSteppingFromAGap();
    void learnSpeedWhilePausedAndRtlButtons();
    void learnBackStopsTheAudioFirst();
    void challengeWithoutBlanksRefusesToStart();
    void challengeCuesAndPause();
    void challengeTimeoutAndBackground();
    void challengeStudySavesCarriesAndRetries();
};

void TestZadarScreens::listOrderSearchAndRecent()
{
    std::vector<ZadarSong> songs;
    // Padding the number to two digits gives s00 to s12, so the default titles also sort in number
    // order.
    for (int i = 0; i < 13; ++i)
        songs.push_back(zadarFixtureSong(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), 3));
    songs[0].title = "beta";
    songs[1].title = "Alpha";
    songs[2].title = "Zeta";
    // A recent id the pack no longer holds is skipped; the rest follow by title, capitals first.
    ZadarPages pages(songs, GamePlayMode::play, {"psalms"}, {"gone", "s02"});
    // Zeta leads as the one recent song still in the pack. Lower-case "beta" sorts after every
    // capital, so it ends up behind Song s12.
    QStringList shown = titles(pages.list);
    QCOMPARE(shown.size(), 13);
    QCOMPARE(shown.mid(0, 3), QStringList({"Zeta", "Alpha", "Song s03"}));
    QCOMPARE(shown.last(), QStringLiteral("beta"));
    QVERIFY(pages.list->tiles().at(0)->recent());
    QVERIFY(!pages.list->tiles().at(1)->recent());

    pages.list->setSearchOpen(true);
    // The text is trimmed and matched without regard to case. Only the first song, titled beta,
    // has the category psalms, so it alone remains.
    pages.list->setSearchText("  PS ");   // the category, in lower case
    QCOMPARE(titles(pages.list), QStringList({"beta"}));
    pages.list->setSearchText("nothing");
    QVERIFY(titles(pages.list).isEmpty());
    QVERIFY(pages.list->findChild<QLabel*>("zadarNoMatch"));
    pages.list->setSearchOpen(false);   // closing empties the search
    QCOMPARE(titles(pages.list).size(), 13);

    // Thirteen songs opened: the oldest falls off; reopening one moves it up without a copy.
    for (const ZadarSong& song : songs) {
        // Entries are made by hand because opening a song reorders the tiles, so a row number
        // would not stay with its song.
        ZadarSongPackEntry entry;
        entry.songId = song.songId;
        entry.manifest = "songs/" + song.songId + ".json";
        pages.list->openSong(entry);
        QVERIFY(waitUntil([&] { return pages.list->openPage(); }));
        pages.harness.navigator().pop();
        QCoreApplication::processEvents();
    }
    // Room for twelve ids: s12 down to s01 remain, and both s00 and the unknown "gone" have
    // dropped out.
    QCOMPARE(pages.list->recentIds().size(), 12);
    QCOMPARE(pages.list->recentIds().first(), QStringLiteral("s12"));
    QVERIFY(!pages.list->recentIds().contains("s00"));
    ZadarSongPackEntry again;
    again.songId = "s05";
    again.manifest = "songs/s05.json";
    pages.list->openSong(again);
    // Checked without waiting: the order changes as soon as the song is opened, not when its page
    // is ready.
    QCOMPARE(pages.list->recentIds().first(), QStringLiteral("s05"));
    QCOMPARE(pages.list->recentIds().count("s05"), 1);
    // The preference is written too, so the order survives a new list.
    QCOMPARE(Preferences::shared().getStringList(ZadarGamePlayScreen::kRecentKey)->first(), QStringLiteral("s05"));
}

void TestZadarScreens::learnEndsAtOnceWithoutDuration()
{
    ZadarPages pages({zadarFixtureSong("empty", 0)});
    auto* learn = pages.open<ZadarLearnScreen>();
    QVERIFY(learn);
    learn->togglePlayback();
    QVERIFY(waitUntil([&] { return learn->playing(); }));
    // A song without words is already over at the first frame, so playback stops, the position
    // stays at 0 and not 16, and the ticker ends.
    pages.advance(learn, 16);
    QVERIFY(!learn->playing());
    QCOMPARE(learn->positionMs(), 0);
    QVERIFY(!learn->tickerActive());
}

void TestZadarScreens::learnWordStepsCollapseIntoOneSeek()
{
    // Stepping has to work alike in both states, but it must neither start a paused song nor stop
    // a playing one.
    for (bool playing : {true, false}) {
        ZadarPages pages({zadarFixtureSong("s1", 12)});
        auto* learn = pages.open<ZadarLearnScreen>();
        learn->togglePlayback();
        QVERIFY(waitUntil([&] { return learn->playing(); }));
        pages.advance(learn, 100);   // inside word 0
        if (!playing) {
            learn->togglePlayback();
            QVERIFY(waitUntil([&] { return learn->paused(); }));
        }
        for (int i = 0; i < 5; ++i)
            learn->seekToWordOffset(1);
        // Position and highlight follow each step at once, five steps from word 0 reaching 5000
        // ms, while the audio waits for the last step.
        QCOMPARE(learn->positionMs(), 5000);
        QCOMPARE(learn->lyrics()->activeWord()->wordId, QStringLiteral("s1-w5"));
        QVERIFY(pages.audio.seeks.isEmpty());   // collapsed for 420 ms
        QVERIFY(waitUntil([&] { return !pages.audio.seeks.isEmpty(); }));
        // Waits through one more collapse period, so that a late second seek would show up in the
        // list.
        QTest::qWait(ZadarLearnScreen::kSeekCollapseMs + 100);
        QCOMPARE(pages.audio.seeks, QList<int64_t>({5000}));
        // Playing goes on from there, at real time.
        if (playing) {
            QVERIFY(learn->tickerActive());
            // The scripted clock stood still during the waits, so 1000 ms more leads from 5000 to
            // exactly 6000, the start of word 6.
            pages.advance(learn, 1000);
            QCOMPARE(learn->lyrics()->activeWord()->wordId, QStringLiteral("s1-w6"));
        } else {
            QVERIFY(learn->paused());
            QVERIFY(!learn->tickerActive());
        }
    }
}

void TestZadarScreens::learnSteppingFromAGap_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    // A step from a gap counts from the word that comes next. At 2900 ms that is word 3, so one
    // forward is word 4 at 4000 and one back is word 2 at 2000.
    QTest::newRow("next") << 1 << 4000;
    QTest::newRow("previous") << -1 << 2000;
}

void TestZadarScreens::learnSteppingFromAGap()
{
    QFETCH(int, offset);
    QFETCH(int, position);
    ZadarPages pages({zadarFixtureSong("s1", 8)});
    auto* learn = pages.open<ZadarLearnScreen>();
    learn->togglePlayback();
    QVERIFY(waitUntil([&] { return learn->playing(); }));
    pages.advance(learn, 2900);   // in the gap before word 3
    // Word 2 has ended and word 3 has not begun, so no word is highlighted.
    QVERIFY(!learn->lyrics()->activeWord());
    learn->seekToWordOffset(offset);
    QCOMPARE(learn->positionMs(), position);
}

void TestZadarScreens::learnSpeedWhilePausedAndRtlButtons()
{
    ZadarPages pages({zadarFixtureSong("r1", 8, true)});
    auto* learn = pages.open<ZadarLearnScreen>();
    // Right to left: the left button moves on.
    QCOMPARE(learn->leftWordButton()->toolTip(), QStringLiteral("Next word"));
    QCOMPARE(learn->rightWordButton()->toolTip(), QStringLiteral("Previous word"));
    // click() does nothing on a disabled button, so it is enabled by hand first.
    learn->leftWordButton()->setEnabled(true);
    learn->leftWordButton()->click();
    QCOMPARE(learn->positionMs(), 1000);
    learn->togglePlayback();
    QVERIFY(waitUntil([&] { return learn->playing(); }));
    pages.advance(learn, 1500);
    learn->togglePlayback();
    QVERIFY(waitUntil([&] { return learn->paused(); }));
    // Counted before the speed change, so that a play call caused by it would be noticed.
    const int playsBefore = int(pages.audio.plays.size());
    learn->setPlaybackSpeed(0.9);
    QVERIFY(waitUntil([&] { return learn->playbackSpeed() == 0.9; }));
    QVERIFY(learn->paused());
    QCOMPARE(int(pages.audio.plays.size()), playsBefore);   // nothing starts
    QCOMPARE(pages.audio.speed, 0.9);
    learn->togglePlayback();   // resumes at the new speed
    QVERIFY(waitUntil([&] { return learn->playing(); }));
    const int64_t from = learn->positionMs();
    pages.advance(learn, 1000);
    // The position follows the clock times the speed: 1000 ms at 0.9 is 900 ms of song.
    QCOMPARE(learn->positionMs(), from + 900);
    QCOMPARE(pages.audio.plays.last().id, QStringLiteral("zadar.r1"));
}

void TestZadarScreens::learnBackStopsTheAudioFirst()
{
    ZadarPages pages({zadarFixtureSong("s1", 8)});
    auto* learn = pages.open<ZadarLearnScreen>();
    learn->togglePlayback();
    QVERIFY(waitUntil([&] { return learn->playing(); }));
    // Compared as a difference, because starting playback may already have called stop.
    const int stops = pages.audio.stops;
    const int depth = pages.harness.navigator().depth();
    // maybePop lets the page handle the step back first, so it can stop its audio before the route
    // goes.
    spawn(pages.harness.navigator().maybePop(), "back");
    QVERIFY(waitUntil([&] { return pages.harness.navigator().depth() == depth - 1; }));
    QVERIFY(pages.audio.stops > stops);
}

void TestZadarScreens::challengeWithoutBlanksRefusesToStart()
{
    // Three words leave nothing between the edges. The session still exists with no blanks, so
    // openChallenge succeeds and the refusal comes only on Play.
    ZadarPages pages({zadarFixtureSong("s1", 3)});   // the first two and the last word are never blanks
    ZadarChallengeScreen* challenge = pages.openChallenge();
    QVERIFY(challenge);
    QVERIFY(challenge->session()->blanks().empty());
    challenge->playAction();
    QVERIFY(waitUntil([&] { return pages.harness.snackText() == "This song does not have enough challenge words yet."; }));
    QVERIFY(!challenge->playing());
    QVERIFY(pages.audio.plays.isEmpty());
}

void TestZadarScreens::challengeCuesAndPause()
{
    const ZadarSong song = zadarFixtureSong("s1", 10);
    ZadarPages pages({song});
    // Word 2 starts at 2000 ms: its cue is at 0. Word 3's cue (200 ms) overlaps it.
    pages.extra = [song](ZadarPageArgs& args) { args.plan = [song](const ZadarSong&) { return planOf(song, {2, 3, 7}); }; };
    // The plan is made when the challenge opens, so `extra` has to be set before this call.
    ZadarChallengeScreen* challenge = pages.openChallenge();
    QVERIFY(challenge);
    QCOMPARE(challenge->lyrics()->chip("s1-w2")->shownText(), QStringLiteral("____"));
    challenge->playAction();
    QVERIFY(waitUntil([&] { return challenge->playing(); }));
    QCOMPARE(pages.audio.plays.last().id, QStringLiteral("zadar.challenge.s1"));
    pages.advance(challenge, 16);
    QVERIFY(challenge->answerPanelShown());   // offered from the first frame
    QCOMPARE(challenge->choiceButtons().size(), 3);
    // Only the earlier of two overlapping blanks is offered; once answered, the next at once.
    challenge->answer(song.words()[2].text);
    QCOMPARE(*challenge->status(), QStringLiteral("Correct"));
    // Answering moves the session straight to the next blank, although the clock still stands at
    // 16 ms.
    QCOMPARE(challenge->session()->currentBlank()->word.index, 3);
    QVERIFY(challenge->answerPanelShown());
    QVERIFY(challenge->playing());   // the music goes on
    // The music reaches word 3: it waits there, counting down.
    pages.advance(challenge, 3000);
    QVERIFY(waitUntil([&] { return challenge->awaiting(); }));
    // The frame came at 3016 ms, but the position is held at the start of the word, so the music
    // neither gives it away nor skips part of it.
    QCOMPARE(challenge->positionMs(), 3000);
    QCOMPARE(*challenge->status(), QStringLiteral("Choose the missing word"));
    challenge->answer("w9");
    QCOMPARE(*challenge->status(), QStringLiteral("Try again"));
    // A wrong choice takes 10 from the 100 earned before and does not end the pause.
    QCOMPARE(challenge->shownScore(), 90);
    QVERIFY(challenge->awaiting());
    // The countdown goes on after a wrong guess; it runs in real time, without the scripted clock.
    QVERIFY(waitUntil([&] { return challenge->secondsLeft() < ZadarChallengeScreen::kCountdownSeconds; }));
    challenge->answer(song.words()[3].text);   // 60, and the music resumes from the word's start
    QVERIFY(waitUntil([&] { return challenge->playing(); }));
    // An answer at the pause earns 60: 90 + 60 = 150.
    QCOMPARE(challenge->shownScore(), 150);
    QCOMPARE(pages.audio.plays.last().fromMs, 3000);
}

void TestZadarScreens::challengeTimeoutAndBackground()
{
    const ZadarSong song = zadarFixtureSong("s1", 10);
    ZadarPages pages({song});
    pages.extra = [song](ZadarPageArgs& args) { args.plan = [song](const ZadarSong&) { return planOf(song, {4, 7}); }; };
    ZadarChallengeScreen* challenge = pages.openChallenge();
    QVERIFY(challenge);
    challenge->playAction();
    QVERIFY(waitUntil([&] { return challenge->playing(); }));
    pages.advance(challenge, 4000);
    QVERIFY(waitUntil([&] { return challenge->awaiting(); }));
    // No choice: after the countdown the word is revealed and the music resumes.
    QVERIFY(waitUntil([&] { return challenge->playing(); }));
    QVERIFY(challenge->session()->blanks()[0].revealed);
    // The timeout would cost 25, but the score is held at zero.
    QCOMPARE(challenge->shownScore(), 0);
    // Sent to the background during the next countdown: it stops; Play restarts, answers kept.
    pages.advance(challenge, 3000);
    // From 4000 the clock moves on to 7000, the start of the second blank.
    QVERIFY(waitUntil([&] { return challenge->awaiting(); }));
    // Calls the route callback directly instead of pushing another route over the page.
    challenge->didPushNext();
    QVERIFY(waitUntil([&] { return challenge->pausedOutside(); }));
    const int seconds = challenge->secondsLeft();
    // 100 ms is five countdown steps, so a countdown still running would have changed the number.
    QTest::qWait(100);
    QCOMPARE(challenge->secondsLeft(), seconds);
    QCOMPARE(challenge->mainButton()->text(), QStringLiteral("Play"));
    challenge->togglePlayback();
    QVERIFY(waitUntil([&] { return challenge->playing() && !challenge->awaiting(); }));
    // Play starts the song from the beginning, but the session is kept, so the first word stays
    // revealed.
    QCOMPARE(pages.audio.plays.last().fromMs, 0);
    QVERIFY(challenge->session()->blanks()[0].revealed);
    // The last blank times out too: the completion bonus still comes.
    pages.advance(challenge, 7000);
    // The clock runs from 0 to 7000 in one frame. Word 4 is settled and does not stop the music
    // again, so the pause comes at word 7.
    QVERIFY(waitUntil([&] { return challenge->session()->isComplete(); }));
    // The second timeout also leaves 0, and the bonus of 150 is added after it.
    QCOMPARE(challenge->session()->score(), 150);
}

void TestZadarScreens::challengeStudySavesCarriesAndRetries()
{
    const ZadarSong song = zadarFixtureSong("s1", 6);
    ZadarPages pages({song}, GamePlayMode::study);
    int attempts = 0;
    QStringList saved;
    pages.extra = [&](ZadarPageArgs& args) {
        args.plan = [song](const ZadarSong&) { return planOf(song, {3}); };
        args.saveResult = [&](std::shared_ptr<const GameResult> result) -> QCoro::Task<> {
            // The first save fails on purpose, so the page has to keep its result for another try.
            if (++attempts == 1)
                throw UserFacingError(QStringLiteral("disk full"));
            saved << result->sessionId;
            co_return;
        };
    };
    ZadarChallengeScreen* challenge = pages.openChallenge();
    QVERIFY(challenge);
    challenge->playAction();
    QVERIFY(waitUntil([&] { return challenge->playing(); }));
    pages.advance(challenge, 16);
    challenge->answer(song.words()[3].text);
    // The only blank is answered before the music reaches it, so 100 and the bonus of 150 come
    // together.
    QCOMPARE(challenge->shownScore(), 250);
    pages.advance(challenge, 7000);   // the end of the song
    QVERIFY(waitUntil([&] { return pages.harness.snackText().startsWith("Unable to save this song session: disk full"); }));
    // A failed save must release the finishing state, or the page would stay stuck at the end of
    // the song.
    QVERIFY(!challenge->finishing());
    // Retry saves the same result once; the score is carried and the song starts with new blanks.
    QCOMPARE(pages.harness.frame->snackBar().actionLabel(), QStringLiteral("Retry"));
    auto* retry = pages.harness.frame->snackBar().findChild<QToolButton*>();
    QVERIFY(retry);
    retry->click();
    // The new run starts only after a successful save, so both conditions are awaited together.
    QVERIFY(waitUntil([&] { return saved.size() == 1 && challenge->playing(); }));
    QCOMPARE(attempts, 2);
    QVERIFY(saved.first().startsWith("zadar-") && saved.first().endsWith("-s1"));
    QCOMPARE(challenge->carriedScore(), 250);
    // The new session counts from zero; the page adds the carried 250 to it for display, so the
    // learner sees no drop.
    QCOMPARE(challenge->session()->score(), 0);
    QCOMPARE(challenge->shownScore(), 250);
    QVERIFY(challenge->session()->currentBlank());   // a new run, its blanks open again
}

ZYV_TEST_MAIN(TestZadarScreens)
#include "tst_zadar_screens.moc"
