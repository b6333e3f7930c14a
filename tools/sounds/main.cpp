// zyv-sound-build OUT_DIR
//
// Writes the games' feedback clips under OUT_DIR: assets/play/sfx/ (the cues) and
// assets/sound_effects/{encourage,game-end}/ (spoken encouragements and end-of-game arpeggios).
// Every tone and noise is synthesised here from fixed seeds, so a rebuild gives the same WAV
// samples; speech comes from espeak-ng and MP3 from lame, both run as plain processes.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;


// A tone whose frequency glides from f0 to f1, made of the given harmonics, under an
// attack/release envelope.
Samples tone(double seconds, double f0, double f1, const std::vector<double>& harmonics, double attack = 0.01,
             double release = 0.05)
{
    const auto n = static_cast<size_t>(seconds * kRate);
    Samples out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = f0 + (f1 - f0) * (t / seconds);
        phase += kTau * f / kRate;
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(phase * static_cast<double>(h + 1));
        const double env = std::min({1.0, t / attack, (seconds - t) / release});
        out[i] = v * std::max(0.0, env);
    }
    return out;
}

// A struck bar: a decaying fundamental with the bright fourth partial of a marimba bar.
Samples marimbaNote(double frequency, double seconds)
{
    const auto n = static_cast<size_t>(seconds * kRate);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::exp(-t * 4.5) * std::sin(kTau * frequency * t);
        const double bright = 0.35 * std::exp(-t * 18.0) * std::sin(kTau * frequency * 3.93 * t);
        const double attack = std::min(1.0, t / 0.003);
        out[i] = attack * (body + bright);
    }
    return out;
}

// Noise through a one-pole low-pass (cutoff in Hz), under an envelope function of time.
Samples noise(double seconds, double cutoff, uint32_t seed, const std::function<double(double)>& envelope)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    const double a = std::exp(-kTau * cutoff / kRate);
    const auto n = static_cast<size_t>(seconds * kRate);
    Samples out(n);
    double y = 0;
    for (size_t i = 0; i < n; ++i) {
        y = (1 - a) * white(random) + a * y;
        out[i] = y * envelope(static_cast<double>(i) / kRate);
    }
    return out;
}

void mixInto(Samples& target, const Samples& source, double at, double gain = 1.0)
{
    const auto offset = static_cast<size_t>(at * kRate);
    if (target.size() < offset + source.size())
        target.resize(offset + source.size(), 0.0);
    for (size_t i = 0; i < source.size(); ++i)
        target[offset + i] += gain * source[i];
}

Samples append(Samples a, const Samples& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Scales to a peak of `peak` (full scale 1).
void normalise(Samples& s, double peak = 0.8)
{
    double max = 0;
    for (double v : s)
        max = std::max(max, std::abs(v));
    if (max > 0)
        for (double& v : s)
            v *= peak / max;
}

bool writeWav(const QString& path, Samples s, int rate = kRate)
{
    normalise(s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(s.size() * 2);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);   // PCM
    u16(1);   // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    file.write("data");
    u32(bytes);
    for (double v : s)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return file.error() == QFileDevice::NoError;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "zyv-sound-build: %s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// Mono MP3; speech needs less than the cues and arpeggios.
bool encodeMp3(const QString& wav, const QString& mp3, int kbps)
{
    return run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"),
                                        QStringLiteral("-b"), QString::number(kbps), wav, mp3});
}

struct Arpeggio {
    const char* file;
    std::vector<double> notes;   // Hz, played in order, the last one held
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zyv-sound-build OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString sfx = out.filePath(QStringLiteral("assets/play/sfx"));
    const QString encourage = out.filePath(QStringLiteral("assets/sound_effects/encourage"));
    const QString gameEnd = out.filePath(QStringLiteral("assets/sound_effects/game-end"));
    for (const auto& dir : {sfx, encourage, gameEnd})
        QDir().mkpath(dir);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    bool ok = true;
    auto viaMp3 = [&](const QString& name, const Samples& s, const QString& target, int kbps = 64) {
        const QString wav = work.filePath(name + QStringLiteral(".wav"));
        ok = writeWav(wav, s) && encodeMp3(wav, target, kbps) && ok;
    };

    // Wrong answer: a short falling two-tone, soft enough to hear many times.
    const std::vector<double> reed{1.0, 0.0, 0.3, 0.0, 0.12};
    ok = writeWav(sfx + QStringLiteral("/wrong.wav"),
                  append(tone(0.13, 440, 440, reed, 0.005, 0.03), tone(0.22, 311, 294, reed, 0.005, 0.12)))
         && ok;
    // Traffic light: a short beep for each red count, a longer higher one for green.
    ok = writeWav(sfx + QStringLiteral("/traffic_beep.wav"), tone(0.18, 880, 880, {1.0, 0.2}, 0.005, 0.04)) && ok;
    ok = writeWav(sfx + QStringLiteral("/traffic_green.wav"), tone(0.45, 1320, 1320, {1.0, 0.2}, 0.005, 0.12)) && ok;

    // Engine rev: a buzzing low tone rising and falling back, with rumble.
    {
        Samples rev;
        const std::vector<double> saw{1.0, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12};
        mixInto(rev, tone(0.7, 70, 190, saw, 0.05, 0.02), 0.0);
        mixInto(rev, tone(0.5, 190, 110, saw, 0.02, 0.2), 0.7);
        mixInto(rev, noise(1.2, 400, 7, [](double t) { return 0.25 * std::min(1.0, t / 0.1) * std::max(0.0, 1.2 - t); }),
                0.0, 1.0);
        viaMp3(QStringLiteral("rev"), rev, sfx + QStringLiteral("/divav_engine_rev.mp3"));
    }
    // Tyre screech: a wavering high squeal over hiss.
    {
        Samples screech = tone(0.9, 2300, 1900, {1.0, 0.3, 0.1}, 0.02, 0.25);
        for (size_t i = 0; i < screech.size(); ++i)
            screech[i] *= 0.7 + 0.3 * std::sin(kTau * 23.0 * static_cast<double>(i) / kRate);
        mixInto(screech, noise(0.9, 5000, 11, [](double t) { return 0.6 * std::min(1.0, t / 0.02) * (1.0 - t / 0.9); }),
                0.0);
        viaMp3(QStringLiteral("screech"), screech, sfx + QStringLiteral("/divav_tires_screech.mp3"));
    }
    // Cheer: a swelling crowd (bands of noise pulsing at different rates) with a rising whistle.
    {
        Samples cheer;
        const double length = 1.6;
        auto swell = [length](double rate, double phase) {
            return [=](double t) {
                const double shape = std::min(1.0, t / 0.25) * std::min(1.0, (length - t) / 0.5);
                return std::max(0.0, shape) * (0.6 + 0.4 * std::sin(kTau * rate * t + phase));
            };
        };
        mixInto(cheer, noise(length, 900, 21, swell(5.0, 0.0)), 0.0);
        mixInto(cheer, noise(length, 1800, 22, swell(7.3, 1.0)), 0.0, 0.6);
        mixInto(cheer, noise(length, 3200, 23, swell(3.1, 2.0)), 0.0, 0.4);
        mixInto(cheer, tone(0.45, 1400, 2400, {1.0}, 0.05, 0.1), 0.2, 0.15);
        viaMp3(QStringLiteral("cheer"), cheer, sfx + QStringLiteral("/divav_cheer.mp3"));
    }

    // End of game: six short marimba arpeggios in different keys and shapes.
    auto hz = [](int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); };
    const std::vector<Arpeggio> arpeggios{
        {"sablethorn-marimba-win-b-2-209675.mp3", {hz(71), hz(75), hz(78), hz(83)}},
        {"sablethorn-marimba-win-b-3-209679.mp3", {hz(59), hz(66), hz(71), hz(75), hz(78)}},
        {"sablethorn-marimba-win-e-3-209687.mp3", {hz(64), hz(68), hz(71), hz(76)}},
        {"sablethorn-marimba-win-f-2-209688.mp3", {hz(65), hz(69), hz(72), hz(77), hz(81)}},
        {"sablethorn-marimba-win-i-1-209698.mp3", {hz(67), hz(71), hz(74), hz(79)}},
        {"sablethorn-marimba-win-i-2-209696.mp3", {hz(62), hz(66), hz(69), hz(74), hz(78), hz(81)}},
    };
    for (const auto& arpeggio : arpeggios) {
        Samples s;
        const double step = 0.11;
        for (size_t i = 0; i < arpeggio.notes.size(); ++i) {
            const bool last = i + 1 == arpeggio.notes.size();
            mixInto(s, marimbaNote(arpeggio.notes[i], last ? 1.0 : 0.5), step * static_cast<double>(i));
        }
        viaMp3(QString::fromLatin1(arpeggio.file).chopped(4), s, gameEnd + QLatin1Char('/') + QLatin1String(arpeggio.file));
    }

    // Encouragements, spoken: two in English, five in Hebrew. The Hebrew voice spells unpointed
    // words out letter by letter, so each phrase is given to it as phonemes of its pronunciation
    // (the phrase itself stands beside it).
    struct Phrase {
        const char* file;
        const char* voice;
        const char* text;
    };
    const std::vector<Phrase> phrases{
        {"good-job", "en-us", "Good job"},
        {"well-done", "en-us", "Well done"},
        {"kol-hakavod", "he", "[[k'ol hakav'od]]"},   // כל הכבוד
        {"metzuyan", "he", "[[metsuj'an]]"},          // מצוין
        {"meuleh", "he", "[[meul'e]]"},               // מעולה
        {"tov-meod", "he", "[[t'ov me'od]]"},         // טוב מאוד
        {"yofi", "he", "[[j'ofi]]"},                  // יופי
    };
    for (const auto& phrase : phrases) {
        const QString wav = work.filePath(QString::fromLatin1(phrase.file) + QStringLiteral(".wav"));
        ok = run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QString::fromLatin1(phrase.voice),
                                               QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), wav,
                                               QString::fromLatin1(phrase.text)})
             && encodeMp3(wav, encourage + QLatin1Char('/') + QLatin1String(phrase.file) + QStringLiteral(".mp3"), 32)
             && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "zyv-sound-build: some clips were not written\n");
        return 1;
    }
    std::printf("zyv-sound-build: clips written under %s\n", qPrintable(out.path()));
    return 0;
}
