// The Lexicon screen on the real corpus, offscreen and warm: a Strong's route to its first page and
// detail, Down to the next entry, Load more in Words, and a keystroke cancelling a running regex
// search. Each case reports p50 and p95 in milliseconds. Skips (exit 0) when the real corpus is not
// built.
#include "ui/service_container.h"
#include "ui/service_entries.h"
#include "data/bible_repository.h"
#include "features/lexicon/lexicon_screen.h"
#include "platform/async/spawn.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QKeyEvent>

#include <chrono>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

std::shared_ptr<BibleRepository> g_repo;
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;

// Spins the event loop until the predicate holds (bounded, so a broken case cannot hang).
template <typename Predicate>
bool until(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lays the window out and paints it, as the next frame would.
void drawn(QWidget& window)
{
    QCoreApplication::processEvents();
    window.repaint();
}

std::unique_ptr<LexiconScreen> openScreen(const QVariant& argument = {})
{
    auto screen = std::make_unique<LexiconScreen>(*g_services, argument);
    screen->resize(1100, 800);
    screen->show();
    return screen;
}

bool settled(LexiconScreen& screen) { return !screen.state().searching() && !screen.state().loadingMore(); }

QStringList searchTables()
{
    return await(g_repo->runOnCorpus([](sql::Database& db) {
        QStringList names;
        for (const auto& row : db.query(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type='table' AND (name LIKE 'search\\_results\\_%' ESCAPE '\\' "
                                                        "OR name LIKE 'search\\_candidates\\_%' ESCAPE '\\')")))
            names << row.at(0).toString();
        return names;
    }));
}

void BM_LexiconRouteStrong(benchmark::State& state)
{
    QString label;
    timed(
        state,
        [&] {
            auto screen = openScreen(QStringLiteral("H430"));
            if (!until([&] { return settled(*screen) && screen->state().rowCount() > 0 && screen->detailWidget(); }))
                state.SkipWithError("no first page");
            drawn(*screen);
            label = screen->state().entries().empty() ? QString() : screen->state().entries().front().dstr;
        },
        {true, &g_summary, "LexiconRouteStrong"});
    state.SetLabel(label.toStdString());
}

void BM_LexiconNextEntry(benchmark::State& state)
{
    auto screen = openScreen();
    screen->state().setText(QStringLiteral("love"));
    await(screen->state().search());
    drawn(*screen);
    const int rows = screen->state().rowCount();
    if (rows < 2) {
        state.SkipWithError("fewer than two entries");
        return;
    }
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        if (screen->state().selectedIndex().value_or(0) >= rows - 1) {
            screen->state().select(0);
            drawn(*screen);
        }
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        await(screen->navigateResult(1));
        drawn(*screen);
        lap(state, samples, start);
        cpuSamples.push_back(processCpuMs() - cpuStart);
    }
    cpuPercentile(state, cpuSamples);
    if (auto high = percentiles(state, samples))
        g_summary.record("LexiconNextEntry", *high);
}

void BM_LexiconLoadMore(benchmark::State& state)
{
    auto screen = openScreen();
    auto& st = screen->state();
    st.setMode(LexiconSearchMode::bible);
    st.changeSettings([](LexiconSearchSettings& s) {
        s.bibleField = BibleSearchField::all;
        s.distinctStrongs = false;
    });
    st.setText(QStringLiteral("the"));
    std::vector<double> samples;
    for (auto _ : state) {
        await(st.search());
        drawn(*screen);
        if (st.rowCount() != 100 || st.modeSnapshot()->total() <= 100) {
            state.SkipWithError("the first page is not a full page of a longer result");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        await(st.loadMore());
        drawn(*screen);
        lap(state, samples, start);
        if (st.rowCount() <= 100 || screen->resultsModel().rowCount() != st.rowCount())
            state.SkipWithError("the page was not appended");
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("LexiconLoadMore", *high);
}

// One run of the regex search cut short by a keystroke: the time from the key until the run has
// ended and its result table is gone; none when the search ended before the key. The pattern
// matches in most verses, so that its run lasts well past the wait below.
std::optional<double> typeCancels(LexiconScreen& screen)
{
    const QString pattern = QStringLiteral("th\\w*");
    auto& st = screen.state();
    screen.searchField()->setText(pattern);
    st.setText(pattern);
    spawn(st.search(), "bench search");
    // Let the run reach the worker before the keystroke.
    const auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    until([&] { return std::chrono::steady_clock::now() >= wait; });
    if (!st.searching())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
    QCoreApplication::sendEvent(screen.searchField(), &key);
    if (!until([&] { return !st.searching() && searchTables().isEmpty(); }))
        return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LexiconTypeCancels(benchmark::State& state)
{
    auto screen = openScreen();
    auto& st = screen->state();
    st.setMode(LexiconSearchMode::verses);
    st.changeSettings([](LexiconSearchSettings& s) {
        s.advanced = true;
        s.patternMode = BibleSearchPatternMode::regex;
    });
    // Warm: the first run compiles the pattern and reads the verse text.
    await(st.search());
    typeCancels(*screen);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto sample = typeCancels(*screen);
        if (!sample) {
            state.SkipWithError("the search ended before the keystroke");
            return;
        }
        if (*sample < 0) {
            state.SkipWithError("the run's table stayed");
            return;
        }
        state.SetIterationTime(*sample / 1000.0);
        samples.push_back(*sample);
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("LexiconTypeCancels", *high);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_lexicon_screen",
                                       {.temporaryHome = false, .needsCorpus = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
    g_repo = std::make_shared<BibleRepository>(ready(worker));
    g_services = std::make_unique<ServiceContainer>();
    g_services->addCreated<BibleRepository>(entries::kBibleRepository, [](ServiceContainer&) { return g_repo; });

    const int full = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("LexiconRouteStrong", BM_LexiconRouteStrong),
                    benchmark::RegisterBenchmark("LexiconNextEntry", BM_LexiconNextEntry),
                    benchmark::RegisterBenchmark("LexiconLoadMore", BM_LexiconLoadMore),
                    benchmark::RegisterBenchmark("LexiconTypeCancels", BM_LexiconTypeCancels)}) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(full);
    }
    program.run();
    g_summary.print("bench_lexicon_screen",
                    {"LexiconRouteStrong", "LexiconNextEntry", "LexiconLoadMore", "LexiconTypeCancels"});
    g_services.reset();
    g_repo.reset();
    return 0;
}
