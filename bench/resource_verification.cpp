// Resource pipeline on the real corpus, warm: the streamed SHA-256 of the corpus file, a whole
// download and verification over loopback (with the peak memory it adds) and the start-up
// activation of a staged copy. Each case reports its p95 in milliseconds. Skips (exit 0) when the
// real corpus is not built.
#include "core/sync/pending_resource_activation.h"
#include "core/sync/pending_resource_store.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "data/app_database.h"
#include "platform/crypto/crypto.h"
#include "platform/preferences/preferences.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "support/fake_http_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace zyv;
using namespace zyv::bench;

namespace {

QString g_corpus;
QString g_support;
std::unique_ptr<test::FakeHttpServer> g_server;
ResourceManifestEntry g_entry;
// Handed from the download case to the activation case. The library runs cases in the order they
// were registered, so the download comes first; if a filter leaves it out, this stays empty and
// activation is skipped with an error.
std::optional<LocalResourceVersion> g_downloaded;

// Resident and peak resident memory of this process in kB (Linux).
long statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

void resetPeakMemory()
{
    // The stream is flushed when it closes at the end of this function, so the reset has happened
    // before the caller takes its first reading. If the file cannot be opened, nothing is written
    // and the old peak stands.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";   // the peak starts again from the current size
}

// The file was already hashed once in main, so this measures reading from the page cache and
// hashing, not the disk.
void BM_DigestCorpus(benchmark::State& state)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(crypto::sha256FileHex(g_corpus));
        lap(state, samples, start);
    }
    percentiles(state, samples);
}

void BM_DownloadAndVerifyCorpus(benchmark::State& state)
{
    ResourceDownloadService::Options options;
    options.supportDir = g_support;
    ResourceDownloadService service(options);
    std::vector<double> samples;
    double growth = 0;
    for (auto _ : state) {
        // Done before the clock starts. The last run's files are left in place, and the activation
        // case stages them.
        QDir(service.versionDir(g_entry)).removeRecursively();   // a real transfer every time
        resetPeakMemory();
        const long before = statusField("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        g_downloaded = await(service.downloadAndVerify(g_entry));
        lap(state, samples, start);
        // The peak during the transfer less the resident size just before it, in MB: 112640 kB
        // against 102400 kB gives 10. The largest value over the runs is kept, since one high peak
        // is what matters.
        growth = std::max(growth, double(statusField("VmHWM") - before) / 1024.0);
    }
    percentiles(state, samples);
    state.counters["rss_growth_mb"] = growth;
}

void BM_ActivateStagedCorpus(benchmark::State& state)
{
    if (!g_downloaded) {
        state.SkipWithError("nothing was downloaded to stage");
        return;
    }
    // A home of its own for preferences and database. Locals are destroyed in reverse order, so
    // the repository and store go before the database and preferences they refer to, and the
    // directory goes last.
    QTemporaryDir home;
    Preferences prefs(QDir(home.path()).filePath("preferences.json"));
    auto db = UserDatabase::openAt(QDir(home.path()).filePath("user.sqlite"));
    SqliteResourceVersionRepository versions(*db);
    PendingResourceStore store(&prefs);
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        // Takes back the previous run's activation, so that a version found after this run can
        // only come from this run. The same downloaded copy is then staged again.
        versions.deleteResourceVersion(g_entry.id);
        store.putNow(PendingResourceUpdate{g_entry, *g_downloaded, std::nullopt});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        await(activatePendingResourceUpdates({&prefs, &versions, {}}));
        lap(state, samples, start);
        // Checked after the lap, outside the measured time. Without it, an activation that did
        // nothing would be reported as a very fast one.
        if (!versions.resourceVersion(g_entry.id)) {
            state.SkipWithError("the staged corpus was not activated");
            return;
        }
    }
    percentiles(state, samples);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_resource_verification", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    g_corpus = program.corpusPath();
    g_support = program.homeFile("support");
    // Has to stay up for the whole run, since the entry's URL points at it.
    g_server = std::make_unique<test::FakeHttpServer>();
    g_server->serveDiskFile("/files/zyv.sqlite", g_corpus);
    g_entry.id = QStringLiteral("zyv.sqlite");
    g_entry.type = ResourceType::sqliteDatabase;
    g_entry.version = QStringLiteral("2099.01.01.1");
    // Checksum and size are taken from the very file the server hands out, so a complete transfer
    // matches its entry.
    g_entry.checksumSha256 = *crypto::sha256FileHex(g_corpus);   // also warms the page cache
    g_entry.url = g_server->urlOf("/files/zyv.sqlite");
    g_entry.sizeBytes = QFileInfo(g_corpus).size();
    g_entry.updatedAt = UtcTime::now();

    for (auto* b : {benchmark::RegisterBenchmark("DigestCorpus", BM_DigestCorpus),
                    benchmark::RegisterBenchmark("DownloadAndVerifyCorpus", BM_DownloadAndVerifyCorpus),
                    benchmark::RegisterBenchmark("ActivateStagedCorpus", BM_ActivateStagedCorpus)}) {
        // No fixed iteration count: the library repeats a case until enough time has been
        // reported, and may call its function several times with growing counts. Each call starts
        // with empty samples, and the activation case with a new home.
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    program.run();
    // Stopped after the last case and before program is destroyed, rather than with the globals
    // after main.
    g_server.reset();
    return 0;
}
