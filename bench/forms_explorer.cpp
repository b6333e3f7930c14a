// The Forms Explorer on the real corpus, warm: a family's load and model through the data source,
// the builder over loaded details, a rebuild for new axes, the TSV copy and the chart laid out
// offscreen. Each case reports p50 and p95 in milliseconds; its label is the model's axes. Skips
// (exit 0) when the real corpus is not built.
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/forms_explorer/forms_cell_button.h"
#include "features/forms_explorer/forms_display_options.h"
#include "features/forms_explorer/forms_explorer_builder.h"
#include "features/forms_explorer/forms_explorer_chart.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "features/forms_explorer/forms_explorer_tsv.h"
#include "platform/paths/app_paths.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLayout>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zyv;
using namespace zyv::bench;
using D = MorphLabelDimension;

namespace {

// These globals are filled in main before a case runs, in this order: the repository, the source
// that reads through it, then the H935 data. The cases that work on loaded details read g_h935
// without testing it, so it must hold a value by then.
std::shared_ptr<BibleRepository> g_repo;
std::unique_ptr<FormsExplorerDataSource> g_source;
std::optional<FormsExplorerData> g_h935;

StudyScopeFilter familyFilter(const QString& key)
{
    // A key that begins with a capital G gets the language G, and anything else gets H: G846 is
    // sent as G, H1254A as H. The filter holds exactly one key.
    StudyScopeFilter filter;
    filter.languageCode = key.startsWith(u'G') ? QStringLiteral("G") : QStringLiteral("H");
    filter.strongsKeys = {key};
    return filter;
}

std::string axesLabel(const FormsExplorerModel& model)
{
    // The axis names in the model's order, joined by commas with no space. A model without axes
    // gives an empty label.
    QStringList names;
    for (auto axis : model.axes)
        names << name(axis);
    return names.join(u',').toStdString();
}

void BM_FormsLoad(benchmark::State& state, QString key)
{
    // Set inside the timed body and read after it, so the label is that of the last run that found
    // data.
    std::string label;
    timed(state, [&] {
        // Each run loads its own data, which is why the resolver can be moved out below. The
        // details are a separate member and stay usable. A run that finds nothing returns early
        // and leaves the label alone.
        auto data = await(g_source->load(familyFilter(key)));
        if (!data)
            return;
        FormsExplorerBuilder builder(std::move(data->resolver));
        const auto model = builder.buildForDetails(data->details);
        label = axesLabel(model);
        benchmark::DoNotOptimize(model.cells.size());
    });
    state.SetLabel(label);
}

// The repository's part of a load alone, with the language the screen sends and without.
void BM_FormsDetails(benchmark::State& state, bool withLanguage)
{
    // No model is built here, so the difference from FormsLoad/H935 is what the data source and
    // the builder add.
    auto filter = familyFilter(QStringLiteral("H935"));
    if (!withLanguage)
        filter.languageCode.reset();
    timed(state, [&] { benchmark::DoNotOptimize(await(g_repo->formsExplorerDetails(filter))); });
}

void BM_FormsBuild(benchmark::State& state)
{
    std::string label;
    timed(state, [&] {
        // A new builder for each run, so nothing it may keep from one build helps the next. It is
        // made from the interpretations because the shared g_h935 must stay whole for the later
        // cases.
        FormsExplorerBuilder builder(g_h935->resolver->interpretations());
        const auto model = builder.buildForDetails(g_h935->details);
        label = axesLabel(model);
        benchmark::DoNotOptimize(model.cells.size());
    });
    state.SetLabel(label);
}

void BM_FormsAxes(benchmark::State& state)
{
    FormsExplorerBuilder builder(g_h935->resolver->interpretations());
    // The first build is done untimed and its model dropped. The timed calls then use a builder
    // that has already seen these details, as when a reader changes the axes.
    builder.buildForDetails(g_h935->details);
    const std::vector<D> axes{D::tenseForm, D::stem, D::subjectPgn};
    std::string label;
    timed(state, [&] {
        const auto model = builder.buildForDetails(g_h935->details, std::nullopt, axes);
        label = axesLabel(model);
        benchmark::DoNotOptimize(model.cells.size());
    });
    state.SetLabel(label);
}

void BM_FormsTsv(benchmark::State& state)
{
    // The model is built once outside the timing, so that the copy to text is measured alone.
    FormsExplorerBuilder builder(g_h935->resolver->interpretations());
    const auto model = builder.buildForDetails(g_h935->details);
    timed(state, [&] { benchmark::DoNotOptimize(formsExplorerTsv(model).size()); });
    state.SetLabel(axesLabel(model));
}

void BM_FormsChart(benchmark::State& state)
{
    // The load result is put together by hand from g_h935, so the chart case needs no load. The
    // options are passed by pointer and are declared outside the timed body, so they outlive each
    // chart.
    FormsExplorerLoadResult result;
    result.builder = std::make_shared<FormsExplorerBuilder>(g_h935->resolver->interpretations());
    result.model = std::make_shared<const FormsExplorerModel>(result.builder->buildForDetails(g_h935->details));
    result.truncated = g_h935->details.truncated;
    FormsDisplayOptions options(2);
    FormsChartFlags flags;
    flags.glossSize = 14;
    qsizetype cells = 0;
    timed(state, [&] {
        std::unique_ptr<QWidget> chart(buildFormsChart(result, flags, &options));
        chart->ensurePolished();
        chart->resize(1120, 800);
        // The widget is never shown, so the layout is activated by hand. The first pass is at 1120
        // by 800; the size hint read after it gives the real height, and the second pass places
        // the cells in that height.
        chart->layout()->activate();
        chart->resize(1120, chart->sizeHint().height());
        chart->layout()->activate();
        // Counted within the timed body, as the chart is destroyed at its end. The search through
        // the children and the destruction are therefore part of the time.
        cells = chart->findChildren<FormsCellButton*>().size();
        benchmark::DoNotOptimize(chart->height());
    });
    state.counters["cells"] = static_cast<double>(cells);
    state.SetLabel(axesLabel(*result.model));
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_forms_explorer", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    const QString corpus = program.corpusPath();
    // Opened as the corpus worker keeps it, so that a load reads the pages the application does.
    auto worker = std::make_shared<DbWorker>(AppDatabase::openCorpusFile(corpus));
    g_repo = std::make_shared<BibleRepository>(ready(worker));
    g_source = std::make_unique<FormsExplorerDataSource>(g_repo);
    g_h935 = await(g_source->load(familyFilter(QStringLiteral("H935"))));   // also warms the interpretations
    // The other cases depend on this data, so a corpus without H935 ends the program with 1,
    // whereas a corpus that is not there ends it with 0.
    if (!g_h935) {
        std::printf("bench_forms_explorer: no forms for H935 in %s.\n", qPrintable(corpus));
        return 1;
    }
    std::printf("H935: %zu forms\n", g_h935->details.forms.size());

    std::vector<benchmark::internal::Benchmark*> cases;
    // The key becomes part of the case's name, as in FormsLoad/H935, and is also passed to the
    // function as its argument.
    for (const char* key : {"H935", "H1254A", "G3056", "G3004", "H430", "G846"})
        cases.push_back(benchmark::RegisterBenchmark((std::string("FormsLoad/") + key).c_str(), BM_FormsLoad,
                                                     QString::fromLatin1(key)));
    cases.push_back(benchmark::RegisterBenchmark("FormsDetails/H935/hebrew", BM_FormsDetails, true));
    cases.push_back(benchmark::RegisterBenchmark("FormsDetails/H935/any_language", BM_FormsDetails, false));
    cases.push_back(benchmark::RegisterBenchmark("FormsBuild/H935", BM_FormsBuild));
    cases.push_back(benchmark::RegisterBenchmark("FormsAxes/H935", BM_FormsAxes));
    cases.push_back(benchmark::RegisterBenchmark("FormsTsv/H935", BM_FormsTsv));
    cases.push_back(benchmark::RegisterBenchmark("FormsChart/H935", BM_FormsChart));
    // With manual time the library reports the durations handed to it for each run and not its own
    // clock around the loop.
    for (auto* b : cases)
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    program.run();
    // The source was given the repository, so it goes first. Both go before the application
    // object, which is destroyed when main returns.
    g_source.reset();
    g_repo.reset();
    return 0;
}
