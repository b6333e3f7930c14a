// ZADAR on the built-in song pack, warm, p95 over 20 runs: opening a song (the pack found without a
// server, Psalm 23 read and its challenge plan drawn), and one frame of the learn page on Psalm 23
// that moves the highlight to the next word (the lookup, the chip colours, the scroll, one offscreen
// paint at 1,280 × 720).
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/user_data/user_database.h"
#include "games/zadar/zadar_challenge_game.h"
#include "games/zadar/zadar_learn_screen.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "features/play/models/game_catalog.h"
#include "platform/paths/app_paths.h"
#include "support/bench_app.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>

#include <cstdio>
#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Made in main and closed there after the run; both benchmarks take their services from it.
std::unique_ptr<ServiceContainer> g_services;
P95Summary g_summary;

// The page's frames are measured, not the sound: a player that plays nothing at once.
class SilentPlayback final : public AudioPlaybackService {
public:
    // Reports playing and finishes at once, with no sound and no wait. zadarLyricsFrame depends on
    // that state change to know that the song has started.
    QCoro::Task<void> playVerse(VerseAudioMetadata, std::chrono::milliseconds) override
    {
        setState(AudioPlaybackState::playing);
        co_return;
    }
    // pause, resume and seek leave the state as it is; only playVerse and stop change it.
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override
    {
        setState(AudioPlaybackState::stopped);
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double) override { co_return; }
    double effectivePlaybackSpeed() const override { return 1.0; }
    void dispose() override {}
};

// Runs the event loop until done() holds or a minute has passed, so a load that never ends can't
// hang the program. The condition is tested once more at the end, and that answer is returned, so
// false means it ran out of time.
bool until(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void zadarOpenSong(benchmark::State& state)
{
    size_t blanks = 0;
    timed(
        state,
        [&] {
            // The repository is made inside the timed call, so each pass finds the pack and reads
            // the song through a new one.
            ZadarSongPackRepository repository(ZadarSongPackRepository::servicesOf(*g_services));
            const std::optional<ZadarSongPack> pack = await(repository.loadPack());
            const ZadarSong song = await(repository.loadSong(pack->songs.front()));
            // Drawing the plan is timed as well; its blanks are counted to show how large it was.
            blanks = ZadarChallengePlan::forSong(song).blanks.size();
        },
        {.warmUp = true, .summary = &g_summary, .name = "ZadarOpenSong"});
    state.counters["blanks"] = double(blanks);
}

void zadarLyricsFrame(benchmark::State& state)
{
    auto repository = std::make_shared<ZadarSongPackRepository>(ZadarSongPackRepository::servicesOf(*g_services));
    const std::optional<ZadarSongPack> pack = await(repository->loadPack());
    SilentPlayback audio;
    // The page's clock, read through monotonicMs and moved by hand in frame. It and audio are
    // declared before the screen, so they outlive it.
    int64_t now = 0;
    ZadarPageArgs args;
    args.services = g_services.get();
    args.metadata = *GameCatalog::byId(QStringLiteral("zadar"));
    args.repository = repository;
    args.entry = pack->songs.front();
    args.audio = &audio;
    args.monotonicMs = [&now] { return now; };
    ZadarLearnScreen screen(args);
    screen.resize(1280, 720);
    screen.show();
    // Waits for either outcome, so a failed load ends the wait early. The second test then catches
    // both a failure and a timeout, and the benchmark is skipped before anything is timed.
    if (!until([&] { return screen.song().has_value() || screen.loadFailure(); }) || !screen.song()) {
        state.SkipWithError("the song did not load");
        return;
    }
    // Playback must have started before frames are timed, so the benchmark waits for the page to
    // report it.
    screen.togglePlayback();
    if (!until([&] { return screen.playing(); })) {
        state.SkipWithError("the song did not start");
        return;
    }
    const std::vector<ZadarWord> words = screen.song()->words();
    size_t next = 0;
    // Painted into one image made beforehand, as the window's backing store is.
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] {
        // One millisecond past the start puts the clock inside the word: a word starting at 1200
        // gives 1201.
        now = words[next].startMs + 1;   // the next word starts sounding
        // After the last word the index returns to 0, so the clock jumps back to the first word
        // and the frames can go on for any number of passes.
        next = (next + 1) % words.size();
        // The tick is called directly and the layout requests it queues are sent at once, so the
        // render that follows shows the new highlight in place, with no wait for a timer or the
        // event loop.
        screen.tick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        screen.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    };
    timed(state, frame, {.warmUp = true, .summary = &g_summary, .name = "ZadarLyricsFrame"});
    state.counters["words"] = double(words.size());
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_zadar", {.needsCorpus = true, .useDataDir = true});
    if (!program.ready())
        return 0;
    // A missing song pack ends the program with 0 and a message. It is checked before the services
    // are built, as both benchmarks need the pack.
    if (!QFileInfo::exists(ZadarSongPackRepository::defaultBuiltInDirectory() + QStringLiteral("/manifest.json"))) {
        std::printf("bench_zadar: the built-in song pack is not built; nothing to measure.\n");
        return 0;
    }
    g_services = guestAppServices(program.name());
    if (!g_services)
        return 1;
    const int repetitions = runs(20);
    // Both benchmarks get the same unit, manual timing and iteration count through the returned
    // pointers.
    for (auto* b : {benchmark::RegisterBenchmark("ZadarOpenSong", zadarOpenSong),
                    benchmark::RegisterBenchmark("ZadarLyricsFrame", zadarLyricsFrame)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_zadar", {"ZadarOpenSong", "ZadarLyricsFrame"});
    // Comes after the run, once the screen and repositories made inside the benchmarks are gone.
    closeGuestAppServices(g_services);
    return 0;
}
