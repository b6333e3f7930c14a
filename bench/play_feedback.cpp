// How soon a wrong answer is heard: PlayFeedbackService::play(wrong) until the player reports
// playing, with the player warm (it has played the cue before). The program starts its own
// PulseAudio server with a null sink, so it measures real playback on a machine without a sound
// card. Target: p95 at most 100 ms.

#include "features/play/services/play_feedback_service.h"
#include "platform/audio/audio_output.h"
#include "platform/paths/app_paths.h"

#include "support/bench_program.h"
#include "support/bench_support.h"

#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace zyv;
using namespace zyv::bench;

namespace {

PlayFeedbackService* g_service = nullptr;
P95Summary g_summary;

// A private PulseAudio server whose only device is a null sink; stopped with this object.
class NullSink {
public:
    bool start()
    {
        if (!m_runtime.isValid() || !m_home.isValid())
            return false;
        const QString socket = m_runtime.filePath(QStringLiteral("pulse/native"));
        QDir().mkpath(m_runtime.filePath(QStringLiteral("pulse")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("HOME"), m_home.path());
        m_server.setProcessEnvironment(env);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-module-loading=no"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                        QStringLiteral("--load=module-null-sink sink_name=zyv_bench_null")});
        if (!m_server.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
            QThread::msleep(50);
        if (!QFileInfo::exists(socket))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        return true;
    }
    ~NullSink()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    QProcess m_server;
};

void playWrong()
{
    await(g_service->play(PlayFeedbackCue::wrong), std::chrono::seconds(10));
}

void BM_WrongCueStart(benchmark::State& state)
{
    timed(state, playWrong, {.warmUp = true, .summary = &g_summary, .name = "WrongCueStart"});
    if (!g_service->player() || g_service->player()->playbackState() != QMediaPlayer::PlayingState)
        state.SkipWithError("the cue did not play");
}

} // namespace

int main(int argc, char** argv)
{
    NullSink sink;
    if (!sink.start()) {
        std::printf("bench_play_feedback: no PulseAudio null sink could be started; nothing to measure.\n");
        return 0;
    }
    selectMediaBackend();
    BenchProgram program(argc, argv, "bench_play_feedback", {.useDataDir = true});
    if (!hasAudioOutput()) {
        std::printf("bench_play_feedback: the null sink offers no output device; nothing to measure.\n");
        return 0;
    }
    PlayFeedbackService service(1);
    g_service = &service;
    playWrong();   // the player exists and has loaded the cue once
    benchmark::RegisterBenchmark("WrongCueStart", BM_WrongCueStart)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(60));
    program.run();
    g_summary.print("bench_play_feedback", {"WrongCueStart"});
    service.dispose();
    return 0;
}
