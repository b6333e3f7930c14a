// Audio lookups: building the verse index of a large installed pack, and the first lookup of a
// verse through freshly made services over the shipped Genesis recordings, the duration of a 512 MB
// MP3 file walked in a bounded window, and playback at another speed: decoding a verse clip to its
// first stretched buffer, and the CPU time a second of stretched sound costs. Each case reports its
// p95 in milliseconds.
#include "core/audio/bible_audio_services.h"
#include "core/audio/mp3_duration_estimator.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/audio/stretched_clip_player.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <QFile>
#include <QDirIterator>
#include <QTemporaryDir>

#include <ctime>

#include <memory>

#include <sys/resource.h>

using namespace zyv;
using namespace zyv::bench;

namespace {

// The number is also part of the case's name, in the function, the registration and the summary,
// so they change together.
constexpr int kVerses = 23213;
// Both paths are set in main before a case is registered; the helpers below build their file names
// from them.
QString g_home;
QString g_dataDir;
P95Summary g_summary;

// A manifest service that has no server: verse lookups here never get that far.
class NoServer final : public ManifestService {
public:
    QCoro::Task<ResourceManifest> fetchManifest() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches the caller when it awaits, not at the call itself.
        throw std::runtime_error("no server in this benchmark");
        // Not reached, but without a co_return the function would be a plain one that throws at
        // once.
        co_return {};
    }
};

// Gives the folder of a pack with one small file per verse and a manifest that lists them, or an
// empty string when a file cannot be opened or a clip is not fully written.
QString writeLargePack()
{
    const QString folder = QDir(g_home).filePath("pack");
    QDir().mkpath(folder);
    // Filler, not sound: the durations come from the manifest entries.
    const QByteArray clip(2048, 'x');
    json files = json::array();
    for (int i = 0; i < kVerses; ++i) {
        // The book turns fastest, then the verse, then the chapter, so no two indexes give the
        // same place. Index 0 is 1:1 of book 1, the verse the case looks up; the last, 23212, is
        // book 8, chapter 15, verse 36.
        const int book = 1 + i % 39;
        const int chapter = 1 + (i / 39) / 40;
        const int verse = 1 + (i / 39) % 40;
        const QString code = *bibleAudioBookCode(book);
        const QString name = QString("%1/%2/%1_%2_%3_heb.mp3").arg(code, bibleAudioNumber(chapter), bibleAudioNumber(verse));
        const QString path = QDir(folder).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(clip) != clip.size())
            return {};
        files.push_back({{"path", name.toStdString()}, {"book", code.toStdString()}, {"chapter", chapter},
                         {"verse", verse}, {"durationMs", 3000 + i % 1000}});
    }
    // Written after the clips, so it lists files that are already on disk.
    QFile manifest(QDir(folder).filePath("manifest.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return {};
    manifest.write(QByteArray::fromStdString(
        json{{"packKind", "audio"}, {"scope", "bible"}, {"language", "hebrew"}, {"files", files}}.dump()));
    return folder;
}

void BM_VerseIndexBuild23213(benchmark::State& state)
{
    const QString folder = writeLargePack();
    if (folder.isEmpty()) {
        state.SkipWithError("cannot write the pack");
        return;
    }
    auto db = UserDatabase::openAt(QDir(g_home).filePath("user.sqlite"));
    SqliteResourceVersionRepository versions(*db);
    // The row is what ties the pack to its folder. The directory named in the next line is one
    // this bench does not make, so the lookup depends on this row.
    versions.saveResourceVersion({"audio-bible-hebrew.zip", "1", "abc", folder, UtcTime::now(), {}}, "audio_pack");
    InstalledAudioPackRepository repository(versions, {QDir(g_home).filePath("nowhere")});
    timed(
        state,
        [&] {
            // Drops the index that the run before left behind; without it, later runs would
            // measure a lookup in a ready index instead of a build.
            repository.clearCache();
            if (!await(repository.bibleAudioFor(1, 1, 1)))
                state.SkipWithError("Genesis 1:1 is not indexed");
        },
        {true, &g_summary, "VerseIndexBuild23213"});
}

void BM_FirstVerseLookup(benchmark::State& state)
{
    // Holds the user database and is declared first, so the directory is removed after the
    // database has closed. The case adds no resource versions, so the version table has no pack of
    // this bench's making.
    QTemporaryDir home;
    auto db = UserDatabase::openAt(QDir(home.path()).filePath("user.sqlite"));
    SqliteResourceVersionRepository versions(*db);
    ResourceDownloadService downloads;
    timed(
        state,
        [&] {
            // The services are made anew in each run, so that none starts with what an earlier one
            // remembered. The database, the version repository and the download service are
            // shared, and opening them is not timed.
            InstalledAudioPackRepository packs(versions, {home.path()});
            ResourceBackedBibleAudioService service(packs,
                                                    std::make_shared<LocalBibleAudioService>(QStringList{home.path()}),
                                                    downloads, versions,
                                                    std::make_shared<UpdateCheckService>(std::make_shared<NoServer>()));
            const bool has = await(service.hasAudioForVerse(1, 1, 1));
            const auto metadata = await(service.metadataForVerse(1, 1, 1));
            // An existing clip whose duration is unknown also fails the case: both answers are
            // part of the lookup.
            if (!has || !metadata || metadata->durationMs <= 0)
                state.SkipWithError("Genesis 1:1 has no shipped audio");
        },
        {true, &g_summary, "FirstVerseLookup"});
}

// The process's peak resident size so far, in kilobytes.
long peakResidentKb()
{
    // This is a high-water mark that does not fall when memory is released, so a difference of two
    // readings shows how far the peak rose between them.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 512 MB file of MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz), made once in the temporary home.
QString writeLongMp3()
{
    const QString path = QDir(g_home).filePath("long.mp3");
    // A file that has reached full size is used as it is. A shorter one, such as a write that was
    // cut off, is started again, since opening for writing truncates it.
    if (QFileInfo(path).size() >= (qint64(512) << 20))
        return path;
    // The frame length follows from the rates: 144 * 128000 / 44100 is 417.96, cut to 417 bytes
    // with no padding. The three bytes set below are the header; the rest stays zero.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    const QByteArray block = frame.repeated(2500);   // about 1 MB
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // One block is 1,042,500 bytes, so the loop ends after 515 of them at 536,887,500 bytes, just
    // past the 536,870,912 asked for. Writing whole blocks means the file ends on a frame
    // boundary.
    while (file.size() < (qint64(512) << 20)) {
        if (file.write(block) != block.size())
            return {};
    }
    return path;
}

void BM_DurationEstimate512MB(benchmark::State& state)
{
    const QString path = writeLongMp3();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the 512 MB file");
        return;
    }
    // Read after the file is written, so the memory used for writing is not counted as growth.
    const long before = peakResidentKb();
    timed(
        state,
        [&] {
            if (Mp3DurationEstimator::durationMsForFileNow(path) <= 0)
                state.SkipWithError("no duration estimated");
        },
        {true, &g_summary, "DurationEstimate512MB"});
    // The peak may only grow by the read window, never by the file.
    state.counters["resident_growth_MB"] = double(peakResidentKb() - before) / 1024.0;
    // Gives the 512 MB back before the next cases run.
    QFile::remove(path);
}

// The shipped verse clip nearest to ten seconds long, by size (the clips are of one bit rate).
QString tenSecondClip()
{
    QDirIterator it(QDir(g_dataDir).filePath("server/content/audio/bible"), {"*.mp3"}, QDir::Files,
                    QDirIterator::Subdirectories);
    // 32,000 bits a second are 4,000 bytes, so ten seconds make 40,000. Size stands in for length,
    // which saves opening the clips.
    constexpr qint64 kTenSecondsAt32k = 40000;
    QString best;
    qint64 bestGap = -1;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const qint64 gap = std::abs(info.size() - kTenSecondsAt32k);
        // A gap of -1 means no clip has been seen yet. After that only a smaller gap wins: 39,000
        // bytes, off by 1,000, beats 42,500, off by 2,500. With no clip at all the result stays
        // empty, which main uses as its test.
        if (bestGap < 0 || gap < bestGap) {
            bestGap = gap;
            best = info.absoluteFilePath();
        }
    }
    return best;
}

// What the sink asks for first: a tenth of a second.
qint64 firstBufferBytes(const DecodedClip& clip) { return qint64(clip.sampleRate / 10) * clip.channels * 2; }

void BM_SpeedPlaybackStart(benchmark::State& state)
{
    // Found before the timing, as the walk over the directory is no part of starting playback.
    const QString clip = tenSecondClip();
    timed(
        state,
        [&] {
            StretchedPcmSource source(await(StretchedClipPlayer::decode(clip)), false);
            source.setTempo(0.5);
            // At 44,100 Hz in stereo this is 4,410 frames of two channels and two bytes each,
            // 17,640 bytes. The clip must be decoded before the size can be known.
            QByteArray buffer(firstBufferBytes(source.clip()), '\0');
            // A short read would mean less work was timed than the sink needs to start.
            if (source.read(buffer.data(), buffer.size()) != buffer.size())
                state.SkipWithError("the first buffer came short");
        },
        {true, &g_summary, "SpeedPlaybackStart"});
    state.SetLabel(QFileInfo(clip).fileName().toStdString());
}

double processCpuMs()
{
    timespec t{};
    // Counts the CPU time of all threads of the process, so work moved to another thread is
    // included; time spent waiting is not.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// CPU time per second of sound heard at 0.5, decoding included, reported as the case's time.
void BM_SpeedPlaybackCpu(benchmark::State& state)
{
    const QString clip = tenSecondClip();
    std::vector<double> samples;
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        StretchedPcmSource source(await(StretchedClipPlayer::decode(clip)), false);
        source.setTempo(0.5);
        const qint64 bytesPerSecond = qint64(source.clip().sampleRate) * source.clip().channels * 2;
        QByteArray buffer(firstBufferBytes(source.clip()), '\0');
        qint64 total = 0;
        // Reads until the source gives 0 bytes, which drains the clip to its end.
        while (const qint64 n = source.read(buffer.data(), buffer.size()))
            total += n;
        // Divides by the seconds of sound that came out, not by the clip's own length. If 200 ms
        // of CPU time give 20 seconds of output, the result is 10 ms per second.
        const double perSecond = (processCpuMs() - cpuBefore) / (double(total) / double(bytesPerSecond));
        // The library takes seconds, the samples are in milliseconds.
        state.SetIterationTime(perSecond / 1000.0);
        samples.push_back(perSecond);
    }
    if (const auto high = percentiles(state, samples))
        g_summary.record("SpeedPlaybackCpu", *high);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_audio", {.useDataDir = true});
    g_home = program.home();
    g_dataDir = program.dataDir();

    benchmark::RegisterBenchmark("VerseIndexBuild23213", BM_VerseIndexBuild23213)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(20));
    // The case would fail without this recording, so it is registered only when the file is there;
    // otherwise a line says that it was left out.
    if (QFileInfo::exists(QDir(g_dataDir).filePath(
            "server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3"))) {
        benchmark::RegisterBenchmark("FirstVerseLookup", BM_FirstVerseLookup)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs(50));
    } else {
        std::printf("bench_audio: no shipped verse audio in %s; FirstVerseLookup not measured.\n", qPrintable(g_dataDir));
    }
    benchmark::RegisterBenchmark("DurationEstimate512MB", BM_DurationEstimate512MB)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(10));
    // Serves only to see whether there is a clip; each speed case searches again for itself.
    if (!tenSecondClip().isEmpty()) {
        benchmark::RegisterBenchmark("SpeedPlaybackStart", BM_SpeedPlaybackStart)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs(30));
        benchmark::RegisterBenchmark("SpeedPlaybackCpu", BM_SpeedPlaybackCpu)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs(10));
    } else {
        std::printf("bench_audio: no shipped verse audio in %s; the speed cases not measured.\n", qPrintable(g_dataDir));
    }
    program.run();
    g_summary.print("bench_audio", {"VerseIndexBuild23213", "FirstVerseLookup", "DurationEstimate512MB",
                                    "SpeedPlaybackStart", "SpeedPlaybackCpu"});
    return 0;
}
