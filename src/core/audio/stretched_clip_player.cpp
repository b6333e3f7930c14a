/*
 * Plays a decoded clip at a changed speed by putting SoundTouch between the samples in memory and
 * the audio sink. decode turns a file into a DecodedClip and play wraps that in a
 * StretchedPcmSource, from which the sink then pulls stretched sound at its own pace. The sink
 * counts time in played sound, so the player keeps a base pair, clip time and processed time, and
 * adds the sound played since, scaled by the speed. Every start, seek, pause or change of speed
 * must renew that pair. The source must outlive the sink's use of it, which fixes the order in
 * stop.
 */
#include "core/audio/stretched_clip_player.h"

#include "core/audio/audio_playback_service.h"
#include "platform/audio/audio_output.h"
#include "platform/log/log_categories.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QCoroFuture>
#include <QFuture>
#include <QIODevice>
#include <QMediaDevices>
#include <QPromise>
#include <QTimer>
#include <QUrl>

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zyv {

namespace stretched_clip_detail {

// A stuck decoder fails the start rather than leaving the caller waiting.
constexpr std::chrono::seconds kDecodeTimeout{15};
// Frames handed to SoundTouch at a time: small enough that the first sound comes at once.
constexpr qint64 kFeedFrames = 2048;

// Scales samples to about -1 to 1 and keeps the channels interleaved: an 8-bit 192 becomes (192 -
// 128) / 128 = 0.5, and a 16-bit -16384 becomes -0.5.
void appendAsFloat(const QAudioBuffer& buffer, std::vector<float>& out)
{
    const QAudioFormat format = buffer.format();
    const qsizetype count = buffer.sampleCount();
    // Room by doubling: a clip comes in hundreds of small buffers, and room for just one more each
    // time copied the whole clip again for every buffer.
    if (const size_t needed = out.size() + size_t(count); needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8: {
        const auto* s = buffer.constData<quint8>();
        for (qsizetype i = 0; i < count; ++i)
            out.push_back((float(s[i]) - 128.0f) / 128.0f);
        break;
    }
    case QAudioFormat::Int16: {
        const auto* s = buffer.constData<qint16>();
        for (qsizetype i = 0; i < count; ++i)
            out.push_back(float(s[i]) / 32768.0f);
        break;
    }
    case QAudioFormat::Int32: {
        const auto* s = buffer.constData<qint32>();
        for (qsizetype i = 0; i < count; ++i)
            out.push_back(float(double(s[i]) / 2147483648.0));
        break;
    }
    case QAudioFormat::Float: {
        const auto* s = buffer.constData<float>();
        out.insert(out.end(), s, s + count);
        break;
    }
    // An unknown sample format adds nothing, so a clip made only of such buffers ends in decode as
    // having no sound.
    default:
        break;
    }
}

} // namespace stretched_clip_detail

// The rate and channel count must be set before any samples go in. The device opens unbuffered so
// that QIODevice holds no read-ahead of its own, which would still play from the old place after
// seekMs.
StretchedPcmSource::StretchedPcmSource(DecodedClip clip, bool floatOutput)
    : m_clip(std::move(clip)), m_floatOutput(floatOutput), m_stretch(std::make_unique<soundtouch::SoundTouch>())
{
    m_stretch->setSampleRate(uint(m_clip.sampleRate));
    m_stretch->setChannels(uint(m_clip.channels));
    // Speech: shorter sequences keep syllables crisp at slow speeds.
    m_stretch->setSetting(SETTING_SEQUENCE_MS, 40);
    m_stretch->setSetting(SETTING_SEEKWINDOW_MS, 15);
    m_stretch->setSetting(SETTING_OVERLAP_MS, 8);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

StretchedPcmSource::~StretchedPcmSource() = default;

void StretchedPcmSource::setTempo(double tempo) { m_stretch->setTempo(tempo); }

// Clearing drops sound from the old place that was fed or stretched but not yet read. The time
// becomes a frame index, so 1500 ms at 44100 Hz is frame 66150; a time past the end leaves nothing
// to feed, and the next read flushes.
void StretchedPcmSource::seekMs(qint64 ms)
{
    m_stretch->clear();
    m_next = std::clamp<qint64>(ms * m_clip.sampleRate / 1000, 0, m_clip.frames());
    m_flushed = false;
}

// Both halves are needed: SoundTouch is also empty before the first feed, and after the flush it
// may still hold sound to be read.
bool StretchedPcmSource::exhausted() const { return m_flushed && m_stretch->numSamples() == 0; }

// A nominal amount rather than a count, since the stretched length is not known ahead. It stays
// above zero until the end so that the source does not look empty while sound is still to come.
qint64 StretchedPcmSource::bytesAvailable() const
{
    return exhausted() ? 0 : stretched_clip_detail::kFeedFrames * frameBytes();
}

// Works in whole frames: 4099 bytes of 16-bit stereo make 1024 frames, and 4096 bytes are
// returned. Each round takes what SoundTouch has ready, else feeds it, else flushes it once, so a
// read comes back short only at the clip's end.
qint64 StretchedPcmSource::readData(char* data, qint64 maxSize)
{
    const int channels = m_clip.channels;
    const qint64 wanted = maxSize / frameBytes();
    m_out.resize(size_t(wanted * channels));
    qint64 done = 0;
    while (done < wanted) {
        const uint got = m_stretch->receiveSamples(m_out.data() + done * channels, uint(wanted - done));
        if (got > 0) {
            done += got;
        } else if (m_next < m_clip.frames()) {
            const qint64 n = std::min(stretched_clip_detail::kFeedFrames, m_clip.frames() - m_next);
            m_stretch->putSamples(m_clip.samples.data() + m_next * channels, uint(n));
            m_next += n;
        } else if (!m_flushed) {
            // SoundTouch holds back its last samples until flushed. The flag lets the next empty
            // receive end the loop.
            m_stretch->flush();
            m_flushed = true;
        } else {
            break;
        }
    }
    const qint64 count = done * channels;
    if (m_floatOutput) {
        std::copy_n(m_out.data(), count, reinterpret_cast<float*>(data));
    } else {
        auto* out = reinterpret_cast<qint16*>(data);
        // Clamped before scaling, because 1.2 would give 39320, which does not fit 16 bits and
        // would wrap to a loud negative sample.
        for (qint64 i = 0; i < count; ++i)
            out[i] = qint16(std::lround(std::clamp(m_out[size_t(i)], -1.0f, 1.0f) * 32767.0f));
    }
    return done * frameBytes();
}

StretchedClipPlayer::StretchedClipPlayer(QObject* parent) : QObject(parent) {}

StretchedClipPlayer::~StretchedClipPlayer() { stop(); }

// Turns the decoder's signals into one future to await. The handlers refer to locals of this
// coroutine, so they are disconnected before it goes on.
QCoro::Task<DecodedClip> StretchedClipPlayer::decode(QString path)
{
    selectMediaBackend();
    QAudioDecoder decoder;
    DecodedClip clip;
    QString error;
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    bool settled = false;
    // The first outcome wins, be it the end, an error or the timeout; later ones neither replace
    // the message nor finish the promise twice. An empty message means success.
    auto settle = [&](const QString& message) {
        if (settled)
            return;
        settled = true;
        error = message;
        promise.finish();
    };
    connect(&decoder, &QAudioDecoder::bufferReady, &decoder, [&] {
        const QAudioBuffer buffer = decoder.read();
        if (!buffer.isValid())
            return;
        if (clip.channels == 0) {
            clip.channels = buffer.format().channelCount();
            clip.sampleRate = buffer.format().sampleRate();
        }
        // All samples share one vector with one rate and channel count, so a buffer in another
        // format could not be told apart later.
        if (buffer.format().channelCount() != clip.channels || buffer.format().sampleRate() != clip.sampleRate)
            return settle(QStringLiteral("the clip changes its format midway"));
        stretched_clip_detail::appendAsFloat(buffer, clip.samples);
    });
    connect(&decoder, &QAudioDecoder::finished, &decoder, [&] { settle({}); });
    connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &decoder,
            [&] { settle(decoder.errorString().isEmpty() ? QStringLiteral("decoding failed") : decoder.errorString()); });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &decoder, [&] { settle(QStringLiteral("decoding timed out")); });
    timeout.start(stretched_clip_detail::kDecodeTimeout);
    decoder.setSource(QUrl::fromLocalFile(path));
    decoder.start();
    co_await done;
    decoder.disconnect();
    decoder.stop();
    // A decoder can finish without an error and still have delivered nothing usable.
    if (error.isEmpty() && (clip.channels < 1 || clip.sampleRate < 1 || clip.samples.empty()))
        error = QStringLiteral("no sound in the clip");
    if (!error.isEmpty()) {
        // The log gets the cause; the caller gets one general message.
        qCWarning(lcServices) << "cannot decode" << path << ":" << error;
        throw AudioPlaybackException(QStringLiteral("No playable audio source found."));
    }
    co_return clip;
}

// Replaces whatever was playing. A failed start goes through stop again, so the player is left
// closed rather than half open.
bool StretchedClipPlayer::play(DecodedClip clip, qint64 fromMs, double speed)
{
    stop();
    QAudioFormat format;
    format.setSampleRate(clip.sampleRate);
    format.setChannelCount(clip.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    bool floatOutput = false;
    // 16-bit is preferred and float is the fallback. Float is not checked beforehand; if the
    // device refuses it too, startSink reports that.
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Float);
        floatOutput = true;
    }
    m_speed = speed;
    m_source = std::make_unique<StretchedPcmSource>(std::move(clip), floatOutput);
    m_source->setTempo(speed);
    m_source->seekMs(fromMs);
    m_baseClipMs = std::clamp<qint64>(fromMs, 0, durationMs());
    m_sink = new QAudioSink(device, format, this);
    connect(m_sink, &QAudioSink::stateChanged, this, &StretchedClipPlayer::onSinkStateChanged);
    m_paused = false;
    if (startSink())
        return true;
    stop();
    return false;
}

// The sink's processed time counts anew from each start, hence the zero. Callers set m_baseClipMs
// and the source's place themselves.
bool StretchedClipPlayer::startSink()
{
    m_baseProcessedUs = 0;
    m_sink->start(m_source.get());
    return m_sink->error() == QAudio::NoError;
}

// The position is taken first, as positionMs still needs the old base. Without this, 2 s played at
// 0.5 (1000 ms of clip) would jump to 2000 ms once the speed became 1.0.
void StretchedClipPlayer::rebase()
{
    m_baseClipMs = positionMs();
    m_baseProcessedUs = m_sink ? m_sink->processedUSecs() : 0;
}

void StretchedClipPlayer::onSinkStateChanged()
{
    if (!m_sink || !m_source)
        return;
    // The sink also goes idle when it merely runs short of data, so only an exhausted source means
    // the end.
    if (m_sink->state() == QAudio::IdleState && m_source->exhausted()) {
        m_baseClipMs = durationMs();
        m_baseProcessedUs = m_sink->processedUSecs();
        m_sink->stop();
        // Emitted last, since a listener may call stop or play, which replaces the sink and the
        // source.
        emit finished();
    } else if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError
               && m_sink->error() != QAudio::UnderrunError) {
        emit failed(QStringLiteral("The audio output stopped."));
    }
}

void StretchedClipPlayer::pause()
{
    if (!m_sink || m_paused)
        return;
    // Before the flag is set, because positionMs returns the stored base as soon as the player
    // counts as paused.
    rebase();
    m_paused = true;
    m_sink->suspend();
}

void StretchedClipPlayer::resume()
{
    if (!m_sink || !m_source)
        return;
    m_paused = false;
    // A suspended sink keeps its processed time, so the base taken by pause still holds.
    if (m_sink->state() == QAudio::SuspendedState) {
        m_sink->resume();
        return;
    }
    // Ended, or sought while paused: start the sink again from the clip's position.
    m_sink->stop();
    if (m_baseClipMs >= durationMs())
        m_baseClipMs = 0;
    m_source->seekMs(m_baseClipMs);
    if (!startSink())
        failLater();
}

// Stopping the sink drops sound it had already buffered from the old place. After a seek while
// paused the sink is stopped, not suspended, so resume takes its restart path.
void StretchedClipPlayer::seek(qint64 ms)
{
    if (!m_sink || !m_source)
        return;
    ms = std::clamp<qint64>(ms, 0, durationMs());
    const bool wasPaused = m_paused;
    m_sink->stop();
    m_source->seekMs(ms);
    m_baseClipMs = ms;
    if (wasPaused)
        return;   // resume starts from here
    if (!startSink())
        failLater();
}

// Queued so that the signal arrives after resume or seek has returned, and not at all if the
// player is destroyed first.
void StretchedClipPlayer::failLater()
{
    QMetaObject::invokeMethod(this, [this] { emit failed(QStringLiteral("The audio output could not be opened.")); },
                              Qt::QueuedConnection);
}

// Disconnecting first keeps this from emitting finished or failed. The sink stops before the
// source is freed, because it reads from it.
void StretchedClipPlayer::stop()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        // Later: this may run inside the sink's own signal.
        m_sink->deleteLater();
        m_sink = nullptr;
    }
    m_source.reset();
    m_paused = false;
    m_baseClipMs = 0;
    m_baseProcessedUs = 0;
}

// rebase must run while m_speed is still the old speed, which the sound played so far was using.
void StretchedClipPlayer::setSpeed(double speed)
{
    if (m_source) {
        rebase();
        m_source->setTempo(speed);
    }
    m_speed = speed;
}

// With a base of 1000 ms, 4000 ms of sound since then at speed 0.75 gives 1000 + 3000 = 4000 ms.
// While paused or stopped the base itself is the answer.
qint64 StretchedClipPlayer::positionMs() const
{
    if (!m_sink || m_paused || m_sink->state() == QAudio::StoppedState)
        return m_baseClipMs;
    const double playedMs = double(m_sink->processedUSecs() - m_baseProcessedUs) / 1000.0;
    return std::clamp<qint64>(m_baseClipMs + qint64(std::lround(playedMs * m_speed)), 0, durationMs());
}

qint64 StretchedClipPlayer::durationMs() const { return m_source ? m_source->clip().durationMs() : 0; }

} // namespace zyv

#include "moc_stretched_clip_player.cpp"
