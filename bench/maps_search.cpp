// The map search panel while the learner types "beth" on the real maps database, warm: for each
// keystroke ("b", "be", "bet", "beth") the database search of 40 hits, the hits made into results,
// grouped, and the chips of the open panel made and laid out, from the panel as the keystroke
// before left it. Each case reports its p50 and p95 in milliseconds. Skips (exit 0) when the maps
// database is not built.
#include "features/maps/maps_screen/map_search_panel.h"
#include "support/bench_maps.h"
#include "support/bench_program.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

using namespace zyv;
using namespace zyv::bench;

namespace {

BenchMaps g_bench;
FloatingSearchPanel* g_panel = nullptr;

std::vector<MapSearchResult> searchFor(const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto hits = await(g_bench.content.queries->search(text, map_search::kQueryLimit));
    std::vector<MapSearchResult> results;
    results.reserve(hits.size());
    for (const auto& hit : hits)
        results.push_back(map_search::resultFromSearchHit(hit));
    return results;
}

void showResults(const QString& text, const std::vector<MapSearchResult>& results)
{
    g_panel->setInputs(text, results, true);
    g_panel->layout()->activate();
    benchmark::DoNotOptimize(g_panel->preferredHeight(900));
}

void BM_MapSearchPanelTyping(benchmark::State& state, QString before, QString typed)
{
    const auto previous = searchFor(before);
    showResults(typed, searchFor(typed));   // warm
    std::vector<double> samples;
    for (auto _ : state) {
        showResults(before, previous);
        const auto start = std::chrono::steady_clock::now();
        showResults(typed, searchFor(typed));
        lap(state, samples, start);
    }
    percentiles(state, samples);
}

} // namespace

int main(int argc, char** argv)
{
    // The documents copy goes to the program's throwaway home.
    BenchProgram<QApplication> program(argc, argv, "bench_maps_search");
    if (const int opened = g_bench.open(program.name(), argv[0]); opened != 0)
        return opened < 0 ? 0 : opened;
    FloatingSearchPanel panel;
    panel.resize(520, 300);
    panel.show();
    g_panel = &panel;

    const QString word = QStringLiteral("beth");
    for (int n = 1; n <= word.size(); ++n) {
        const QString typed = word.left(n);
        benchmark::RegisterBenchmark(("MapSearchPanelTyping/" + typed.toStdString()).c_str(), BM_MapSearchPanelTyping,
                                     word.left(n - 1), typed)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    program.run();
    g_panel = nullptr;
    g_bench.close();
    return 0;
}
