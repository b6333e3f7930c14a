/*
 * Checks the recording service, the segment bounds and the playback queue, mostly against fakes,
 * and the real microphone recorder where the machine allows it. The fake recorder writes real
 * files into a temporary folder, so the service's naming, replacing and deleting of recordings can
 * be seen on disk. Gates hold a coroutine at a chosen point while a case issues competing calls,
 * then let it go on. SharedTask keeps such an unfinished call at hand, and runTask or failureOf
 * waits for its outcome. The two cases on real audio depend on the environment and skip themselves
 * where it does not fit.
 */
#include "core/audio/audio_playback_service.h"
#include "core/audio/zuzedude_recording_service.h"
#include "core/audio/zuzedude_replay_segment.h"
#include "games/zuzedude/zuzedude_playback_session.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/microphone_recorder.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/without_sound_server.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QPromise>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace {

// A gate a fake awaits until the test opens it.
class Gate {
public:
    Gate() { m_promise.start(); }
    QFuture<void> future() { return m_promise.future(); }
    // Finishing the promise releases whoever awaits the future; it stays finished, so a gate
    // cannot be shut again.
    void open() { m_promise.finish(); }

private:
    QPromise<void> m_promise;
};

// Stands in for the microphone: a case sets the answers and hooks before a call and reads the
// counters and the current path afterwards.
class FakeRecorder final : public MicrophoneRecorder {
public:
    MicrophoneAccess answer = MicrophoneAccess::granted;
    // Not owned; null means that access() answers without waiting.
    Gate* accessGate = nullptr;
    std::function<void()> onStart;
    bool reportPath = true;
    QString recording;
    int cancels = 0;
    int disposals = 0;

    QCoro::Task<MicrophoneAccess> access() override
    {
        if (accessGate)
            co_await accessGate->future();
        // Read after the gate, so a case could still change the answer while a start is held.
        co_return answer;
    }
    QCoro::Task<void> start(QString path, MicrophoneRecordingSettings settings) override
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(wavPcm16Header(settings.sampleRate, settings.channelCount, 0));
        recording = path;
        // Runs once the file exists but before start() returns, which lets a case change its mind
        // in the middle of a start.
        if (onStart)
            onStart();
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Taking the path out means a second stop() has nothing to report. With reportPath off the
        // file stays on disk although no path is returned.
        const QString path = std::exchange(recording, QString());
        co_return reportPath && !path.isEmpty() ? std::optional<QString>(path) : std::nullopt;
    }
    QCoro::Task<void> cancel() override
    {
        ++cancels;
        QFile::remove(std::exchange(recording, QString()));
        co_return;
    }
    QCoro::Task<void> dispose() override
    {
        ++disposals;
        co_return;
    }
};

// The service owns the fake recorder; the raw pointer stays valid only as long as the service
// lives. The folder is declared first, so it is removed after the service is gone.
struct RecordingFixture {
    QTemporaryDir temp;
    FakeRecorder* recorder = nullptr;
    std::unique_ptr<ZuzedudeRecordingService> service;

    RecordingFixture()
    {
        auto fake = std::make_unique<FakeRecorder>();
        recorder = fake.get();
        service = std::make_unique<ZuzedudeRecordingService>(std::move(fake), [path = temp.path()] { return path; });
    }
    QString folder() const { return temp.filePath(ZuzedudeRecordingService::folderName()); }
    // A folder that does not exist also gives an empty list, so an empty result alone does not
    // show that the folder was made.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }
};

// Runs the task to its end and returns the failure's message. Success gives a text that matches no
// expected message; exceptions of other types pass through and fail the case.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        runTask(std::move(task));
    } catch (const ZuzedudeRecordingException& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// A player that only records the order of what it was told.
class OrderPlayback final : public AudioPlaybackService {
public:
    QStringList log;
    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds) override
    {
        // Logged before the throw, so a failing command still shows its place in the order.
        log << metadata.id;
        if (metadata.id == QStringLiteral("broken"))
            throw AudioPlaybackException(QStringLiteral("No playable audio source found."));
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override
    {
        log << QStringLiteral("stop");
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double) override { co_return; }
    double effectivePlaybackSpeed() const override { return 1.0; }
    void dispose() override {}
};

ZuzedudePlaybackSession::Command play(QString id, Gate* gate = nullptr)
{
    // The lambda is a coroutine, and its captures live in the closure, not in the coroutine frame.
    // As id is read after the gate wait, whoever runs the command must keep it alive until the
    // task finishes.
    return [id, gate](AudioPlaybackService& audio) -> QCoro::Task<void> {
        if (gate)
            co_await gate->future();
        co_await audio.playVerse(VerseAudioMetadata{id, 0, {}, {}});
    };
}

} // namespace

class TestZuzedudeRecording : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { selectMediaBackend(); }
    void secondStartWhilePending();
    void refusedStartKeepsThePreviousRecording_data();
    void refusedStartKeepsThePreviousRecording();
    void ownerInactiveDuringStart();
    void stopWithoutReportedPath();
    void threeRecordingsLeaveOneFile();
    void disposeDuringStart();
    void safeSegmentIds_data();
    void safeSegmentIds();
    void segmentBounds();
    void playbackQueueAcrossSessions();
    void realRecordingOnTheRemappedSource();
    void noSoundServerMeansNoMicrophone();
};

void TestZuzedudeRecording::secondStartWhilePending()
{
    RecordingFixture f;
    Gate gate;
    f.recorder->accessGate = &gate;
    // The start runs up to the closed gate within this call, which is why the pending flag can be
    // checked without turning the event loop.
    SharedTask<QString> first(f.service->start([] { return true; }, QStringLiteral("Gen_1_1_0_2000")));
    QVERIFY(f.service->isStartPending());
    // The gate is still shut, so this refusal has to come at once and not after the first start.
    QCOMPARE(failureOf(f.service->start([] { return true; }, QStringLiteral("Gen_1_1_0_2000"))),
             QStringLiteral("A recording start is already pending."));
    gate.open();
    const QString path = runTask(first.get());
    QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("Gen_1_1_0_2000_")), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".wav")));
    QVERIFY(QFile::exists(path));
    QVERIFY(!f.service->isStartPending());
}

void TestZuzedudeRecording::refusedStartKeepsThePreviousRecording_data()
{
    QTest::addColumn<MicrophoneAccess>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("permission refused") << MicrophoneAccess::refused
                                        << QStringLiteral("Microphone permission is required to record your voice.");
    QTest::newRow("no input device") << MicrophoneAccess::noDevice
                                     << QStringLiteral("No microphone is available on this computer.");
}

void TestZuzedudeRecording::refusedStartKeepsThePreviousRecording()
{
    QFETCH(MicrophoneAccess, answer);
    QFETCH(QString, message);
    RecordingFixture fresh;
    fresh.recorder->answer = answer;
    // On a refusal not even the folder is created, so access is settled before anything is
    // written. An empty callback means there is no owner to ask.
    QCOMPARE(failureOf(fresh.service->start({}, QStringLiteral("a"))), message);
    QVERIFY(!QDir(fresh.folder()).exists());
    QVERIFY(!runTask(fresh.service->hasPermission()));

    RecordingFixture f;
    const QString previous = runTask(f.service->start({}, QStringLiteral("a")));
    runTask(f.service->stop());
    f.recorder->answer = answer;
    // The refusal must come before the old recording is deleted, or the user would lose it without
    // getting a new one.
    QCOMPARE(failureOf(f.service->start({}, QStringLiteral("b"))), message);
    QCOMPARE(f.service->latestPath(), previous);
    QVERIFY(QFile::exists(previous));
    // The refusal cleared the pending start: a later start may go ahead.
    f.recorder->answer = MicrophoneAccess::granted;
    QVERIFY(QFile::exists(runTask(f.service->start({}, QStringLiteral("c")))));
}

void TestZuzedudeRecording::ownerInactiveDuringStart()
{
    RecordingFixture f;
    bool active = true;
    // The owner is still active when start() is called and turns inactive only while the recorder
    // starts. The service therefore has to ask again afterwards, cancel the recorder and leave
    // neither a file nor a latest path.
    f.recorder->onStart = [&] { active = false; };
    QCOMPARE(failureOf(f.service->start([&] { return active; }, QStringLiteral("Gen_1_2_0_1500"))),
             QStringLiteral("Practice recording was cancelled."));
    QCOMPARE(f.recorder->cancels, 1);
    QVERIFY(f.files().isEmpty());
    QVERIFY(!f.service->latestPath());
    QVERIFY(f.recorder->recording.isEmpty());
}

void TestZuzedudeRecording::stopWithoutReportedPath()
{
    RecordingFixture f;
    QVERIFY(!runTask(f.service->stop()));
    const QString path = runTask(f.service->start({}, QStringLiteral("x")));
    f.recorder->reportPath = false;
    // When the recorder names no file, the service falls back to the path it handed out at the
    // start.
    QCOMPARE(runTask(f.service->stop()), std::optional<QString>(path));
}

void TestZuzedudeRecording::threeRecordingsLeaveOneFile()
{
    RecordingFixture f;
    QString last;
    for (int i = 0; i < 3; ++i) {
        last = runTask(f.service->start({}, QStringLiteral("Gen_1_1_0_2000")));
        runTask(f.service->stop());
    }
    QCOMPARE(f.files(), QStringList{QFileInfo(last).fileName()});
    // Sequence numbers keep names apart even within one microsecond.
    const QString next = runTask(f.service->start({}, QStringLiteral("Gen_1_1_0_2000")));
    QVERIFY(next != last);
    // The fourth recording has not been stopped yet, so it is the start that removes the previous
    // file, not the stop.
    QCOMPARE(f.files().size(), 1);
}

void TestZuzedudeRecording::disposeDuringStart()
{
    RecordingFixture f;
    const QString kept = runTask(f.service->start({}, QStringLiteral("kept")));
    runTask(f.service->stop());
    Gate gate;
    f.recorder->accessGate = &gate;
    // This start is held at the access question, so disposal finds it under way and has to wait
    // for it.
    SharedTask<QString> pending(f.service->start({}, QStringLiteral("late")));
    SharedTask<void> disposal(f.service->dispose());
    // A second call during the first must finish too, yet the recorder may be disposed of only
    // once.
    SharedTask<void> again(f.service->dispose());
    QVERIFY(!disposal.isFinished());
    gate.open();
    runTask(disposal.get());
    runTask(again.get());
    // Access was granted in the end, but the disposal wins: the late start fails and the kept file
    // is not replaced.
    QCOMPARE(failureOf(pending.get()), QStringLiteral("Practice recording was cancelled."));
    QCOMPARE(f.recorder->disposals, 1);
    // The last recording is left in place, and nothing starts after disposal.
    QVERIFY(QFile::exists(kept));
    f.recorder->accessGate = nullptr;
    QCOMPARE(failureOf(f.service->start({}, QStringLiteral("after"))), QStringLiteral("Practice recording was cancelled."));
}

void TestZuzedudeRecording::safeSegmentIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("safe");
    QTest::newRow("passage segment") << QStringLiteral("Gen_1_1_1500_4000") << QStringLiteral("Gen_1_1_1500_4000");
    // A whole run of unsuitable characters becomes one underscore: six letters here, and the two
    // slashes of "b//c" below.
    QTest::newRow("Hebrew only") << QStringLiteral("בראשית") << QStringLiteral("_");
    QTest::newRow("empty") << QString() << QStringLiteral("segment");
    QTest::newRow("spaces and slashes") << QStringLiteral("a b//c") << QStringLiteral("a_b_c");
    QTest::newRow("dots and dashes kept") << QStringLiteral("1Ki.2-3") << QStringLiteral("1Ki.2-3");
}

void TestZuzedudeRecording::safeSegmentIds()
{
    QFETCH(QString, id);
    QFETCH(QString, safe);
    QCOMPARE(ZuzedudeRecordingService::safeSegmentId(id), safe);
}

void TestZuzedudeRecording::segmentBounds()
{
    // The bounds are given in reverse and come out sorted, so the length is 4000 - 1500 = 2500 and
    // not negative.
    const auto segment = ZuzedudeReplaySegment::between(4000ms, 1500ms);
    QCOMPARE(segment.start, 1500ms);
    QCOMPARE(segment.length(), 2500ms);
    QCOMPARE(segment.segmentId(QStringLiteral("Gen"), 1, 3), QStringLiteral("Gen_1_3_1500_4000"));
}

void TestZuzedudeRecording::playbackQueueAcrossSessions()
{
    OrderPlayback audio;
    {
        ZuzedudePlaybackSession unused(&audio, [] { return true; });
        runTask(unused.close());
        QVERIFY(audio.log.isEmpty());   // a session that ran nothing stops nothing
    }
    Gate gate;
    auto first = std::make_unique<ZuzedudePlaybackSession>(&audio, [] { return true; });
    ZuzedudePlaybackSession second(&audio, [] { return true; });
    // Only this command waits at the gate; the calls after it line up behind it, though they come
    // from two sessions. It is already running when its session closes, so it still plays.
    SharedTask<void> a(first->run(play(QStringLiteral("a"), &gate)));
    SharedTask<void> b(second.run(play(QStringLiteral("broken"))));
    SharedTask<void> skipped(first->run(play(QStringLiteral("skipped"))));
    SharedTask<void> closing(first->close());
    SharedTask<void> c(second.run(play(QStringLiteral("c"))));
    QVERIFY(!a.isFinished());
    gate.open();
    // The last command in the queue, so once it is done the earlier ones have had their turn.
    runTask(c.get());
    runTask(a.get());
    runTask(skipped.get());
    runTask(closing.get());
    // The failure reaches only the caller whose command broke.
    QVERIFY_THROWS_EXCEPTION(AudioPlaybackException, runTask(b.get()));
    // In queue order across both sessions; the closed session's later command is skipped, its stop
    // comes after what was queued before it, and a failure does not stop the queue.
    QCOMPARE(audio.log, (QStringList{"a", "broken", "stop", "c"}));

    // A session whose owner is inactive runs no command, and so its close() has nothing to stop:
    // the log keeps its four entries.
    ZuzedudePlaybackSession inactive(&audio, [] { return false; });
    runTask(inactive.run(play(QStringLiteral("hidden"))));
    runTask(inactive.close());
    QCOMPARE(audio.log.size(), 4);
}

void TestZuzedudeRecording::realRecordingOnTheRemappedSource()
{
    if (qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK") || QMediaDevices::audioInputs().isEmpty())
        QSKIP("needs the null sink's remapped source (tests/support/with_null_sink.sh)");
    // A tone into the null sink, so that its monitor hears something.
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Eight seconds of mono 16-bit samples: 44100 × 2 bytes × 8. That leaves sound to hear after
    // the source's slow start.
    QByteArray tone(44100 * 2 * 8, Qt::Uninitialized);
    for (int i = 0; i < tone.size() / 2; ++i)
        qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440 * i / 44100.0)), tone.data() + 2 * i);
    // The buffer reads the array in place and the sink reads the buffer, so both must outlive the
    // sink; the declaration order sees to that.
    QBuffer toneBuffer(&tone);
    toneBuffer.open(QIODevice::ReadOnly);
    QAudioSink sink(QMediaDevices::defaultAudioOutput(), format);
    sink.start(&toneBuffer);

    TestHome home;
    AudioSourceRecorder recorder;
    QCOMPARE(runTask(recorder.access()), MicrophoneAccess::granted);
    const QString path = home.file(QStringLiteral("voice.wav"));
    // The header checks below pin these default settings to one channel, 44100 Hz and 16 bits. At
    // 88200 bytes a second, the wait that follows asks for half a second of sound beyond the
    // 44-byte header.
    runTask(recorder.start(path, MicrophoneRecordingSettings{}));
    // The source delivers its first data about two seconds after the start.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 44 + 44100, 20000);
    const auto stopped = runTask(recorder.stop());
    sink.stop();
    QCOMPARE(stopped, std::optional<QString>(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    // Both size fields depend on the final length, so they can be right only once the recording
    // has ended. A file of 88244 bytes must hold 88236 here and 88200 at offset 40.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 22), quint16(1));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 24), quint32(44100));
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 34), quint16(16));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
    int loudest = 0;
    // Steps through whole samples and leaves out a lone last byte. Widening to int before abs
    // keeps -32768 from overflowing.
    for (qsizetype i = 44; i + 1 < bytes.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + i))));
    // The tone peaks at 8000, so a threshold of 1000 allows for a quieter path but still rejects
    // silence.
    QVERIFY2(loudest > 1000, qPrintable(QStringLiteral("peak %1").arg(loudest)));
}

void TestZuzedudeRecording::noSoundServerMeansNoMicrophone()
{
    if (!qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK")) {
        // Beside the null sink, this case runs again in a child that reaches no sound server.
        QByteArray output;
        // The child has to run with the variable empty, or it would take this branch again.
        QVERIFY2(runCaseWithoutSoundServer(QStringLiteral("noSoundServerMeansNoMicrophone"), &output), output.constData());
        return;
    }
    if (!QMediaDevices::audioInputs().isEmpty())
        QSKIP("this computer has an input device");
    const auto service = ZuzedudeRecordingService::overMicrophone();
    QVERIFY(!runTask(service->hasPermission()));
    // A missing device has its own message, distinct from a refused permission.
    QCOMPARE(failureOf(service->start({}, QStringLiteral("Gen_1_1_0_2000"))),
             QStringLiteral("No microphone is available on this computer."));
}

ZYV_TEST_MAIN(TestZuzedudeRecording)
#include "tst_zuzedude_recording.moc"
