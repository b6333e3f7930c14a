/*
 * Checks desktop verse playback by what a PulseAudio null sink received as well as by what the
 * service reports. A typical test writes a 440 Hz tone into a test home, starts a SinkRecorder on
 * the sink's monitor, plays the clip through DesktopAudioPlaybackService and compares states,
 * position, length and pitch. The recorder has to run before playback starts, or the beginning of
 * the tone is lost. init() skips the tests that need a sink when there is none. The case without a
 * device runs this same executable again as a child process, which main() recognises by an
 * environment variable.
 */
#include "core/audio/desktop_audio_playback_service.h"
#include "platform/assets/asset_bundle.h"
#include "platform/audio/audio_output.h"
#include "platform/paths/app_paths.h"
#include "support/error_text.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace zyv;
using test::runTask;

namespace {

// The recorder's --rate argument repeats this number as text, so both have to change together;
// otherwise toneMs() and dominantFrequency() would misread the recording.
constexpr int kRate = 22050;

// A mono 16-bit WAV of a 440 Hz tone.
QByteArray toneWav(int milliseconds)
{
    // 500 ms gives 11025 samples and 22050 bytes of data. The product is an int, so it would
    // overflow for clips above about 97 seconds.
    const int samples = kRate * milliseconds / 1000;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const auto v = qint16(12000 * std::sin(2 * M_PI * 440 * i / kRate));
        pcm[2 * i] = char(v & 0xFF);
        pcm[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 36 header bytes plus the data, so 22086 for a 500 ms
    // tone. The format fields say PCM, one channel, 22050 samples and 44100 bytes a second, 2
    // bytes a frame, 16 bits.
    return "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) + le32(kRate * 2) +
           le16(2) + le16(16) + "data" + le32(pcm.size()) + pcm;
}

// Turns recorded states into text for a failure message. The enum value is used as an index, so
// the names have to stay in the enum's order and cover its whole range.
QString stateNames(const QList<AudioPlaybackState>& states)
{
    static const char* const names[] = {"idle", "loading", "playing", "paused", "stopped", "error"};
    QStringList out;
    for (const AudioPlaybackState state : states)
        out << names[int(state)];
    return out.join(QLatin1Char(','));
}

QString toolClip() { return AssetBundle::pathOf("server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3"); }

// Records the null sink's monitor while it lives.
class SinkRecorder {
public:
    SinkRecorder()
    {
        m_process.start("parec", {"-d", qEnvironmentVariable("ZYV_TEST_NULL_SINK") + ".monitor", "--raw",
                                  "--format=s16le", "--channels=1", "--rate=22050"});
        m_process.waitForStarted();
        // The monitor streams silence too: once it does, nothing played after this is missed.
        test::waitUntil([this] { return !samples().empty(); });
    }
    ~SinkRecorder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The loudest sample recorded so far.
    int peak()
    {
        int peak = 0;
        for (const qint16 v : samples())
            peak = std::max(peak, std::abs(int(v)));
        return peak;
    }
    // The samples from the first to the last loud one: the tone as the sink played it, in the
    // sink's own time (a loaded machine may run its clock slow, never its samples).
    std::vector<qint16> tone()
    {
        const std::vector<qint16> all = samples();
        qsizetype first = -1, last = -1;
        for (qsizetype i = m_mark; i < qsizetype(all.size()); ++i)
            if (std::abs(int(all[size_t(i)])) > 2000) {
                if (first < 0)
                    first = i;
                last = i;
            }
        // m_afterTone keeps its old value here, so it says something about the current recording
        // only after a call that found a tone.
        if (first < 0)
            return {};
        // With 10000 samples and the last loud one at index 5000, 4999 quiet samples follow.
        m_afterTone = qsizetype(all.size()) - 1 - last;
        return {all.begin() + first, all.begin() + last + 1};
    }
    // Later tones count from here.
    void mark() { m_mark = qsizetype(samples().size()); }
    // Waits until a fifth of a second of silence has followed the tone.
    bool waitForToneEnd()
    {
        // tone() has to come first because it refreshes m_afterTone for the second test. A fifth
        // of a second is 4410 samples, far longer than the quiet moments around the zero crossings
        // of a 440 Hz wave.
        return test::waitUntil([this] { return !tone().empty() && m_afterTone > kRate / 5; }, std::chrono::seconds(20));
    }
    double toneMs() { return double(tone().size()) * 1000.0 / kRate; }
    // The strongest frequency from 300 to 600 Hz over the middle of the tone, to 1 Hz.
    double dominantFrequency()
    {
        const std::vector<qint16> all = tone();
        if (qsizetype(all.size()) < kRate / 4)
            return 0;
        // Takes at most half a second on either side of the middle, and at most a third of the
        // tone, which leaves its start and end out. For 33075 samples the middle is 16537 and half
        // is 11025, so one full second is measured, from 5512 up to 27562.
        const qsizetype middle = qsizetype(all.size()) / 2, half = std::min<qsizetype>(kRate / 2, qsizetype(all.size()) / 3);
        double best = 0, bestPower = -1;
        for (int f = 300; f <= 600; ++f) {
            // Goertzel: the power of one frequency.
            const double w = 2 * std::cos(2 * M_PI * f / kRate);
            double s1 = 0, s2 = 0;
            for (qsizetype i = middle - half; i < middle + half; ++i) {
                const double s0 = all[size_t(i)] + w * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            const double power = s1 * s1 + s2 * s2 - w * s1 * s2;
            if (power > bestPower) {
                bestPower = power;
                best = f;
            }
        }
        return best;
    }

private:
    // Adds what parec has written since the last call and decodes the whole recording again, so an
    // index such as m_mark stays valid between calls. An odd last byte is left out until its
    // partner arrives.
    std::vector<qint16> samples()
    {
        m_data += m_process.readAllStandardOutput();
        std::vector<qint16> out(size_t(m_data.size() / 2));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = qint16(quint8(m_data[qsizetype(2 * i)]) | (quint8(m_data[qsizetype(2 * i + 1)]) << 8));
        return out;
    }

    QProcess m_process;
    QByteArray m_data;
    // Quiet samples after the last loud one, as of the latest tone() that found one.
    qsizetype m_afterTone = 0;
    qsizetype m_mark = 0;
};

// A tone clip of `milliseconds` in the test home, WAV or MP3 (encoded by lame as the audio tool
// does); empty when there is no encoder.
QString toneClip(test::TestHome& home, int milliseconds, bool mp3)
{
    const QString wav = home.file("tone.wav");
    test::writeAll(wav, toneWav(milliseconds));
    if (!mp3)
        return wav;
    const QString out = home.file("tone.mp3");
    QProcess lame;
    lame.start("lame", {"--quiet", "-m", "m", "-b", "32", wav, out});
    // A missing lame fails to start, which makes waitForFinished() return false just as the 30
    // second timeout does. The exit code and the file are checked for an encoder that ran but
    // failed.
    if (!lame.waitForFinished(30000) || lame.exitCode() != 0 || !QFileInfo::exists(out))
        return {};
    return out;
}


// The child run without a sound server: plays, prints what it was told and exits normally.
int runWithoutDevice()
{
    // The failure is printed, not returned: the parent test looks for the error text and the state
    // number in the output, and exit code 0 tells it that the child came through.
    test::TestHome home;
    const QString wav = home.file("tone.wav");
    test::writeAll(wav, toneWav(500));
    DesktopAudioPlaybackService service;
    std::printf("%s\n", qPrintable(test::errorOf([&] { runTask(service.playVerse({"tone", 500, {}, wav})); })));
    std::printf("state %d\n", int(service.state()));
    return 0;
}

} // namespace

class TestAudioPlayback : public QObject {
    Q_OBJECT
private slots:
    void init();
    void playsToTheEnd_data();
    void playsToTheEnd();
    void speedsKeepLengthAndPitch_data();
    void speedsKeepLengthAndPitch();
    void slowPauseSeekAndPosition();
    void pauseResumeSeekStop();
    void sourcesAndSpeeds();
    void nothingToControlBeforePlayback();
    void withoutDeviceFailsCleanly();

private:
    // Set afresh by init() before each test; sourcesAndSpeeds() reads it to decide whether to play
    // a clip.
    bool m_sink = false;
};

void TestAudioPlayback::init()
{
    m_sink = !qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK") && hasAudioOutput();
    const QString name = QTest::currentTestFunction();
    // The three named tests can do without a sink: their checks need no sound, or they start a
    // child that has no sound server. QSKIP in init() skips the test function about to run.
    if (!m_sink && name != "nothingToControlBeforePlayback" && name != "withoutDeviceFailsCleanly" &&
        name != "sourcesAndSpeeds")
        QSKIP("no PulseAudio null sink (the test runs through tests/support/with_null_sink.sh)");
}

void TestAudioPlayback::playsToTheEnd_data()
{
    QTest::addColumn<bool>("mp3");
    QTest::newRow("wav") << false;
    QTest::newRow("tool mp3") << true;
}

void TestAudioPlayback::playsToTheEnd()
{
    QFETCH(bool, mp3);
    test::TestHome home;
    QString path = home.file("tone.wav");
    int64_t duration = 1500;
    if (mp3) {
        path = toolClip();
        if (!QFileInfo::exists(path))
            QSKIP("no generated audio in the data folder (run scripts/build-corpus)");
        // The length of the tool's clip isn't known yet, so the service is given 0, and the real
        // length is read with QMediaPlayer after playback.
        duration = 0;
    } else {
        test::writeAll(path, toneWav(int(duration)));
    }
    DesktopAudioPlaybackService service;
    QList<AudioPlaybackState> states;
    // Connected before playVerse() so that the loading state is recorded too.
    connect(&service, &ChangeNotifier::changed, this, [&] { states << service.state(); });
    SinkRecorder recorder;
    QElapsedTimer clock;
    clock.start();
    runTask(service.playVerse({"clip", duration, {}, path}));
    if (mp3) {
        QCOMPARE(service.effectivePlaybackSpeed(), 1.0);
    }
    const bool ended =
        test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }, std::chrono::seconds(30));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(ended, qPrintable(QString("states %1, at %2 of %3 ms, sink peak %4")
                                   .arg(stateNames(states))
                                   .arg(service.position().count())
                                   .arg(service.duration().count())
                                   .arg(recorder.peak())));
    // The list must match entry for entry, so a second notification in the same state would fail
    // here as well.
    QCOMPARE(states, (QList<AudioPlaybackState>{AudioPlaybackState::loading, AudioPlaybackState::playing,
                                                AudioPlaybackState::stopped}));
    if (mp3) {
        QMediaPlayer probe;
        probe.setSource(QUrl::fromLocalFile(path));
        QVERIFY(test::waitUntil([&] { return probe.duration() > 0; }));
        duration = probe.duration();
    }
    QVERIFY2(elapsed >= 0.8 * double(duration), qPrintable(QString("%1 ms for %2 ms").arg(elapsed).arg(duration)));
    QVERIFY2(recorder.peak() > 1000, "the sink heard nothing");
    QCOMPARE(service.sourcePath(), QFileInfo(path).absoluteFilePath());   // kept after the end
}

void TestAudioPlayback::speedsKeepLengthAndPitch_data()
{
    QTest::addColumn<bool>("mp3");
    QTest::addColumn<double>("speed");
    for (const bool mp3 : {false, true})
        for (const double speed : {0.5, 1.0, 2.0})
            QTest::newRow(qPrintable(QString("%1 at %2").arg(mp3 ? "mp3" : "wav").arg(speed))) << mp3 << speed;
}

void TestAudioPlayback::speedsKeepLengthAndPitch()
{
    QFETCH(bool, mp3);
    QFETCH(double, speed);
    test::TestHome home;
    const QString path = toneClip(home, 3000, mp3);
    if (path.isEmpty())
        QSKIP("lame is not installed, so there is no MP3 to play");
    DesktopAudioPlaybackService service;
    runTask(service.setPlaybackSpeed(speed));
    SinkRecorder recorder;
    runTask(service.playVerse({"tone", 3000, {}, path}));
    QCOMPARE(service.effectivePlaybackSpeed(), speed);
    QVERIFY(test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }, std::chrono::seconds(30)));
    QVERIFY(recorder.waitForToneEnd());
    // What the sink played lasts the clip's length at the speed, at the clip's pitch.
    const double heard = recorder.toneMs();
    // 6000 ms at 0.5, 3000 at 1.0 and 1500 at 2.0, with a tenth either way allowed.
    const double expected = 3000 / speed;
    QVERIFY2(std::abs(heard - expected) <= 0.1 * expected,
             qPrintable(QString("%1 ms heard at %2, expected %3 ms").arg(heard).arg(speed).arg(expected)));
    // Plain resampling would move the tone to 220 Hz at 0.5 and to 880 Hz at 2.0, both outside the
    // range searched. The 3% tolerance admits 426.8 to 453.2 Hz.
    const double pitch = recorder.dominantFrequency();
    QVERIFY2(std::abs(pitch - 440) <= 0.03 * 440, qPrintable(QString("the tone sounded at %1 Hz").arg(pitch)));
    QCOMPARE(service.position(), service.duration());
}

void TestAudioPlayback::slowPauseSeekAndPosition()
{
    test::TestHome home;
    const QString path = toneClip(home, 3000, false);
    DesktopAudioPlaybackService service;
    runTask(service.setPlaybackSpeed(0.5));
    SinkRecorder recorder;
    runTask(service.playVerse({"tone", 3000, {}, path}));
    QCOMPARE(service.duration(), std::chrono::milliseconds(3000));
    QVERIFY(test::waitUntil([&] { return service.position() >= std::chrono::milliseconds(600); }));
    runTask(service.pause());
    QCOMPARE(service.state(), AudioPlaybackState::paused);
    // The position is the clip's: what sounded so far, at half speed, is twice as long.
    const auto pausedAt = service.position();
    QVERIFY(recorder.waitForToneEnd());
    const double heardMs = recorder.toneMs();
    // For a pause at 600 ms about 1200 ms should have been heard. The 150 ms allowed are clip
    // time, which is 300 ms of sound.
    QVERIFY2(std::abs(heardMs * 0.5 - double(pausedAt.count())) <= 150,
             qPrintable(QString("paused at %1 ms of the clip after %2 ms of sound").arg(pausedAt.count()).arg(heardMs)));
    QCOMPARE(service.position(), pausedAt);   // a paused clip stays where it is

    runTask(service.seek(std::chrono::milliseconds(2000)));
    QCOMPARE(service.position(), std::chrono::milliseconds(2000));
    QCOMPARE(service.state(), AudioPlaybackState::paused);
    // Without the mark, tone() would begin at the first sound before the pause and count the
    // silence of the pause as part of the tone.
    recorder.mark();
    runTask(service.resume());
    QCOMPARE(service.state(), AudioPlaybackState::playing);
    QVERIFY(test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }, std::chrono::seconds(20)));
    QCOMPARE(service.position(), std::chrono::milliseconds(3000));
    // The last second of the clip, at half speed.
    QVERIFY(recorder.waitForToneEnd());
    QVERIFY2(std::abs(recorder.toneMs() - 2000) <= 200, qPrintable(QString("%1 ms heard").arg(recorder.toneMs())));

    // From a start position, a seek while playing and a change of speed midway: half a second
    // of the clip at 2.0 is a quarter of a second of sound.
    runTask(service.playVerse({"tone", 3000, {}, path}, std::chrono::milliseconds(1000)));
    QVERIFY(service.position() >= std::chrono::milliseconds(1000));
    runTask(service.seek(std::chrono::milliseconds(2500)));
    recorder.mark();
    runTask(service.setPlaybackSpeed(2.0));
    QCOMPARE(service.effectivePlaybackSpeed(), 2.0);
    QVERIFY(test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }, std::chrono::seconds(20)));
    QVERIFY(recorder.waitForToneEnd());
    // The 500 ms left take 250 ms at 2.0; had the speed stayed at 0.5 they would take 1000 ms. The
    // limit leaves room for sound at the old speed between mark() and the change.
    QVERIFY2(recorder.toneMs() < 450, qPrintable(QString("%1 ms heard").arg(recorder.toneMs())));
}

void TestAudioPlayback::pauseResumeSeekStop()
{
    test::TestHome home;
    const QString path = home.file("tone.wav");
    test::writeAll(path, toneWav(4000));
    DesktopAudioPlaybackService service;
    runTask(service.playVerse({"tone", 4000, {}, path}, std::chrono::milliseconds(500)));
    QCOMPARE(service.state(), AudioPlaybackState::playing);
    runTask(service.pause());
    QCOMPARE(service.state(), AudioPlaybackState::paused);
    runTask(service.seek(std::chrono::milliseconds(3500)));
    QCOMPARE(service.state(), AudioPlaybackState::paused);
    runTask(service.resume());
    QCOMPARE(service.state(), AudioPlaybackState::playing);
    // From 3.5 s it ends well before the clip's full length.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }, std::chrono::seconds(10)));
    // 500 ms remain after the seek. If resume() went on from the pause near 500 ms instead, about
    // 3500 ms would remain and the limit would be passed.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    runTask(service.playVerse({"tone", 4000, {}, path}));
    runTask(service.stop());
    QCOMPARE(service.state(), AudioPlaybackState::stopped);
    // An explicit stop forgets the source, unlike the natural end in playsToTheEnd(), which keeps
    // it.
    QVERIFY(service.sourcePath().isEmpty());
}

void TestAudioPlayback::sourcesAndSpeeds()
{
    test::TestHome home;
    AppPaths::setDataDirOverride(home.file("data"));
    test::writeAll(home.file("data/sounds/tone.wav"), toneWav(300));
    test::writeAll(home.file("tone.wav"), toneWav(300));
    using Source = std::optional<QString>;
    QCOMPARE(DesktopAudioPlaybackService::resolveSource("  " + home.file("tone.wav") + "  "), Source(home.file("tone.wav")));
    QCOMPARE(DesktopAudioPlaybackService::resolveSource("asset:sounds/tone.wav"), Source(home.file("data/sounds/tone.wav")));
    QCOMPARE(DesktopAudioPlaybackService::resolveSource("asset:sounds/none.wav"), Source());
    // This path leads to a file that exists, written above, so the empty result comes from leaving
    // the data folder and not from a missing file.
    QCOMPARE(DesktopAudioPlaybackService::resolveSource("asset:../tone.wav"), Source());
    QCOMPARE(DesktopAudioPlaybackService::resolveSource(home.path()), Source());   // a folder
    AppPaths::setDataDirOverride({});

    DesktopAudioPlaybackService service;
    for (const QString& source : {home.file("none.mp3"), QString("asset:none.mp3"), QString("   ")}) {
        // The third field holds a web address, yet the error is still expected: the address
        // doesn't stand in for a missing local source.
        QCOMPARE(test::errorOf([&] { runTask(service.playVerse({"x", 0, "https://example.org/x.mp3", source})); }),
                 QString("No playable audio source found."));
        QCOMPARE(service.state(), AudioPlaybackState::error);
    }
    runTask(service.setPlaybackSpeed(0.1));
    // Speeds are held within 0.4 and 2.0; a value outside is clamped without an error.
    QCOMPARE(service.playbackSpeed(), 0.4);
    runTask(service.setPlaybackSpeed(3.0));
    QCOMPARE(service.playbackSpeed(), 2.0);
    QCOMPARE(service.effectivePlaybackSpeed(), 2.0);   // nothing open
    if (m_sink) {
        // The trimmed path plays.
        runTask(service.playVerse({"tone", 300, {}, "  " + home.file("tone.wav") + " "}));
        QCOMPARE(service.state(), AudioPlaybackState::playing);
        QVERIFY(test::waitUntil([&] { return service.state() == AudioPlaybackState::stopped; }));
    }
}

void TestAudioPlayback::nothingToControlBeforePlayback()
{
    DesktopAudioPlaybackService service;
    int notified = 0;
    connect(&service, &ChangeNotifier::changed, this, [&] { ++notified; });
    runTask(service.pause());
    runTask(service.resume());
    runTask(service.seek(std::chrono::milliseconds(100)));
    runTask(service.stop());
    // stop() must not turn an idle service into a stopped one, and none of the four calls may
    // notify listeners.
    QCOMPARE(service.state(), AudioPlaybackState::idle);
    QCOMPARE(notified, 0);
}

void TestAudioPlayback::withoutDeviceFailsCleanly()
{
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYV_AUDIO_CHILD", "1");
    // With a server address that leads nowhere, the child finds no output device even when the
    // parent has the null sink.
    env.insert("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    env.remove("ZYV_TEST_NULL_SINK");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(out.contains("No audio output device is available."), qPrintable(out + child.readAllStandardError()));
    QVERIFY2(out.contains(QString("state %1").arg(int(AudioPlaybackState::error))), qPrintable(out));
}

int main(int argc, char** argv)
{
    test::prepareTestProcess();
    QApplication app(argc, argv);
    // Tested after QApplication is built, so that the child has an application object to run its
    // task with, and before qExec(), so that the child runs no tests and starts no child of its
    // own.
    if (qEnvironmentVariableIsSet("ZYV_AUDIO_CHILD"))
        return runWithoutDevice();
    TestAudioPlayback tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_audio_playback.moc"
