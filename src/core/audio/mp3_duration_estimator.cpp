#include "core/audio/mp3_duration_estimator.h"

#include "platform/async/off_thread.h"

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

std::optional<Mp3Frame> frameAt(const QByteArray& data, qsizetype p)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const uint32_t word = (uint32_t(bytes[p]) << 24) | (uint32_t(bytes[p + 1]) << 16) | (uint32_t(bytes[p + 2]) << 8) |
                          uint32_t(bytes[p + 3]);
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
    // A last frame may lack its final byte.
    if (length <= 4 || p + length > data.size() + 1)
        return std::nullopt;
    return Mp3Frame{length, samples, sampleRate};
}

} // namespace

int64_t Mp3DurationEstimator::durationMsFromBytes(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype p = 0;
    if (data.size() >= 10 && data.startsWith("ID3")) {
        const qsizetype tagSize = (qsizetype(bytes[6] & 0x7F) << 21) | (qsizetype(bytes[7] & 0x7F) << 14) |
                                  (qsizetype(bytes[8] & 0x7F) << 7) | qsizetype(bytes[9] & 0x7F);
        p = std::min<qsizetype>(10 + tagSize, data.size());
    }
    int64_t frames = 0;
    int64_t samples = 0;
    int sampleRate = 0;
    while (p + 4 <= data.size()) {
        const auto frame = frameAt(data, p);
        if (!frame) {
            ++p;
            continue;
        }
        ++frames;
        samples += frame->samples;
        sampleRate = frame->sampleRate;
        p += std::max(1, frame->length);
    }
    if (frames <= 0 || sampleRate <= 0 || samples <= 0)
        return 0;
    return std::llround(double(samples) * 1000.0 / double(sampleRate));
}

int64_t Mp3DurationEstimator::durationMsForFileNow(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return 0;
    return durationMsFromBytes(file.readAll());
}

QCoro::Task<int64_t> Mp3DurationEstimator::durationMsForFile(QString path)
{
    co_return co_await runOffThread([path] { return durationMsForFileNow(path); });
}

} // namespace zyv
