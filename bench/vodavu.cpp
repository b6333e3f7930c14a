// VODAVU on the real corpus and the shipped picture pack, warm, p95: the pack's manifest read and
// parsed; every round of the pack for the default scope; the whole load of a focus leg (the pack
// found without a server, the corpus asked which words it knows in slices, due words, rounds,
// schedule and adaptive selection); and a word-to-picture round's first paint (four 256 px
// pictures decoded and drawn at 1,200 × 700).
#include "app/app_component.h"
#include "core/user_data/user_database.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/vodavu/vodavu_game.h"
#include "games/vodavu/vodavu_game_play_screen.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "games/vodavu/vodavu_round_views.h"
#include "platform/paths/app_paths.h"
#include "platform/preferences/preferences.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Made in main before the run and closed there after it; the focus benchmark takes its services
// from here.
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;
// The shipped pack's directory, set once in main before any benchmark runs.
QString g_packDir;

// Opens and reads the file afresh on each call. In vodavuPackLoad that read is part of the timed
// work; the other two callers do it before timing starts.
QByteArray manifestText()
{
    QFile file(QDir(g_packDir).filePath(QStringLiteral("manifest.json")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void vodavuPackLoad(benchmark::State& state)
{
    size_t entries = 0;
    // Reads and parses again on each pass, and keeps only the entry count for the counter.
    timed(state, [&] { entries = VodavuImagePack::fromManifest(manifestText(), g_packDir).entries.size(); },
          {.warmUp = true, .summary = &g_summary, .name = "VodavuPackLoad"});
    state.counters["entries"] = double(entries);
}

void vodavuRoundsFromPack(benchmark::State& state)
{
    const VodavuImagePack pack = VodavuImagePack::fromManifest(manifestText(), g_packDir);
    size_t rounds = 0;
    timed(state, [&] {
        // Passes a null random source and the pack's own size as the round count, so the number
        // asked for grows with the pack.
        rounds = VodavuRoundSet::fromPack(pack, nullptr, {}, int(pack.entries.size()), StudyScope()).rounds.size();
    }, {.warmUp = true, .summary = &g_summary, .name = "VodavuRoundsFromPack"});
    state.counters["rounds"] = double(rounds);
}

void vodavuFocusLoad(benchmark::State& state)
{
    // Preferences live in a temporary directory, so the user's own aren't touched. The directory
    // is declared first and so is removed only after prefs is gone.
    QTemporaryDir prefsDir;
    Preferences prefs(prefsDir.filePath(QStringLiteral("prefs.json")));
    StudyScopeChanges changes;
    changes.sessionGame = QStringLiteral("vodavu");
    // Copies the current scope and changes only the session game; the controller's own scope stays
    // as it was.
    const StudyScope scope = g_services->get<StudyScopeController>().scope().copyWith(changes);
    size_t rounds = 0;
    timed(state, [&] {
        // The load and the request are moved into loadVodavuLeg, so each pass must build new ones.
        // The repository is new too, so no pass can lean on what an earlier one kept.
        VodavuLegLoad load;
        load.services = g_services.get();
        load.repository = std::make_shared<VodavuImagePackRepository>(gamePackServices(*g_services));
        load.preferences = &prefs;
        RoundGameLegRequest request;
        request.scope = scope;
        rounds = await(loadVodavuLeg(std::move(load), std::move(request))).rounds.size();
    }, {.warmUp = true, .summary = &g_summary, .name = "VodavuFocusLoad"});
    state.counters["rounds"] = double(rounds);
}

void vodavuGridFirstPaint(benchmark::State& state)
{
    const VodavuImagePack pack = VodavuImagePack::fromManifest(manifestText(), g_packDir);
    VodavuImagePackRepository repository(GamePackServices{}, g_packDir);
    // The pack is loaded into the repository before timing, so the view's first paint doesn't
    // include that work.
    await(repository.loadPack());
    // A fixed seed, so the generator yields the same sequence in each run and the timings compare
    // like with like.
    std::mt19937 random(3);
    const VodavuRoundSet set = VodavuRoundSet::fromPack(pack, &random, {}, 2, StudyScope());
    VodavuRoundView::State round;
    round.round = set.rounds.back();   // the second round asks for a picture
    round.gameWidth = 1200;
    round.roundHeight = 700;
    QImage canvas(1200, 900, QImage::Format_ARGB32_Premultiplied);
    int pictures = 0;
    timed(state, [&] {
        // A new view on each pass, because a view that had already been painted would no longer
        // show the cost of a first paint.
        VodavuRoundView view(round, repository, {});
        view.resize(1200, 900);
        // No event loop runs here, so queued layout requests are delivered by hand. Without this,
        // render could paint children that haven't been placed yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.render(&canvas);
        // Read after the render and reported as a counter, which shows how many pictures the view
        // held.
        pictures = int(view.images().size());
        benchmark::DoNotOptimize(canvas.constBits());
    }, {.warmUp = true, .summary = &g_summary, .name = "VodavuGridFirstPaint"});
    state.counters["pictures"] = double(pictures);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_vodavu", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    g_packDir = vodavuShippedPackDirectory(program.dataDir());
    // Without the manifest there is nothing to time: the program says so and ends with 0, whereas
    // missing services below end it with 1.
    if (!QFileInfo::exists(QDir(g_packDir).filePath(QStringLiteral("manifest.json")))) {
        std::printf("bench_vodavu: the shipped picture pack is not built; nothing to measure.\n");
        return 0;
    }
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    // Done before the run, because vodavuFocusLoad builds its repository from these same services.
    recordBundledVodavuPack(g_services->get<ResourceVersionRepository>(), program.dataDir());
    const int repetitions = runs(20);
    // RegisterBenchmark returns a pointer to each benchmark, so one loop gives all four the same
    // unit, manual timing and iteration count.
    for (auto* b : {benchmark::RegisterBenchmark("VodavuPackLoad", vodavuPackLoad),
                    benchmark::RegisterBenchmark("VodavuRoundsFromPack", vodavuRoundsFromPack),
                    benchmark::RegisterBenchmark("VodavuFocusLoad", vodavuFocusLoad),
                    benchmark::RegisterBenchmark("VodavuGridFirstPaint", vodavuGridFirstPaint)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_vodavu", {"VodavuPackLoad", "VodavuRoundsFromPack", "VodavuFocusLoad", "VodavuGridFirstPaint"});
    // Closed after the summary and while the application object still exists.
    closeGuestAppServices(g_services);
    return 0;
}
