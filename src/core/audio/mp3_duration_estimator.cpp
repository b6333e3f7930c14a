#include "core/audio/mp3_duration_estimator.h"

#include "platform/async/off_thread.h"

#include <QBuffer>
#include <QFile>

#include <cmath>
#include <optional>

namespace zyv {

namespace {

struct Mp3Frame {
    int length = 0;
    int samples = 0;
    int sampleRate = 0;
};

// Kbit/s by bit-rate index 1..14 (index 0, free format, and 15 are rejected before the lookup).
constexpr int kMpeg1Rates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // Layer III
};
constexpr int kMpeg2Rates[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // Layers II and III
};
constexpr int kBaseSampleRates[3] = {44100, 48000, 32000};

// The frame whose header starts at `bytes` (at least 4 bytes), or none.
std::optional<Mp3Frame> frameAt(const unsigned char* bytes)
{
    const uint32_t word = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
                          uint32_t(bytes[3]);
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return std::nullopt;
    const int version = int((word >> 19) & 3);   // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = int((word >> 17) & 3); // 3: I, 2: II, 1: III
    const int rateIndex = int((word >> 12) & 15);
    const int sampleIndex = int((word >> 10) & 3);
    const int padding = int((word >> 9) & 1);
    if (version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return std::nullopt;
    const int layer = 4 - layerBits;   // 1, 2 or 3
    const bool mpeg1 = version == 3;
    const int bitRate = mpeg1 ? kMpeg1Rates[layer - 1][rateIndex] : kMpeg2Rates[layer == 1 ? 0 : 1][rateIndex];
    int sampleRate = kBaseSampleRates[sampleIndex];
    if (version == 2)
        sampleRate /= 2;
    else if (version == 0)
        sampleRate /= 4;
    if (bitRate <= 0 || sampleRate <= 0)
        return std::nullopt;
    const int samples = layer == 1 ? 384 : (layer == 2 || mpeg1) ? 1152 : 576;
    int length = 0;
    if (layer == 1)
        length = (12 * bitRate * 1000 / sampleRate + padding) * 4;
    else
        length = (samples / 8) * bitRate * 1000 / sampleRate + padding;
    if (length <= 4)
        return std::nullopt;
    return Mp3Frame{length, samples, sampleRate};
}

// Headers in a row, each where the one before says it ends, before a place is believed to be
// audio: random bytes pass one header check in a few thousand places, four in a row almost never.
constexpr int kMp3ChainedFrames = 4;
// The longest frame any header describes is under 3 KB: the window always holds a whole chain.
constexpr qsizetype kMp3Lookahead = kMp3ChainedFrames * 3000 + 4;
constexpr qint64 kMp3ReadChunk = 1 << 20;
// Longer than any recording a pack holds; a walk past it is not a recording.
constexpr int64_t kMp3MaxEstimatedMs = 24LL * 60 * 60 * 1000;

// Walks a file's frames through a window of a few megabytes at most, whatever the file's size.
class Mp3FrameWalk {
public:
    explicit Mp3FrameWalk(QIODevice& device) : m_device(device) {}

    int64_t durationMs()
    {
        skipId3Tag();
        int64_t samples = 0;
        int sampleRate = 0;
        bool locked = false;   // the last frame was counted and the next one follows it
        while (fill(kMp3Lookahead) && available() >= 4) {
            const auto frame = frameAt(here());
            // A frame whose end lies past the file's (one byte short is allowed) is not one.
            if (frame && !(m_eof && frame->length > available() + 1)) {
                if (locked || chainFrom(*frame)) {
                    locked = true;
                    samples += frame->samples;
                    sampleRate = frame->sampleRate;
                    advance(std::min<qsizetype>(frame->length, available()));
                    continue;
                }
            }
            locked = false;
            advance(1);
        }
        if (samples <= 0 || sampleRate <= 0)
            return 0;
        const int64_t ms = std::llround(double(samples) * 1000.0 / double(sampleRate));
        return ms > kMp3MaxEstimatedMs ? 0 : ms;
    }

private:
    const unsigned char* here() const { return reinterpret_cast<const unsigned char*>(m_buffer.constData()) + m_pos; }
    qsizetype available() const { return m_buffer.size() - m_pos; }
    void advance(qsizetype by) { m_pos += by; }

    // Keeps at least `want` bytes ahead when the file has them; false once nothing is left.
    bool fill(qsizetype want)
    {
        while (!m_eof && available() < want) {
            // Read straight into the window's tail: one copy of the file's bytes, no allocation
            // per chunk.
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            const qsizetype kept = m_buffer.size();
            m_buffer.resize(kept + kMp3ReadChunk);
            const qint64 got = m_device.read(m_buffer.data() + kept, kMp3ReadChunk);
            m_buffer.resize(kept + std::max<qint64>(got, 0));
            if (got <= 0)
                m_eof = true;
        }
        return available() > 0;
    }

    // Whether `first` (at the window's start) is followed by enough frames, each where the one
    // before it ends.
    bool chainFrom(const Mp3Frame& first) const
    {
        qsizetype at = m_pos + first.length;
        int chained = 1;
        while (chained < kMp3ChainedFrames) {
            if (at == m_buffer.size() || at + 1 == m_buffer.size())
                return m_eof;   // a short file that ends on a frame boundary
            if (at + 4 > m_buffer.size())
                return false;
            const auto next = frameAt(reinterpret_cast<const unsigned char*>(m_buffer.constData()) + at);
            if (!next)
                return false;
            at += next->length;
            ++chained;
        }
        return true;
    }

    void skipId3Tag()
    {
        fill(10);
        if (available() < 10 || !m_buffer.startsWith("ID3"))
            return;
        const unsigned char* b = here();
        const qint64 tagSize = (qint64(b[6] & 0x7F) << 21) | (qint64(b[7] & 0x7F) << 14) |
                               (qint64(b[8] & 0x7F) << 7) | qint64(b[9] & 0x7F);
        qint64 skip = 10 + tagSize;
        if (skip <= available()) {
            advance(static_cast<qsizetype>(skip));
            return;
        }
        skip -= available();
        m_buffer.clear();
        m_pos = 0;
        if (!m_device.isSequential()) {
            if (m_device.pos() + skip >= m_device.size())
                m_eof = true;
            else if (!m_device.seek(m_device.pos() + skip))
                m_eof = true;
            return;
        }
        while (skip > 0 && !m_eof) {
            const QByteArray dropped = m_device.read(std::min(skip, kMp3ReadChunk));
            if (dropped.isEmpty())
                m_eof = true;
            skip -= dropped.size();
        }
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

} // namespace

int64_t Mp3DurationEstimator::durationMsFromBytes(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    return Mp3FrameWalk(buffer).durationMs();
}

int64_t Mp3DurationEstimator::durationMsForFileNow(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return 0;
    return Mp3FrameWalk(file).durationMs();
}

QCoro::Task<int64_t> Mp3DurationEstimator::durationMsForFile(QString path)
{
    co_return co_await runOffThread([path] { return durationMsForFileNow(path); });
}

} // namespace zyv
