/*
 * Records the default microphone into a 16-bit WAV file. Starting writes a header for zero samples
 * and lets the audio source write straight into the open file; stopping, cancelling, disposing and
 * destruction all end in finish, which patches the two sizes. A set m_file marks a recording in
 * progress, and it is set only once the source has started without an error.
 */
#include "platform/audio/microphone_recorder.h"

#include "platform/errors/user_facing_error.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace zyv {

namespace {

constexpr qint64 kWavHeaderBytes = 44;

void appendLe32(QByteArray& out, uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

QByteArray wavPcm16Header(int sampleRate, int channelCount, uint32_t dataBytes)
{
    // Two bytes per sample and channel: mono gives 2, so at 44100 Hz the byte rate below is 88200.
    const uint16_t blockAlign = uint16_t(channelCount * 2);
    QByteArray header;
    header.reserve(int(kWavHeaderBytes));
    header.append("RIFF", 4);
    // The RIFF size leaves out the first 8 of the 44 header bytes: 1000 bytes of samples give
    // 1036.
    appendLe32(header, 36 + dataBytes);
    header.append("WAVE", 4);
    header.append("fmt ", 4);
    appendLe32(header, 16);
    appendLe16(header, 1);   // PCM
    appendLe16(header, uint16_t(channelCount));
    appendLe32(header, uint32_t(sampleRate));
    appendLe32(header, uint32_t(sampleRate) * blockAlign);
    appendLe16(header, blockAlign);
    appendLe16(header, 16);
    header.append("data", 4);
    appendLe32(header, dataBytes);
    return header;
}

AudioSourceRecorder::AudioSourceRecorder() = default;

AudioSourceRecorder::~AudioSourceRecorder()
{
    finish();
}

QCoro::Task<MicrophoneAccess> AudioSourceRecorder::access()
{
    co_return QMediaDevices::audioInputs().isEmpty() ? MicrophoneAccess::noDevice : MicrophoneAccess::granted;
}

QCoro::Task<void> AudioSourceRecorder::start(QString path, MicrophoneRecordingSettings settings)
{
    if (m_disposed)
        throw UserFacingError(QStringLiteral("The recorder has been released."));
    // A recording still running is completed first, and its file is kept.
    finish();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw UserFacingError(QStringLiteral("No microphone is available on this computer."));
    QAudioFormat format;
    format.setSampleRate(settings.sampleRate);
    format.setChannelCount(settings.channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        throw UserFacingError(QStringLiteral("The microphone cannot record 16-bit audio at %1 Hz.")
                                  .arg(settings.sampleRate));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UserFacingError(QStringLiteral("Unable to write the recording: %1").arg(file->errorString()));
    // Sizes are zero until stop patches them, so an interrupted file reads as empty, not as garbage.
    file->write(wavPcm16Header(settings.sampleRate, settings.channelCount, 0));
    auto source = std::make_unique<QAudioSource>(device, format);
    // The source does not own the file, so the file must outlive it; finish therefore lets go of
    // the source first.
    source->start(file.get());
    if (source->error() != QAudio::NoError) {
        // The members are not set yet, so finish would not find this file; it is closed and
        // removed here.
        source->stop();
        file->close();
        file->remove();
        throw UserFacingError(QStringLiteral("The microphone could not be opened."));
    }
    m_file = std::move(file);
    m_source = std::move(source);
    co_return;
}

std::optional<QString> AudioSourceRecorder::finish()
{
    // Makes repeated calls harmless: the destructor after a stop finds no file and does nothing.
    if (!m_file)
        return std::nullopt;
    if (m_source)
        m_source->stop();
    m_source.reset();
    const qint64 size = m_file->size();
    // A file shorter than its header counts as holding no samples.
    const qint64 data = qMax<qint64>(0, size - kWavHeaderBytes);
    // The cap keeps the sum below within 32 bits: at most 4294967259 + 36 = 4294967295.
    const auto dataBytes = uint32_t(qMin<qint64>(data, 0xFFFFFFFFLL - 36));
    QByteArray riffSize;
    appendLe32(riffSize, 36 + dataBytes);
    QByteArray dataSize;
    appendLe32(dataSize, dataBytes);
    // Offsets 4 and 40 are where wavPcm16Header puts the RIFF size and the data size, the latter
    // in the last four header bytes.
    m_file->seek(4);
    m_file->write(riffSize);
    m_file->seek(40);
    m_file->write(dataSize);
    m_file->close();
    const QString path = m_file->fileName();
    m_file.reset();
    return path;
}

QCoro::Task<std::optional<QString>> AudioSourceRecorder::stop()
{
    co_return finish();
}

QCoro::Task<void> AudioSourceRecorder::cancel()
{
    // Without a running recording there is no path, so a file completed by an earlier stop is left
    // alone.
    if (const auto path = finish())
        QFile::remove(*path);
    co_return;
}

QCoro::Task<void> AudioSourceRecorder::dispose()
{
    // From here on start throws, while stop and cancel still work and find nothing to end.
    m_disposed = true;
    finish();
    co_return;
}

} // namespace zyv
