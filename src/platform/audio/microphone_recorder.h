#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QAudioSource;
class QFile;

namespace zyv {

// Whether the voice can be recorded here. On Linux nothing asks the user: there is either an input
// device or not, and "no device" is told apart from a refused permission.
enum class MicrophoneAccess { granted, refused, noDevice };

struct MicrophoneRecordingSettings {
    int sampleRate = 44100;
    int channelCount = 1;
    // Meaningless for PCM WAV; kept so that a compressing recorder can honour it.
    int bitRate = 128000;
    // A recorder applies no gain control, echo cancellation or noise suppression of its own.
    bool autoGainControl = false;
    bool echoCancellation = false;
    bool noiseSuppression = false;
};

// Records the microphone into a file.
class MicrophoneRecorder {
public:
    virtual ~MicrophoneRecorder() = default;
    // Asks the user where the platform needs to.
    virtual QCoro::Task<MicrophoneAccess> access() = 0;
    virtual QCoro::Task<void> start(QString path, MicrophoneRecordingSettings settings) = 0;
    // The finished file's path; none when nothing was recording.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> dispose() = 0;
};

// A recorder over QAudioSource writing 16-bit PCM WAV, whose header sizes are patched at stop.
class AudioSourceRecorder final : public MicrophoneRecorder {
public:
    AudioSourceRecorder();
    ~AudioSourceRecorder() override;

    QCoro::Task<MicrophoneAccess> access() override;
    QCoro::Task<void> start(QString path, MicrophoneRecordingSettings settings) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> dispose() override;

private:
    // Stops the source and closes the file; returns the file's path.
    std::optional<QString> finish();

    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<QFile> m_file;
    bool m_disposed = false;
};

// The 44-byte RIFF/WAVE header of 16-bit PCM; sizes are those of `dataBytes` of samples.
QByteArray wavPcm16Header(int sampleRate, int channelCount, uint32_t dataBytes);

} // namespace zyv
