// Audio lookups: building the verse index of a large installed pack, and the first lookup of a
// verse through freshly made services over the shipped Genesis recordings, and the duration of a
// 512 MB MP3 file walked in a bounded window. Each case reports its p95 in milliseconds.
#include "core/audio/bible_audio_services.h"
#include "core/audio/mp3_duration_estimator.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "support/bench_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <sys/resource.h>

using namespace zyv;
using namespace zyv::bench;

namespace {

constexpr int kVerses = 23213;
QString g_home;
QString g_dataDir;
P95Summary g_summary;

// A manifest service that has no server: verse lookups here never get that far.
class NoServer final : public ManifestService {
public:
    QCoro::Task<ResourceManifest> fetchManifest() override
    {
        throw std::runtime_error("no server in this benchmark");
        co_return {};
    }
};

QString writeLargePack()
{
    const QString folder = QDir(g_home).filePath("pack");
    QDir().mkpath(folder);
    const QByteArray clip(2048, 'x');
    json files = json::array();
    for (int i = 0; i < kVerses; ++i) {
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
    versions.saveResourceVersion({"audio-bible-hebrew.zip", "1", "abc", folder, UtcTime::now(), {}}, "audio_pack");
    InstalledAudioPackRepository repository(versions, {QDir(g_home).filePath("nowhere")});
    timed(
        state,
        [&] {
            repository.clearCache();
            if (!await(repository.bibleAudioFor(1, 1, 1)))
                state.SkipWithError("Genesis 1:1 is not indexed");
        },
        {true, &g_summary, "VerseIndexBuild23213"});
}

void BM_FirstVerseLookup(benchmark::State& state)
{
    QTemporaryDir home;
    auto db = UserDatabase::openAt(QDir(home.path()).filePath("user.sqlite"));
    SqliteResourceVersionRepository versions(*db);
    ResourceDownloadService downloads;
    timed(
        state,
        [&] {
            InstalledAudioPackRepository packs(versions, {home.path()});
            ResourceBackedBibleAudioService service(packs,
                                                    std::make_shared<LocalBibleAudioService>(QStringList{home.path()}),
                                                    downloads, versions,
                                                    std::make_shared<UpdateCheckService>(std::make_shared<NoServer>()));
            const bool has = await(service.hasAudioForVerse(1, 1, 1));
            const auto metadata = await(service.metadataForVerse(1, 1, 1));
            if (!has || !metadata || metadata->durationMs <= 0)
                state.SkipWithError("Genesis 1:1 has no shipped audio");
        },
        {true, &g_summary, "FirstVerseLookup"});
}

// The process's peak resident size so far, in kilobytes.
long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 512 MB file of MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz), made once in the temporary home.
QString writeLongMp3()
{
    const QString path = QDir(g_home).filePath("long.mp3");
    if (QFileInfo(path).size() >= (qint64(512) << 20))
        return path;
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    const QByteArray block = frame.repeated(2500);   // about 1 MB
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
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
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("ZYV_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_home = home.path();
    g_dataDir = dataDir(argv[0]);
    AppPaths::setDataDirOverride(g_dataDir);

    benchmark::RegisterBenchmark("VerseIndexBuild23213", BM_VerseIndexBuild23213)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(20));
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.print("bench_audio", {"VerseIndexBuild23213", "FirstVerseLookup", "DurationEstimate512MB"});
    return 0;
}
