// Verse audio of the reader with fake playback and lookup services: the button's stop and start,
// continuous play across chapters to the corpus end, the length estimate and the playback speed,
// the auto-scroll of a long verse, leaving the screen, a machine without a sound device, and the
// audio button's availability.
#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "core/audio/bible_audio_services.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/assets/asset_bundle.h"
#include "platform/http/zyv_api_config.h"
#include "support/fake_http_server.h"
#include "features/read/audio/verse_audio_button.h"
#include "features/read/audio/verse_audio_controller.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <map>
#include <set>
#include <tuple>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// Runs the real VerseAudioController and VerseAudioButton against in-memory fakes that the shell
// harness registers in its service container. AudioReader joins the parts: its hooks answer the
// controller from plain fields, and its accessors reach the fakes behind the container. A test
// sets fields and settings first, presses, ends the clip by hand and then reads what the fakes
// recorded. No clip ends by itself, so continuous play moves on only when a test calls finish() or
// finishHeard(). Steps the controller takes after a clip's end go through the event loop, so their
// results are awaited with QTRY macros or after processEvents.
QString keyOf(int book, int chapter, int verse) { return QStringLiteral("%1.%2.%3").arg(book).arg(chapter).arg(verse); }

// Plays nothing and moves through the playback states at once, keeping a record of what it was
// asked. A clip stays in the playing state until finish() or stop() is called.
class FakePlayback final : public AudioPlaybackService {
public:
    std::vector<VerseAudioMetadata> played;
    std::vector<double> speeds;
    int stops = 0;
    bool failPlay = false;

    // The loading state comes before the failure check, so a failing clip goes through loading and
    // error before the exception. The clip's length argument plays no part here.
    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds) override
    {
        setState(AudioPlaybackState::loading);
        if (failPlay) {
            setState(AudioPlaybackState::error);
            throw AudioPlaybackException(QStringLiteral("No playable audio source found."));
        }
        // Recorded only past the failure check, so the list holds just the clips that really
        // started, and tests can read its size as the number of plays.
        played.push_back(metadata);
        setState(AudioPlaybackState::playing);
        co_return;
    }
    // The clip comes to its end.
    void finish() { setState(AudioPlaybackState::stopped); }
    QCoro::Task<void> pause() override
    {
        setState(AudioPlaybackState::paused);
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        setState(AudioPlaybackState::playing);
        co_return;
    }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    // Ends in the same stopped state as finish(), so the state alone does not tell a stop from the
    // natural end of a clip. The counter lets a test see which of the two happened.
    QCoro::Task<void> stop() override
    {
        ++stops;
        setState(AudioPlaybackState::stopped);
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double speed) override
    {
        speeds.push_back(speed);
        co_return;
    }
    // A player that plays every clip at one speed, whatever it is asked.
    std::optional<double> onlySpeed;
    // Zero stands for a player that cannot tell the clip's length. The controller is then expected
    // to go by the duration the lookup gave.
    std::chrono::milliseconds clipDuration{};
    // The fixed speed wins, then the last speed asked for, then 1.0. After setPlaybackSpeed(0.5)
    // this gives 0.5, but with onlySpeed at 1.0 it gives 1.0 although 0.5 is still recorded in
    // speeds.
    double effectivePlaybackSpeed() const override
    {
        return onlySpeed ? *onlySpeed : speeds.empty() ? 1.0 : speeds.back();
    }
    std::chrono::milliseconds duration() const override { return clipDuration; }
    void dispose() override {}
    QStringList playedIds() const
    {
        QStringList ids;
        for (const auto& m : played)
            ids << m.id;
        return ids;
    }
};

class FakeBibleAudio final : public BibleAudioService {
public:
    // Holds keys in the form keyOf builds, such as 1.2.1. Playback lookup and button availability
    // both read this set, so one change to it affects both.
    std::set<QString> covered;
    // Given out for every covered verse. At zero the controller has no listed length and falls
    // back to its estimate from the verse's words.
    int64_t durationMs = 0;
    bool failLookup = false;
    int lookupDelayMs = 0;
    bool failAvailability = false;
    // Kept per verse rather than as one value, so that an earlier question can be answered after a
    // later one.
    std::map<QString, int> availabilityDelayMs;
    QStringList prefetched;

    // Tells two bad outcomes apart: an uncovered verse gives an empty result, while a failed
    // lookup throws. The reader shows a different message for each.
    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int book, int chapter, int verse) override
    {
        // Suspends only when a delay is set; otherwise the coroutine runs straight to its result.
        // The failure flag and the covered set are read after the wait, so changes made meanwhile
        // count.
        if (lookupDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(lookupDelayMs));
        if (failLookup)
            throw UserFacingError(QStringLiteral("download failed"));
        const QString key = keyOf(book, chapter, verse);
        if (!covered.count(key))
            co_return std::nullopt;
        // The path is made up from the key, and FakePlayback never opens it.
        co_return VerseAudioMetadata{key, durationMs, QString(), QStringLiteral("/audio/") + key + ".mp3"};
    }
    // Has its own failure flag, so a test can break the button's availability check without
    // breaking the lookup that playback uses.
    QCoro::Task<bool> hasAudioForVerse(int book, int chapter, int verse) override
    {
        const QString key = keyOf(book, chapter, verse);
        const auto delay = availabilityDelayMs.find(key);
        if (delay != availabilityDelayMs.end())
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay->second));
        if (failAvailability)
            throw UserFacingError(QStringLiteral("no manifest"));
        co_return covered.count(key) > 0;
    }
    // Notes the chapter before it throws, so a test can prove both that the prefetch was asked for
    // and that its failure leaves playback alone.
    QCoro::Task<void> prefetchAroundVerse(int book, int chapter) override
    {
        prefetched << QStringLiteral("%1.%2").arg(book).arg(chapter);
        throw UserFacingError(QStringLiteral("prefetch failed"));   // ignored by the reader
        // Never reached, but it makes this function a coroutine. Without it the exception would
        // leave the call itself instead of being stored in the returned task.
        co_return;
    }
};

// Makes the container build its playback service again.
class PlaybackSwitch final : public ChangeNotifier {
public:
    void flip() { notifyListeners(); }
};

// The switch takes the playback's place, and the playback it rebuilds comes right after it.
constexpr int kPlaybackSwitch = entries::kAudioPlaybackService;
constexpr int kSwitchedPlayback = entries::kAudioPlaybackService + 1;

// Builds a verse of count words whose first blank entries hold only spaces. For example, words(15,
// 3) gives 3 blank words followed by 12 real ones. Only originalWord is filled in.
std::vector<VerseWord> words(int count, int blank = 0)
{
    std::vector<VerseWord> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)].originalWord = i < blank ? QStringLiteral("  ") : QStringLiteral("דבר");
    return out;
}

// A reader stepping through a short corpus: Genesis 1:1-2, 2:1 and Exodus 1:1 by default, each
// verse covered by audio unless told otherwise, with a scroll area the auto-scroll can move.
struct AudioReader {
    TestHome home;
    std::unique_ptr<ShellHarness> h;
    std::vector<VerseAudioVerse> verses;
    size_t index = 0;
    int navigations = 0;
    bool chapterView = false;
    bool output = true;
    bool shown = true;
    // The extent is how far the text can scroll beyond the viewport, so the default of 0 means
    // everything fits. The offset stays at 0 during a test, since the animateTo hook records a
    // glide without moving anything.
    double viewport = 400, extent = 0, offset = 0;
    // One entry for each glide asked for: the target offset, the length in milliseconds and the
    // easing curve.
    std::vector<std::tuple<double, int, QEasingCurve::Type>> animations;
    // Declared last and therefore destroyed first, while the harness services and the fields its
    // hooks read still exist. Keep it below them.
    std::unique_ptr<VerseAudioController> controller;

    // The harness has to exist before the verses are filled in, because bible() fetches the fake
    // from its container. The controller comes last, once the hooks are complete.
    explicit AudioReader(bool replaceablePlayback = false)
    {
        h = std::make_unique<ShellHarness>(
            [replaceablePlayback](ServiceContainer& c) {
                if (replaceablePlayback) {
                    c.addNotifying<PlaybackSwitch>(kPlaybackSwitch, [](ServiceContainer&) { return std::make_shared<PlaybackSwitch>(); });
                    // The playback is derived from the switch, so a flip makes the container build
                    // a new FakePlayback. The new one starts idle and with empty records.
                    c.addDerived<AudioPlaybackService, PlaybackSwitch>(
                        kSwitchedPlayback, [](ServiceContainer& s) -> std::shared_ptr<AudioPlaybackService> {
                            s.get<PlaybackSwitch>();
                            return std::make_shared<FakePlayback>();
                        });
                } else {
                    c.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService, [](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
                        return std::make_shared<FakePlayback>();
                    });
                }
                c.addCreated<BibleAudioService>(entries::kBibleAudioService, [](ServiceContainer&) -> std::shared_ptr<BibleAudioService> {
                    return std::make_shared<FakeBibleAudio>();
                });
            },
            QSize(900, 640), true);
        // This screen serves as the host: the controller below and the buttons in the tests are
        // given h->top().
        h->push(QStringLiteral("/settings"));
        // The order matters, since a step to the next verse is a step to the next entry. Index 1
        // is the end of a chapter, index 2 the end of a book and index 3 the end of the corpus.
        for (auto [b, c, v] : {std::tuple{1, 1, 1}, std::tuple{1, 1, 2}, std::tuple{1, 2, 1}, std::tuple{2, 1, 1}}) {
            verses.push_back(VerseAudioVerse{b, c, v, words(5)});
            bible().covered.insert(keyOf(b, c, v));
        }
        VerseAudioHooks hooks;
        // An index past the end gives no verse instead of reading outside the list.
        hooks.currentVerse = [this]() -> std::optional<VerseAudioVerse> {
            return index < verses.size() ? std::optional(verses[index]) : std::nullopt;
        };
        hooks.navigateVerse = [this](int step) { return stepVerse(this, step); };
        hooks.isShown = [this] { return shown; };
        hooks.chapterView = [this] { return chapterView; };
        hooks.hasAudioOutput = [this] { return output; };
        hooks.scroll.viewportHeight = [this] { return viewport; };
        hooks.scroll.maxExtent = [this] { return extent; };
        hooks.scroll.offset = [this] { return offset; };
        // Only records the request, so a test can check target, length and curve without waiting
        // for the glide to run.
        hooks.scroll.animateTo = [this](double to, int ms, QEasingCurve curve) {
            animations.emplace_back(to, ms, curve.type());
        };
        controller = std::make_unique<VerseAudioController>(h->services, &settings(), std::move(hooks), h->top());
    }

    // Static, with the reader as a parameter, so the coroutine frame keeps its own copy of the
    // pointer and does not depend on a lambda's captures. A refused step returns false and changes
    // neither index nor navigations. From index 3 a step of 1 gives 4, which is not below the size
    // of 4, so the controller learns that the corpus has ended.
    static QCoro::Task<bool> stepVerse(AudioReader* r, int step)
    {
        // Worked out as a signed number: a step of -1 from index 0 gives -1 and is refused, where
        // an unsigned sum would wrap round to a huge index.
        const auto next = static_cast<long>(r->index) + step;
        if (next < 0 || next >= static_cast<long>(r->verses.size()))
            co_return false;
        r->index = static_cast<size_t>(next);
        ++r->navigations;
        co_return true;
    }

    // The cast holds because the constructor registers a FakePlayback under this interface. The
    // service is fetched anew on each call, so after a flip this gives the new player; do not keep
    // a reference across one.
    FakePlayback& playback() { return static_cast<FakePlayback&>(h->services.get<AudioPlaybackService>()); }
    FakeBibleAudio& bible() { return static_cast<FakeBibleAudio&>(h->services.get<BibleAudioService>()); }
    DisplaySettings& settings() { return h->services.get<DisplaySettings>(); }
    SnackBarHost& snackBar() { return h->component->snackBar(); }
    QString snack() { return h->snackText(); }
    // Acts as a toggle, just like the reader's button: it stops a playing verse and otherwise
    // starts the current one. The task is run to its end before this returns.
    void press() { runTask(controller->playCurrentVerseAudio()); }
    // The playing clip ends after it was heard for a while.
    void finishHeard()
    {
        // An end within kInstantEndMs is taken as a missing sound device. The extra 30 ms put this
        // end beyond that limit, so it counts as a verse that was heard.
        QTest::qWait(VerseAudioController::kInstantEndMs + 30);
        playback().finish();
    }
};

} // namespace

// Qt Test runs the private slots as tests and feeds each one that has a matching _data slot with
// its rows. The class has no members, so no state passes from one test to the next through it.
class TestVerseAudio : public QObject {
    Q_OBJECT
private slots:
    void stopAndStart();
    void continuousAcrossChapterToCorpusEnd();
    void continuousEndsSilentlyAtVerseWithoutAudio();
    void missingAudioOffersUpdateStatus();
    void failures_data();
    void failures();
    void estimate_data();
    void estimate();
    void speed_data();
    void speed();
    void autoScroll_data();
    void autoScroll();
    void scrollFollowsTheSound_data();
    void scrollFollowsTheSound();
    void leaving_data();
    void leaving();
    void noOutputDevice();
    void instantEndIsNoOutput();
    void followsReplacedPlayback();
    void buttonAppearance_data();
    void buttonAppearance();
    void buttonDropsStaleAnswers();
    void buttonOverShippedGenesisAudio();
};

void TestVerseAudio::stopAndStart()
{
    AudioReader r;
    r.settings().setAudioPlaybackSpeed(1.5);
    QSignalSpy states(r.controller.get(), &VerseAudioController::playbackStateChanged);
    // Holds the lookup open for 100 ms, so that the loading message can be seen before the verse
    // plays.
    r.bible().lookupDelayMs = 100;
    // Starts the press without waiting for it, unlike press(). The checks below run while the
    // lookup is pending, and finish() then brings the task to its end.
    StartedTask<void> first(r.controller->playCurrentVerseAudio());
    QCOMPARE(r.snack(), QStringLiteral("Loading audio..."));
    QVERIFY(r.snackBar().remainingMs() > SnackBarHost::kDisplayMs);   // 10 s, not the usual 4
    first.finish();
    r.bible().lookupDelayMs = 0;
    QCOMPARE(r.playback().playedIds(), QStringList{keyOf(1, 1, 1)});
    QCOMPARE(r.playback().speeds, std::vector<double>{1.5});
    QCOMPARE(r.controller->playbackState(), AudioPlaybackState::playing);
    QVERIFY(!states.isEmpty());
    QVERIFY(r.snack().isEmpty());   // "Loading audio..." is taken down once the verse plays
    // Awaited because the prefetch may come after the press has finished. The fake throws here
    // too, and no message may come of it.
    QTRY_COMPARE(r.bible().prefetched, QStringList{QStringLiteral("1.1")});

    // Turned on while a verse is already playing. The next press must still stop that verse, and
    // the setting takes effect only with the start after it.
    r.settings().setContinuousVerseAudio(true);
    r.press();   // playing: stops
    QCOMPARE(r.playback().stops, 1);
    QCOMPARE(r.controller->playbackState(), AudioPlaybackState::stopped);
    QVERIFY(!r.controller->continuousPlay());
    QCOMPARE(r.navigations, 0);   // the stop is no end of a verse

    r.press();   // stopped: plays the current verse again, now continuously
    QCOMPARE(r.playback().played.size(), size_t(2));
    QVERIFY(r.controller->continuousPlay());
}

void TestVerseAudio::continuousAcrossChapterToCorpusEnd()
{
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.index = 1;   // Genesis 1:2, the chapter's last verse
    r.press();
    r.finishHeard();
    // The step to the next verse and its lookup follow the clip's end through the event loop, so
    // the second play is awaited.
    QTRY_COMPARE(r.playback().played.size(), size_t(2));
    QCOMPARE(r.playback().played.back().id, keyOf(1, 2, 1));   // the next chapter
    r.finishHeard();
    QTRY_COMPARE(r.playback().played.size(), size_t(3));
    QCOMPARE(r.playback().played.back().id, keyOf(2, 1, 1));   // the next book
    QVERIFY(r.controller->continuousPlay());
    // The reader stands on the last entry here, so navigateVerse answers false. That must end
    // continuous play with a message and start no fourth clip.
    r.finishHeard();
    QTRY_COMPARE(r.snack(), QStringLiteral("Continuous audio reached the end."));
    QVERIFY(!r.controller->continuousPlay());
    QCOMPARE(r.playback().played.size(), size_t(3));
    // 4 s; a coarse timer may run up to 5 % long.
    QVERIFY(r.snackBar().remainingMs() > SnackBarHost::kDisplayMs - 1000);
    // Whole-number arithmetic for 5 % more: 4000 * 21 / 20 = 4200 ms.
    QVERIFY(r.snackBar().remainingMs() <= SnackBarHost::kDisplayMs * 21 / 20);
}

// Running into an uncovered verse during continuous play ends it without a message, whereas a
// press on such a verse shows one. The reader has already moved to that verse, hence the one
// navigation.
void TestVerseAudio::continuousEndsSilentlyAtVerseWithoutAudio()
{
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.bible().covered.erase(keyOf(1, 1, 2));
    r.press();
    r.finishHeard();
    QTRY_COMPARE(r.navigations, 1);
    QTRY_VERIFY(!r.controller->continuousPlay());
    QCOMPARE(r.playback().played.size(), size_t(1));
    QVERIFY(r.snack().isEmpty());
}

void TestVerseAudio::missingAudioOffersUpdateStatus()
{
    AudioReader r;
    r.bible().covered.clear();
    r.press();
    QCOMPARE(r.snack(), QStringLiteral("No downloaded Bible audio covers this verse."));
    QCOMPARE(r.snackBar().actionLabel(), QStringLiteral("Update Status"));
    QCOMPARE(r.snackBar().remainingMs(), -1);   // waits for the learner
    QVERIFY(r.playback().played.empty());
    {
        // The message and the button's playing and loading faces, for a look in both themes.
        VerseAudioButton playing(r.h->services, r.h->top()), loading(r.h->services, r.h->top());
        // The states are set by hand and no verse is given: a button that is playing or loading
        // shows itself whatever its availability.
        playing.setPlaybackState(AudioPlaybackState::playing);
        loading.setPlaybackState(AudioPlaybackState::loading);
        playing.move(20, 80);
        loading.move(80, 80);
        // The callback presses again so that the message is on screen for the shots.
        saveThemeShots(*r.h, QStringLiteral("verse-audio"), [&r] { r.press(); });
    }
    auto* action = r.snackBar().findChild<QToolButton*>(QStringLiteral("snackBarAction"));
    QVERIFY(action);
    QTest::mouseClick(action, Qt::LeftButton);
    QTRY_COMPARE(r.h->navigator().top()->name(), QStringLiteral("/updates"));
    QVERIFY(r.snack().isEmpty());
}

void TestVerseAudio::failures_data()
{
    QTest::addColumn<bool>("lookupFails");
    QTest::newRow("lookup") << true;
    QTest::newRow("playback") << false;
}

// Either failing step must lead to the same message, end continuous play and leave no planned
// duration behind. Continuous play is switched on first, so that its end can be checked.
void TestVerseAudio::failures()
{
    QFETCH(bool, lookupFails);
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.bible().failLookup = lookupFails;
    r.playback().failPlay = !lookupFails;
    r.press();
    QCOMPARE(r.snack(), QStringLiteral("Unable to load verse audio. Check your connection and try again."));
    QVERIFY(!r.controller->continuousPlay());
    QVERIFY(!r.controller->effectiveDurationMs());
}

// The estimate is 650 ms a word plus 1500 ms, held between 7000 and 60000. Five words give 4750
// and are raised to 7000, twelve give 9300, and 200 give 131500 and are cut to 60000.
void TestVerseAudio::estimate_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("blank");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("5 words: the floor") << 5 << 0 << qint64(7000);
    // Counted as one word this is 2150 ms, which the floor also raises to 7000.
    QTest::newRow("no words count as one") << 0 << 0 << qint64(7000);
    QTest::newRow("12 words") << 12 << 0 << qint64(12 * 650 + 1500);
    QTest::newRow("blank words do not count") << 15 << 3 << qint64(12 * 650 + 1500);
    QTest::newRow("200 words: the ceiling") << 200 << 0 << qint64(60000);
}

void TestVerseAudio::estimate()
{
    QFETCH(int, count);
    QFETCH(int, blank);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(VerseAudioController::estimatedVerseAudioDurationMs(words(count, blank))), expected);
}

// The duration is divided by the speed and rounded: 9001 / 2 is 4500.5 and becomes 4501, and 9000
// / 0.75 is 12000. A speed of zero or less is replaced by 1, which also keeps the division from
// failing.
void TestVerseAudio::speed_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("normal") << qint64(9001) << 1.0 << qint64(9001);
    QTest::newRow("twice as fast halves it") << qint64(9001) << 2.0 << qint64(4501);
    QTest::newRow("zero counts as one") << qint64(9000) << 0.0 << qint64(9000);
    QTest::newRow("negative counts as one") << qint64(9000) << -2.0 << qint64(9000);
    QTest::newRow("slower lengthens it") << qint64(9000) << 0.75 << qint64(12000);
}

void TestVerseAudio::speed()
{
    QFETCH(qint64, durationMs);
    QFETCH(double, speed);
    QFETCH(qint64, expected);
    QCOMPARE(qint64(VerseAudioController::effectiveVerseDurationMs(durationMs, speed)), expected);
}

void TestVerseAudio::autoScroll_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("extent");
    QTest::addColumn<bool>("chapterView");
    QTest::addColumn<bool>("autoScrollOn");
    QTest::addColumn<qint64>("effective");   // -1: nothing planned
    QTest::addColumn<int>("glideMs");        // -1: no scroll
    // Viewport 400: an extent of 600 shows 40 % of the verse; the glide waits 20 % of the verse
    // and takes the other 60 %.
    QTest::newRow("long verse") << qint64(1000) << 1.0 << 600.0 << false << true << qint64(1000) << 600;
    // 1000 ms at double speed are heard in 500 ms, and 60 % of that gives a glide of 300 ms.
    QTest::newRow("twice as fast") << qint64(1000) << 2.0 << 600.0 << false << true << qint64(500) << 300;
    // With no listed length, five words are estimated at 7000 ms, which double speed halves to
    // 3500. The -2 tells the test to stop after checking that number.
    QTest::newRow("estimated from 5 words") << qint64(0) << 2.0 << 600.0 << false << true << qint64(3500) << -2;
    // 400 of 401 are visible, about 99.75 %. The duration is still worked out and only the glide
    // is left out, unlike the last two rows, where nothing is planned at all.
    QTest::newRow("fits on screen") << qint64(1000) << 1.0 << 1.0 << false << true << qint64(1000) << -1;
    QTest::newRow("99.6 % visible") << qint64(1000) << 1.0 << 1.6 << false << true << qint64(1000) << -1;
    QTest::newRow("chapter view") << qint64(1000) << 1.0 << 600.0 << true << true << qint64(-1) << -1;
    QTest::newRow("auto-scroll off") << qint64(1000) << 1.0 << 600.0 << false << false << qint64(-1) << -1;
}

void TestVerseAudio::autoScroll()
{
    QFETCH(qint64, durationMs);
    QFETCH(double, speed);
    QFETCH(double, extent);
    QFETCH(bool, chapterView);
    QFETCH(bool, autoScrollOn);
    QFETCH(qint64, effective);
    QFETCH(int, glideMs);
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.settings().setContinuousVerseAudioAutoScroll(autoScrollOn);
    r.settings().setAudioPlaybackSpeed(speed);
    r.bible().durationMs = durationMs;
    r.extent = extent;
    r.chapterView = chapterView;
    r.press();
    QCOMPARE(qint64(r.controller->effectiveDurationMs().value_or(-1)), effective);
    if (glideMs == -2)
        return;   // the estimate is what this row is about; its glide would take seconds
    // The glide starts after 120 ms and a fifth of the verse at the most.
    QTest::qWait(VerseAudioController::kAutoScrollDelayMs + int(effective > 0 ? effective : 0) / 5 + 150);
    // The wait above outlasts the latest moment a glide could start, so an empty list here means
    // that none was planned, not that it is still to come.
    if (glideMs < 0) {
        QVERIFY(r.animations.empty());
        return;
    }
    // Exactly one glide, running to the full extent: the verse is scrolled to its end in a single
    // movement.
    QCOMPARE(r.animations.size(), size_t(1));
    QCOMPARE(std::get<0>(r.animations[0]), extent);
    QCOMPARE(std::get<1>(r.animations[0]), glideMs);
    QCOMPARE(std::get<2>(r.animations[0]), QEasingCurve::Linear);
}

// The planned time has to match what is heard. At half speed 1000 ms become 2000, and a clip the
// player reports as 1600 ms becomes 3200 whatever was listed. A player held at speed 1.0 keeps the
// 1000 ms, although 0.5 was asked for.
void TestVerseAudio::scrollFollowsTheSound_data()
{
    QTest::addColumn<qint64>("listedMs");     // the lookup's duration
    QTest::addColumn<qint64>("clipMs");       // the player's, 0: it cannot tell
    QTest::addColumn<double>("onlySpeed");    // 0: the player plays at the speed asked
    QTest::addColumn<qint64>("effective");
    QTest::newRow("half speed") << qint64(1000) << qint64(0) << 0.0 << qint64(2000);
    QTest::newRow("the clip is longer than listed") << qint64(1000) << qint64(1600) << 0.0 << qint64(3200);
    QTest::newRow("a player held at normal speed") << qint64(1000) << qint64(0) << 1.0 << qint64(1000);
}

void TestVerseAudio::scrollFollowsTheSound()
{
    QFETCH(qint64, listedMs);
    QFETCH(qint64, clipMs);
    QFETCH(double, onlySpeed);
    QFETCH(qint64, effective);
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.settings().setContinuousVerseAudioAutoScroll(true);
    r.settings().setAudioPlaybackSpeed(0.5);
    r.bible().durationMs = listedMs;
    // Set before the press, so the length is known when the controller plans the glide.
    r.playback().clipDuration = std::chrono::milliseconds(clipMs);
    if (onlySpeed > 0)
        r.playback().onlySpeed = onlySpeed;
    r.extent = 600;
    r.press();
    QCOMPARE(qint64(r.controller->effectiveDurationMs().value_or(-1)), effective);
    // The glide waits a fifth of what is heard and takes three fifths of it.
    QVERIFY(test::waitUntil([&] { return !r.animations.empty(); }, std::chrono::milliseconds(effective)));
    // Three fifths of the heard time: 2000 gives 1200 ms, 3200 gives 1920 and 1000 gives 600.
    QCOMPARE(std::get<1>(r.animations[0]), int(effective * 3 / 5));
}

void TestVerseAudio::leaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stops");
    QTest::newRow("screen left") << "screen" << true;
    QTest::newRow("application hidden") << "hidden" << true;
    QTest::newRow("application suspended") << "suspended" << true;
    QTest::newRow("window minimised") << "minimised" << true;
    // Losing the focus alone must not interrupt the sound, so this is the one row that expects
    // play to go on.
    QTest::newRow("focus elsewhere") << "inactive" << false;
}

// Most rows call the controller directly. The minimised row takes the final else and only changes
// the window, so the controller has to notice that by itself.
void TestVerseAudio::leaving()
{
    QFETCH(QString, how);
    QFETCH(bool, stops);
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.press();
    QVERIFY(r.controller->continuousPlay());
    if (how == QLatin1String("screen"))
        runTask(r.controller->pauseReaderAudio());
    else if (how == QLatin1String("hidden"))
        r.controller->handleApplicationStateChanged(Qt::ApplicationHidden);
    else if (how == QLatin1String("suspended"))
        r.controller->handleApplicationStateChanged(Qt::ApplicationSuspended);
    else if (how == QLatin1String("inactive"))
        r.controller->handleApplicationStateChanged(Qt::ApplicationInactive);
    else
        r.h->window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCOMPARE(r.playback().stops, stops ? 1 : 0);
    QCOMPARE(r.controller->continuousPlay(), !stops);
    // The stop also puts the player in the stopped state. Were it taken for the end of a clip,
    // continuous play would step on to the next verse.
    QCOMPARE(r.navigations, 0);
}

void TestVerseAudio::noOutputDevice()
{
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.output = false;
    r.press();
    QCOMPARE(r.snack(), QStringLiteral("No audio output device is available."));
    QVERIFY(r.playback().played.empty());
    QVERIFY(!r.controller->continuousPlay());

    // The device goes away during continuous play: the next verse does not start.
    r.output = true;
    r.press();
    // Taken away while the first clip is still playing, so the loss comes to light only when the
    // next verse is due.
    r.output = false;
    r.finishHeard();
    QTRY_COMPARE(r.snack(), QStringLiteral("No audio output device is available."));
    // The reader does move to the next verse before the missing device is found. Only the clip is
    // held back, so the number of plays stays at one.
    QCOMPARE(r.navigations, 1);
    QCOMPARE(r.playback().played.size(), size_t(1));
    QVERIFY(!r.controller->continuousPlay());
}

void TestVerseAudio::instantEndIsNoOutput()
{
    AudioReader r;
    r.settings().setContinuousVerseAudio(true);
    r.press();
    // Called without the wait that finishHeard() makes, so the end falls within kInstantEndMs of
    // the start.
    r.playback().finish();   // a clean end at once: nothing was heard
    QCoreApplication::processEvents();
    QCOMPARE(r.snack(), QStringLiteral("No audio output device is available."));
    QVERIFY(!r.controller->continuousPlay());
    QCOMPARE(r.navigations, 0);
    QCOMPARE(r.playback().played.size(), size_t(1));
}

void TestVerseAudio::followsReplacedPlayback()
{
    AudioReader r(true);
    // Kept only to compare addresses with the later player; it is not used to reach the service
    // after the flip.
    const AudioPlaybackService* first = &r.playback();
    r.press();
    QCOMPARE(r.controller->playbackState(), AudioPlaybackState::playing);
    r.h->services.get<PlaybackSwitch>().flip();
    QCoreApplication::processEvents();
    FakePlayback& second = r.playback();
    QVERIFY(&second != first);
    QCOMPARE(r.controller->audioService(), &second);
    // The state has to come from the new player, which has played nothing, and not linger at the
    // old one's playing. Otherwise the next press would stop instead of play.
    QCOMPARE(r.controller->playbackState(), AudioPlaybackState::idle);
    r.press();   // the new player is idle: the press plays rather than stops
    QCOMPARE(second.played.size(), size_t(1));
    QCOMPARE(r.controller->playbackState(), AudioPlaybackState::playing);
}

// The button shows when the verse has audio or when something is playing or loading. A failed
// check or a missing verse counts as no audio. Loading alone disables the button, and playing
// alone changes its tooltip.
void TestVerseAudio::buttonAppearance_data()
{
    QTest::addColumn<bool>("covered");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("withVerse");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("enabled");
    const int idle = int(AudioPlaybackState::idle), playing = int(AudioPlaybackState::playing),
              loading = int(AudioPlaybackState::loading);
    QTest::newRow("verse has audio") << true << false << true << idle << true << "Verse audio" << true;
    QTest::newRow("no audio") << false << false << true << idle << false << "Verse audio" << true;
    QTest::newRow("failing lookup") << true << true << true << idle << false << "Verse audio" << true;
    QTest::newRow("no verse") << true << false << false << idle << false << "Verse audio" << true;
    QTest::newRow("playing a verse without audio") << false << false << true << playing << true << "Stop verse audio"
                                                   << true;
    QTest::newRow("loading") << false << false << true << loading << true << "Verse audio" << false;
}

void TestVerseAudio::buttonAppearance()
{
    QFETCH(bool, covered);
    QFETCH(bool, failing);
    QFETCH(bool, withVerse);
    QFETCH(int, state);
    QFETCH(bool, visible);
    QFETCH(QString, tooltip);
    QFETCH(bool, enabled);
    AudioReader r;
    if (!covered)
        r.bible().covered.clear();
    r.bible().failAvailability = failing;
    auto* button = new VerseAudioButton(r.h->services, r.h->top());
    QSignalSpy checked(button, &VerseAudioButton::availabilityChecked);
    QSignalSpy pressed(button, &VerseAudioButton::pressed);
    // Availability is answered asynchronously, so the test waits for the signal before it looks at
    // the button. A failing check sends the signal as well. Without a chapter there is no answer
    // to wait for.
    if (withVerse) {
        button->setVerse(1, 1, 1);
        QTRY_VERIFY(checked.count() > 0);
    } else {
        button->setVerse(1, std::nullopt, 1);
    }
    button->setPlaybackState(AudioPlaybackState(state));
    // Asks about visibility relative to the host, so the result does not depend on whether the
    // window itself is on screen.
    QCOMPARE(button->isVisibleTo(r.h->top()), visible);
    QCOMPARE(button->button()->toolTip(), tooltip);
    QCOMPARE(button->button()->isEnabled(), enabled);
    if (visible && enabled) {
        QTest::mouseClick(button->button(), Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
    }
}

// The yes for Genesis 1:1 arrives about 150 ms late, after the no for 1:2, the verse now set. The
// button must not let the older answer replace the newer one.
void TestVerseAudio::buttonDropsStaleAnswers()
{
    AudioReader r;
    r.bible().covered = {keyOf(1, 1, 1)};
    r.bible().availabilityDelayMs[keyOf(1, 1, 1)] = 150;   // Genesis 1:1 answers late
    auto* button = new VerseAudioButton(r.h->services, r.h->top());
    QSignalSpy checked(button, &VerseAudioButton::availabilityChecked);
    button->setVerse(1, 1, 1);
    button->setVerse(1, 1, 2);   // on at once to a verse without audio
    // Both questions send the signal, the outdated one too. Waiting for two makes sure the late
    // yes has arrived before the button is checked.
    QTRY_COMPARE(checked.count(), 2);
    QVERIFY(!button->isAvailable());
    QVERIFY(!button->isVisibleTo(r.h->top()));

    // Back on the first verse, the same slow yes is now the current answer and must be accepted.
    button->setVerse(1, 1, 1);
    QTRY_VERIFY(button->isAvailable());
    QVERIFY(button->isVisibleTo(r.h->top()));
}

void TestVerseAudio::buttonOverShippedGenesisAudio()
{
    // The audio files are generated separately, so a data folder without them skips this test
    // instead of failing it.
    if (!AssetBundle::exists(QStringLiteral("server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3")))
        QSKIP("no generated audio in the data folder (run scripts/build-corpus)");
    TestHome home;
    auto db = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    SqliteResourceVersionRepository versions(*db);
    // The pack folder is never created, so no installed pack can supply the audio.
    InstalledAudioPackRepository packs(versions, {home.file(QStringLiteral("nowhere"))});
    ResourceDownloadService downloads;
    // No server: the shipped files alone decide.
    const auto config = ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl());
    UpdateCheckService updates(std::make_shared<RemoteDuvManifestService>(config));
    std::shared_ptr<BibleAudioService> service = buildBibleAudioService(packs, config, downloads, versions, updates);
    ShellHarness h(
        [service](ServiceContainer& c) {
            c.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService, [](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
                return std::make_shared<FakePlayback>();
            });
            c.addCreated<BibleAudioService>(entries::kBibleAudioService, [service](ServiceContainer&) { return service; });
        },
        QSize(900, 640), true);
    auto* button = new VerseAudioButton(h.services, h.top());
    QSignalSpy checked(button, &VerseAudioButton::availabilityChecked);
    button->setVerse(1, 1, 1);
    QTRY_COMPARE(checked.count(), 1);
    QVERIFY(button->isAvailable());
    const auto metadata = runTask(service->metadataForVerse(1, 1, 1));
    // Over a second, so the service must give a real length here and not the zero that sends the
    // controller to its estimate.
    QVERIFY(metadata && metadata->durationMs > 1000);
    // Genesis 4:1 is expected to have no shipped audio, and with the server refusing connections
    // the answer has to be no. Asking only after the first answer makes the second signal belong
    // to this verse.
    button->setVerse(1, 4, 1);
    QTRY_COMPARE(checked.count(), 2);
    QVERIFY(!button->isAvailable());
}

ZYV_TEST_MAIN(TestVerseAudio)
#include "tst_verse_audio.moc"
