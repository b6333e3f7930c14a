// The Read screen's hot paths on the real corpus, warm. Each case reports its p50 and p95 in
// milliseconds and a "p95_ms" summary line. Skips (exit 0) when the real corpus is not built.
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "core/user_data/user_database.h"
#include "core/pericope/pericope_headings.h"
#include "shared/widgets/reader_vocabulary.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/web_chapter_loader.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "settings/display_settings.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "widgets/text_layout_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <stdexcept>

#include <memory>
#include <optional>

using namespace zyv;
using namespace zyv::bench;

namespace {

std::unique_ptr<BibleRepository> g_repo;
std::unique_ptr<UserDatabase> g_user;
P95Summary g_summary;

constexpr int kPsalms = 27;

// Psalm 119 as the Read screen opens it in chapter view: its words, the learner's notes on them,
// and every row measured and placed.
std::unique_ptr<ChapterReadingView> loadPsalm119(DisplaySettings& settings)
{
    auto groups = await(g_repo->chapterVerseWords(kPsalms, 119));
    std::vector<int64_t> ids;
    for (const auto& group : groups)
        for (const auto& word : group.words)
            ids.push_back(word.wordId);
    auto notes = g_user->notesForWords(ids);
    auto view = std::make_unique<ChapterReadingView>(&settings);
    view->resize(1280, 720);
    view->show();
    view->setContent(true, QStringLiteral("Ps"), kPsalms, 1, false, std::move(groups), std::move(notes));
    return view;
}

void BM_ChapterLoadPsalm119(benchmark::State& state)
{
    DisplaySettings settings;
    loadPsalm119(settings);   // fonts and connection warm
    TextLayoutCache::shared().warmUpNow();   // the measuring threads' fonts too
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        TextLayoutCache::shared().clear();
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto view = loadPsalm119(settings);
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
        benchmark::DoNotOptimize(view->rowCount());
    }
    cpuPercentile(state, cpuSamples);
    if (const auto high = percentiles(state, samples))
        g_summary.record("ChapterLoadPsalm119", *high);
}

void BM_RelayoutPsalm119(benchmark::State& state)
{
    DisplaySettings settings;
    auto view = loadPsalm119(settings);
    bool wide = true;
    timed(
        state,
        [&] {
            wide = !wide;
            view->resize(wide ? 1280 : 900, 720);
            benchmark::DoNotOptimize(view->verticalScrollBar()->maximum());
        },
        {true, &g_summary, "RelayoutPsalm119"});
}

void BM_ScrollFramePaintPsalm119(benchmark::State& state)
{
    DisplaySettings settings;
    auto view = loadPsalm119(settings);
    TextLayoutCache::shared().shapePending();   // what the idle slices do after the chapter opens
    QImage frame(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view->verticalScrollBar();
    int offset = 0;
    timed(
        state,
        [&] {
            // Successive frames of a steady scroll through the chapter.
            offset = (offset + 97) % std::max(1, bar->maximum());
            bar->setValue(offset);
            QPainter painter(&frame);
            view->paintViewport(painter, frame.rect());
        },
        {true, &g_summary, "ScrollFramePaintPsalm119"});
}

void BM_VocabularyLoad(benchmark::State& state)
{
    // Every run queries anew: the load cache is what the case measures around.
    timed(
        state,
        [] {
            ReaderVocabulary::clearLoads();
            const auto vocabulary = await(ReaderVocabulary::load(g_repo.get()));
            benchmark::DoNotOptimize(vocabulary->band(QStringLiteral("H430")));
        },
        {true, &g_summary, "VocabularyLoad"});
}

void BM_FindVocabularyExampleH430(benchmark::State& state)
{
    timed(
        state, [] { benchmark::DoNotOptimize(await(findVocabularyExample(g_repo.get(), QStringLiteral("H430")))); },
        {true, &g_summary, "FindVocabularyExampleH430"});
}

void BM_WebChapterPsalm119(benchmark::State& state)
{
    // A new loader each run, as each opened dialog starts with an empty cache.
    Book psalms;
    for (const Book& b : await(g_repo->books()))
        if (b.bookId == kPsalms)
            psalms = b;
    timed(
        state,
        [&psalms] {
            const WebChapter chapter = await(WebChapterLoader(g_repo.get()).fromReader(psalms, 119, 1));
            benchmark::DoNotOptimize(chapter.verses.size());
        },
        {true, &g_summary, "WebChapterPsalm119"});
}

QString g_dataDir;

void BM_HeadingsLoad(benchmark::State& state)
{
    // A new repository each run: the asset is read and parsed anew.
    AppPaths::setDataDirOverride(g_dataDir);
    if (!AssetBundle::exists(PericopeHeadingRepository::kAssetKey)) {
        state.SkipWithError("section headings not built: run scripts/build-corpus");
        return;
    }
    timed(
        state,
        [] {
            PericopeHeadingRepository repository;
            benchmark::DoNotOptimize(await(repository.navigationFor(1, 2, 1)));
        },
        {true, &g_summary, "HeadingsLoad"});
}

// ---- the Read screen's first frame from a cold start ----

QString g_runner;
QString g_coldHome;

// The CPU time in milliseconds that the threads of process `pid` have used so far (the scheduler's
// nanosecond counts); none where the system does not keep them.
std::optional<double> childCpuMs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double total = 0;
    bool any = false;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const double ns = stat.readAll().split(' ').value(0).toDouble(&ok);
        if (ok) {
            total += ns / 1e6;
            any = true;
        }
    }
    return any ? std::optional(total) : std::nullopt;
}

struct FirstFrame {
    double ms = 0;                  // from start to the line
    std::optional<double> cpuMs;    // the runner's CPU time up to the line
};

// Starts the runner offscreen in the prepared home and waits for the Read screen's "first read
// frame" line; the milliseconds from start to that line.
FirstFrame startToFirstReadFrame()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZYV_HOME"), g_coldHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZYV_EXIT_AFTER_FIRST_READ_FRAME"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(g_runner, {});
    QByteArray out;
    FirstFrame frame{-1, std::nullopt};
    while (frame.ms < 0 && clock.elapsed() < 60000) {
        if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
            break;
        out += process.readAllStandardOutput();
        if (out.contains("first read frame")) {
            frame.ms = double(clock.nsecsElapsed()) / 1e6;
            frame.cpuMs = childCpuMs(process.processId());
        }
    }
    if (!process.waitForFinished(10000))
        process.kill();
    if (frame.ms < 0)
        throw std::runtime_error("the runner printed no first read frame: " + process.readAllStandardError().toStdString());
    return frame;
}

void BM_FirstReadFrameCold(benchmark::State& state)
{
    // One untimed start installs the corpus copy into the home; each timed one is a new process.
    startToFirstReadFrame();
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        const FirstFrame frame = startToFirstReadFrame();
        state.SetIterationTime(frame.ms / 1000.0);
        samples.push_back(frame.ms);
        if (frame.cpuMs)
            cpuSamples.push_back(*frame.cpuMs);
    }
    cpuPercentile(state, cpuSamples);
    if (const auto high = percentiles(state, samples))
        g_summary.record("FirstReadFrameCold", *high);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_reader", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    // Opened as the application opens its bundled corpus.
    auto worker = std::make_shared<DbWorker>(AppDatabase::openCorpusFile(corpus));
    g_repo = std::make_unique<BibleRepository>(ready(worker));
    g_user = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
    for (auto* b : {benchmark::RegisterBenchmark("ChapterLoadPsalm119", BM_ChapterLoadPsalm119),
                    benchmark::RegisterBenchmark("RelayoutPsalm119", BM_RelayoutPsalm119),
                    benchmark::RegisterBenchmark("ScrollFramePaintPsalm119", BM_ScrollFramePaintPsalm119),
                    benchmark::RegisterBenchmark("VocabularyLoad", BM_VocabularyLoad),
                    benchmark::RegisterBenchmark("FindVocabularyExampleH430", BM_FindVocabularyExampleH430),
                    benchmark::RegisterBenchmark("WebChapterPsalm119", BM_WebChapterPsalm119),
                    benchmark::RegisterBenchmark("HeadingsLoad", BM_HeadingsLoad)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(20));
    }
    QTemporaryDir coldHome;
    g_coldHome = coldHome.path();
    g_dataDir = program.dataDir();
    g_runner = QDir(program.dataDir()).filePath(QStringLiteral("../zyv_bible_app"));
    benchmark::RegisterBenchmark("FirstReadFrameCold", BM_FirstReadFrameCold)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(runs(10));
    program.run();
    g_summary.print("bench_reader", {"ChapterLoadPsalm119", "RelayoutPsalm119", "ScrollFramePaintPsalm119",
                                     "VocabularyLoad", "FindVocabularyExampleH430", "WebChapterPsalm119",
                                     "HeadingsLoad", "FirstReadFrameCold"});
    g_user.reset();
    g_repo.reset();
    return 0;
}
