/*
 * Checks the guard that stands between a PulseAudio drain and its callback. The first case drives
 * it directly: it opens a ticket, may void the tickets of a stream, answers, and closes. The
 * second plays real sinks and frees them as their clip ends, watching the guard's counters. It
 * needs the null sink and is skipped without it.
 */
#include "platform/audio/audio_output.h"
#include "platform/audio/pulse_drain_guard.h"
#include "support/test_main.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTest>

#include <cmath>
#include <memory>

using namespace zyv;

namespace {

// The starting values differ from what an answer delivers, so an untouched record can be told from
// a filled one.
struct Answer {
    int calls = 0;
    void* stream = nullptr;
    int success = -1;
};

// The callback given to the ticket; userdata is the Answer passed to open().
void record(void* stream, int success, void* userdata)
{
    auto* answer = static_cast<Answer*>(userdata);
    ++answer->calls;
    answer->stream = stream;
    answer->success = success;
}

// 120 ms of a 440 Hz tone, mono 16-bit at 22,050 Hz.
QByteArray tonePcm()
{
    // 22050 * 120 / 1000 is 2646 samples, so 5292 bytes.
    QByteArray pcm(22050 * 120 / 1000 * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * double(i) / 22050));
    return pcm;
}

} // namespace

class TestPulseDrainGuard : public QObject {
    Q_OBJECT
private slots:
    void answerReachesOnlyALiveStream_data();
    void answerReachesOnlyALiveStream();
    void sinksFreedAsTheirClipEndsGoThroughTheGuard();
};

void TestPulseDrainGuard::answerReachesOnlyALiveStream_data()
{
    QTest::addColumn<int>("disconnected");   // 0: none, 1: the ticket's stream, 2: another stream
    QTest::addColumn<bool>("reached");
    QTest::newRow("stream still connected") << 0 << true;
    QTest::newRow("its stream disconnected") << 1 << false;
    QTest::newRow("another stream disconnected") << 2 << true;
}

void TestPulseDrainGuard::answerReachesOnlyALiveStream()
{
    QFETCH(int, disconnected);
    QFETCH(bool, reached);
    int streams[2] = {};
    Answer answer;
    // Counts are compared with this start, not with zero.
    const int before = pulse_drain::openTickets();
    pulse_drain::Ticket* ticket = pulse_drain::open(&streams[0], record, &answer);
    QCOMPARE(pulse_drain::openTickets(), before + 1);
    // 1 voids streams[0], the ticket's own; 2 voids streams[1].
    if (disconnected)
        pulse_drain::voidTicketsOf(&streams[disconnected - 1]);
    // Voiding must leave the ticket itself in place, since it is still answered and closed
    // afterwards.
    pulse_drain::answer(ticket, &streams[0], 1);
    QCOMPARE(answer.calls, reached ? 1 : 0);
    if (reached) {
        QCOMPARE(answer.stream, static_cast<void*>(&streams[0]));
        QCOMPARE(answer.success, 1);
    }
    pulse_drain::close(ticket);
    QCOMPARE(pulse_drain::openTickets(), before);
}

// Each sink plays a short tone and is deleted the moment it reports its end, when the server's
// answer to its drain may still be on the way: the drain goes through the guard, and every ticket
// is freed once the server has answered or the stream is gone.
void TestPulseDrainGuard::sinksFreedAsTheirClipEndsGoThroughTheGuard()
{
    if (qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK") || !hasAudioOutput())
        QSKIP("no PulseAudio null sink (the test runs through tests/support/with_null_sink.sh)");
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QByteArray pcm = tonePcm();
    const int drainsBefore = pulse_drain::guardedDrains();
    for (int round = 0; round < 4; ++round) {
        QBuffer source;
        source.setData(pcm);
        source.open(QIODevice::ReadOnly);
        // Declared after its source, so the sink goes first if a failing check returns early.
        auto sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
        sink->start(&source);
        QVERIFY2(sink->error() == QAudio::NoError, "the null sink did not open");
        const int drains = pulse_drain::guardedDrains();
        // Waits with the event loop running until this round's drain has passed the guard; the
        // sink is freed right after.
        QTRY_VERIFY_WITH_TIMEOUT(pulse_drain::guardedDrains() > drains, 10000);
        sink.reset();
    }
    QVERIFY(pulse_drain::guardedDrains() >= drainsBefore + 4);
    QTRY_COMPARE_WITH_TIMEOUT(pulse_drain::openTickets(), 0, 10000);
}

ZYV_TEST_MAIN(TestPulseDrainGuard)
#include "tst_pulse_drain_guard.moc"
