/*
 * Checks which clips the feedback service asks for and, where a null sink is available, what
 * really sounds. The clip choice is tested on services whose output check says no: they still
 * announce each requested key by signal but create no player. The remaining slots load every asset
 * with a real player, record the sink's monitor, and let one cue interrupt another. Those last two
 * are skipped unless the environment names a null sink and an audio output exists.
 */
#include "features/play/services/play_feedback_service.h"

#include "platform/assets/asset_bundle.h"
#include "platform/audio/audio_output.h"
#include "platform/paths/app_paths.h"

#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace zyv;
using namespace std::chrono_literals;

namespace {

// The keys a service asks for, recorded from its signal.
struct Requests {
    QStringList keys;
    explicit Requests(PlayFeedbackService& service)
    {
        // The connection captures this object's address, so a Requests must not be copied or moved
        // and has to live as long as clips are requested.
        QObject::connect(&service, &PlayFeedbackService::clipRequested, &service,
                         [this](const QString& key) { keys << key; });
    }
};

// The seed fixes the sequence of random clips, and the output check keeps the service from
// creating a player, so these tests run without audio hardware.
std::unique_ptr<PlayFeedbackService> silentService(uint32_t seed)
{
    auto service = std::make_unique<PlayFeedbackService>(seed);
    service->setOutputCheck([] { return false; });
    return service;
}

bool nullSinkAvailable()
{
    return !qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK") && hasAudioOutput();
}

QStringList everyKey()
{
    QStringList keys;
    for (auto cue : allFeedbackCues())
        keys << feedbackCueAsset(cue);
    return keys + encouragementAssets() + gameEndAssets();
}

} // namespace

class TestPlayFeedbackService : public QObject {
    Q_OBJECT
private slots:
    void seededClipChoice();
    void gameEndClip_data();
    void gameEndClip();
    void nothingThrownWithoutDeviceOrFile();
    void everyKeyLoads();
    void wrongCueReachesTheSink();
    void wrongCueCutsEncouragement();
};

// Equal seeds must give the same 12 clips and different seeds different ones. The last check asks
// for at least three distinct clips, which a constant choice would fail.
void TestPlayFeedbackService::seededClipChoice()
{
    auto a = silentService(42), b = silentService(42), c = silentService(7);
    Requests ra(*a), rb(*b), rc(*c);
    for (int i = 0; i < 12; ++i) {
        test::runTask(a->playEncourage());
        test::runTask(b->playEncourage());
        test::runTask(c->playEncourage());
    }
    QCOMPARE(ra.keys, rb.keys);
    QVERIFY(ra.keys != rc.keys);
    for (const auto& key : ra.keys)
        QVERIFY(encouragementAssets().contains(key));
    QVERIFY(QSet<QString>(ra.keys.begin(), ra.keys.end()).size() > 2);   // really drawn, not fixed
}

void TestPlayFeedbackService::gameEndClip_data()
{
    QTest::addColumn<bool>("cheer");
    QTest::newRow("cheer") << true;
    QTest::newRow("arpeggio") << false;
}

// The cheer is one fixed file, while the other ending may be any of the game end assets. Either
// way exactly one clip is requested.
void TestPlayFeedbackService::gameEndClip()
{
    QFETCH(bool, cheer);
    auto service = silentService(3);
    Requests requests(*service);
    test::runTask(service->playGameEnd(cheer));
    QCOMPARE(requests.keys.size(), 1);
    if (cheer)
        QCOMPARE(requests.keys.first(), QStringLiteral("assets/play/sfx/divav_cheer.mp3"));
    else
        QVERIFY(gameEndAssets().contains(requests.keys.first()));
}

void TestPlayFeedbackService::nothingThrownWithoutDeviceOrFile()
{
    auto service = silentService(1);
    test::runTask(service->play(PlayFeedbackCue::wrong), 1s);
    test::runTask(service->playEncourage(), 1s);
    QVERIFY(!service->player());   // no multimedia object without a device

    // A device, but the clip's file is missing from the data folder.
    QTemporaryDir empty;
    // The override is static and would outlast this slot, so it is cleared again below before
    // other tests look for their files.
    AppPaths::setDataDirOverride(empty.path());
    PlayFeedbackService withDevice(5);
    withDevice.setOutputCheck([] { return true; });
    test::runTask(withDevice.play(PlayFeedbackCue::engineRev), 1s);
    test::runTask(withDevice.playEncourage(), 1s);
    QVERIFY(!withDevice.player());
    AppPaths::setDataDirOverride({});
    withDevice.dispose();
    test::runTask(withDevice.play(PlayFeedbackCue::wrong), 1s);   // after dispose: still quiet
}

void TestPlayFeedbackService::everyKeyLoads()
{
    selectMediaBackend();
    for (const QString& key : everyKey()) {
        QVERIFY2(AssetBundle::exists(key), qPrintable(key));
        QMediaPlayer player;
        player.setSource(QUrl::fromLocalFile(AssetBundle::pathOf(key)));
        // Waiting for either outcome lets a broken file end the wait at once instead of using up
        // the 4 seconds. The next line then tells a loaded clip from a failed one.
        QTRY_VERIFY2_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia || player.error() != QMediaPlayer::NoError,
                                  qPrintable(key), 4000);
        QCOMPARE(player.error(), QMediaPlayer::NoError);
        QVERIFY2(player.duration() >= 100 && player.duration() <= 3000,
                 qPrintable(key + QStringLiteral(": %1 ms").arg(player.duration())));
    }
}

void TestPlayFeedbackService::wrongCueReachesTheSink()
{
    if (!nullSinkAvailable())
        QSKIP("no PulseAudio null sink: run through CTest (support/with_null_sink.sh)");
    QProcess recorder;
    recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), qEnvironmentVariable("ZYV_TEST_NULL_SINK") + ".monitor",
                                             QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                             QStringLiteral("--channels=1"), QStringLiteral("--rate=22050")});
    QVERIFY(recorder.waitForStarted());
    QByteArray pcm;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput, &recorder,
                     [&] { pcm += recorder.readAllStandardOutput(); });
    // The recorder may join the server late on a busy machine (an idle null sink sends nothing to
    // tell), so the cue is played again until something has been recorded.
    PlayFeedbackService service(1);
    // At 22050 mono samples of 2 bytes each, 2000 bytes are about 45 ms of sound. The loop stops
    // once more than that has arrived, or after four tries.
    for (int attempt = 0; attempt < 4 && pcm.size() <= 2000; ++attempt) {
        QTest::qWait(300);
        test::runTask(service.play(PlayFeedbackCue::wrong), 5s);
        QVERIFY(service.player());
        // The task of play ends when playback has started, not when the clip is over, so the end
        // is awaited separately.
        QCOMPARE(service.player()->playbackState(), QMediaPlayer::PlayingState);
        QTRY_COMPARE_WITH_TIMEOUT(service.player()->mediaStatus(), QMediaPlayer::EndOfMedia, 3000);
        QTest::qWait(300);
    }
    // The recorder is stopped before the final read, so that what it still held in its pipe is
    // counted too.
    recorder.terminate();
    recorder.waitForFinished(2000);
    pcm += recorder.readAllStandardOutput();
    QVERIFY2(pcm.size() > 2000, qPrintable(QString::number(pcm.size()) + " bytes; parec: "
                                           + QString::fromLocal8Bit(recorder.readAllStandardError())));
    int loudest = 0;
    // Each step reads one 16-bit sample, and the bound drops an odd trailing byte. Widening to int
    // before abs keeps -32768 from overflowing. The peak must exceed 1000, as a recording of pure
    // silence would also have enough bytes.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        int16_t v = 0;
        std::memcpy(&v, pcm.constData() + i, 2);
        loudest = std::max(loudest, std::abs(int(v)));
    }
    QVERIFY2(loudest > 1000, qPrintable(QString::number(loudest)));
}

void TestPlayFeedbackService::wrongCueCutsEncouragement()
{
    if (!nullSinkAvailable())
        QSKIP("no PulseAudio null sink: run through CTest (support/with_null_sink.sh)");
    PlayFeedbackService service(2);
    bool encouragementDone = false;
    QElapsedTimer clock;
    clock.start();
    // The lambda captures nothing and takes references to locals of this slot, because the closure
    // itself is gone after this statement while the coroutine is still suspended. QCoro tasks
    // start at once, so it runs on without being awaited.
    [](PlayFeedbackService& s, bool& done) -> QCoro::Task<> {
        co_await s.playEncourage();
        done = true;
    }(service, encouragementDone);
    QTRY_VERIFY_WITH_TIMEOUT(service.player() && service.player()->playbackState() == QMediaPlayer::PlayingState, 4000);
    test::runTask(service.play(PlayFeedbackCue::wrong), 5s);
    QVERIFY(service.player()->source().toLocalFile().endsWith(QStringLiteral("wrong.wav")));
    // The interrupted call must still complete, or its caller would wait forever. Its whole run
    // has to stay within the service's completion limit, with 500 ms of slack for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(encouragementDone, 5000);
    QVERIFY(clock.elapsed() <= PlayFeedbackService::kCompletionLimit.count() + 500);
    QCOMPARE(service.player()->playbackState(), QMediaPlayer::PlayingState);   // the cue plays on
}

ZYV_TEST_MAIN(TestPlayFeedbackService)
#include "tst_play_feedback_service.moc"
