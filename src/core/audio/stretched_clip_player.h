#pragma once

#include <QCoroTask>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QAudioSink;

namespace soundtouch {
class SoundTouch;
}

namespace zyv {

// A clip decoded to memory: interleaved float samples.
struct DecodedClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    qint64 frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
    qint64 durationMs() const { return sampleRate > 0 ? frames() * 1000 / sampleRate : 0; }
};

// A decoded clip, time-stretched as it is read: a sink pulls 16-bit (or float) samples and
// SoundTouch is fed as it needs, so the first sound comes at once. Reads nothing once exhausted.
class StretchedPcmSource final : public QIODevice {
public:
    StretchedPcmSource(DecodedClip clip, bool floatOutput);
    ~StretchedPcmSource() override;

    const DecodedClip& clip() const { return m_clip; }
    void setTempo(double tempo);
    void seekMs(qint64 ms);
    // Every sample of the clip has been read.
    bool exhausted() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 frameBytes() const { return qint64(m_clip.channels) * (m_floatOutput ? 4 : 2); }

    DecodedClip m_clip;
    bool m_floatOutput;
    std::unique_ptr<soundtouch::SoundTouch> m_stretch;
    std::vector<float> m_out;
    qint64 m_next = 0;   // the next frame to feed
    bool m_flushed = false;
};

// Plays one clip at a speed other than 1.0 at its own pitch: the file (any format the media back
// end decodes) is decoded to memory, time-stretched by SoundTouch as the sink asks for sound, and
// played through a QAudioSink on the default output. Position, duration and the end are in the
// clip's own time, whatever the speed. The caller checks for an output device first.
class StretchedClipPlayer final : public QObject {
    Q_OBJECT
public:
    explicit StretchedClipPlayer(QObject* parent = nullptr);
    ~StretchedClipPlayer() override;

    // Decodes the whole file; throws AudioPlaybackException when it cannot be decoded.
    static QCoro::Task<DecodedClip> decode(QString path);

    // Takes the clip and plays it from `fromMs` at `speed`; false when the output cannot be opened.
    // Emits `finished` at the clip's end and `failed` when the sink gives up later.
    bool play(DecodedClip clip, qint64 fromMs, double speed);
    void pause();
    void resume();
    void seek(qint64 ms);
    void stop();
    void setSpeed(double speed);

    bool isOpen() const { return m_source != nullptr; }
    bool isPaused() const { return m_paused; }
    qint64 positionMs() const;
    qint64 durationMs() const;

signals:
    void finished();
    void failed(QString message);

private:
    bool startSink();
    void rebase();
    void failLater();
    void onSinkStateChanged();

    std::unique_ptr<StretchedPcmSource> m_source;
    QAudioSink* m_sink = nullptr;
    double m_speed = 1.0;
    bool m_paused = false;
    // Clip time at the last start, seek or change of speed, and the sink's processed time then.
    qint64 m_baseClipMs = 0;
    qint64 m_baseProcessedUs = 0;
};

} // namespace zyv
