// VIV-IVA, p95: a leg as the screen builds it (the tables verified, rounds drawn at difficulty 5
// over the three languages); the visual-assignments asset read, identified and validated; one
// frame of the animated diagram painted at its own 760 × 460 size.
#include "games/viv_iva/viv_iva_diagram.h"
#include "games/viv_iva/viv_iva_game.h"
#include "games/viv_iva/viv_iva_visual_data.h"
#include "platform/assets/asset_bundle.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/app_theme.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Shared by the three benchmarks: each passes it to timed with its own name, and main prints it
// after the run.
P95Summary g_summary;

void BM_VivIvaLegBuild(benchmark::State& state)
{
    // The map, with one level for each language, is built once before timing, so only the checks
    // and the build are measured.
    std::map<BiblicalLanguage, int> levels{
        {BiblicalLanguage::hebrew, 5}, {BiblicalLanguage::aramaic, 5}, {BiblicalLanguage::greek, 5}};
    size_t rounds = 0;
    // validate() stands inside the timed call, so checking the tables is part of the measured
    // cost. The sum of round counts goes to DoNotOptimize, which keeps the work from being dropped
    // as unused.
    timed(state, [&] {
        VivIvaRoundSet::validate();
        rounds += VivIvaRoundSet::build(5, levels, {}, std::nullopt, {}).rounds.size();
    }, {true, &g_summary, "VivIvaLegBuild"});
    benchmark::DoNotOptimize(rounds);
}

void BM_VivIvaVisualLoad(benchmark::State& state)
{
    // The asset bytes are fetched once, before timing. The timed part works on text already in
    // memory, so it measures reading the data out of that text and not the fetch.
    const QByteArray text = AssetBundle::load(VivIvaVisualData::kAssetKey);
    size_t count = 0;
    // count grows with each call, so at the end it is a total over the calls and not the number of
    // assignments in the asset.
    timed(state, [&] { count += size_t(readVivIvaVisualData(text).data.assignments().size()); },
          {true, &g_summary, "VivIvaVisualLoad"});
    benchmark::DoNotOptimize(count);
}

void BM_VivIvaDiagramFrame(benchmark::State& state)
{
    const VivIvaVisualData data = loadVivIvaVisualData().data;
    const VivIvaTables& t = vivIvaTables();
    VivIvaRound round;
    // The three lookups form a chain: the mapping names its semantic entry, and that entry names
    // its scene. They must stay in this order.
    round.mapping = *t.mapping(QStringLiteral("heb-sabib-around"));   // the arc, the heaviest path
    round.semantic = *t.semantic(round.mapping.semanticId);
    round.scene = *t.scene(round.semantic.sceneId);
    const ColorScheme scheme = ColorScheme::fromSeed(QColor(0x1565C0), false);
    // One image serves all the frames, so its allocation isn't timed. Premultiplied ARGB is a
    // format Qt's raster painter handles quickly.
    QImage image(760, 460, QImage::Format_ARGB32_Premultiplied);
    double value = 0;
    timed(state, [&] {
        // The fill is timed with the frame. Without it each frame would be painted over the one
        // before.
        image.fill(Qt::white);
        QPainter p(&image);
        paintVivIvaDiagram(p, scheme, round, data, value);
        // The next frame's position: it climbs from 0 in steps of 0.05 and returns to 0 once past
        // 0.95, so the samples spread over the animation and don't repeat a single pose.
        value = value > 0.95 ? 0 : value + 0.05;
    }, {true, &g_summary, "VivIvaDiagramFrame"});
}

} // namespace

int main(int argc, char** argv)
{
    // Painting text on a QImage needs a QGuiApplication, so the program is built on that type.
    BenchProgram<QGuiApplication> program(argc, argv, "bench_viv_iva", {.temporaryHome = false, .useDataDir = true});
    benchmark::RegisterBenchmark("VivIvaLegBuild", BM_VivIvaLegBuild)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    benchmark::RegisterBenchmark("VivIvaVisualLoad", BM_VivIvaVisualLoad)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    benchmark::RegisterBenchmark("VivIvaDiagramFrame", BM_VivIvaDiagramFrame)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(200));
    program.run();
    // These names must match the ones given to timed above, in the order wanted for the printout.
    g_summary.print("bench_viv_iva", {"VivIvaLegBuild", "VivIvaVisualLoad", "VivIvaDiagramFrame"});
    return 0;
}
