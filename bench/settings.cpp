// The settings page and the parental check, offscreen. SettingsOpenMember: the page built and
// first painted with the Account group open for a signed-in member with 200 badges.
// ParentalVerify: one check of the parental password at the default cost, with ui_stall_ms, the
// longest wait of a 5 ms UI timer meanwhile (the check runs off the UI thread). Each case reports
// p50 and p95 in milliseconds.
#include "core/auth/user_profile_controller.h"
#include "core/parental/parental_controls_controller.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "platform/preferences/preferences.h"
#include "screens/display_settings_screen.h"
#include "settings/display_settings.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include "../tests/support/account_panel_fixture.h"
#include "../tests/support/fake_account_server.h"
#include "../tests/support/test_home.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Sets up one service container by hand and times two things on it: opening the settings screen
// and checking the parental password. The globals hold what both cases share, so main fills them
// before the cases run, once the application object exists. The factories in the container read
// g_prefs and g_accounts when they run, so both must be set by then. Each case hands its p95 to
// g_summary, which main prints after the run.
P95Summary g_summary;
std::unique_ptr<test::FakeAccountServer> g_accounts;
std::unique_ptr<QTemporaryDir> g_prefsDir;
std::unique_ptr<Preferences> g_prefs;
std::unique_ptr<ServiceContainer> g_services;

// Registers the entries first and resolves them afterwards: the first get comes after the last
// add, so a factory that asks the container for another entry, as the profile controller does for
// UserDatabase, finds it. The parental controls are loaded and the member signed in here, once,
// which keeps both out of the timed runs.
void buildSettingsServices()
{
    g_accounts = std::make_unique<test::FakeAccountServer>();
    g_prefsDir = std::make_unique<QTemporaryDir>();
    g_prefs = std::make_unique<Preferences>(g_prefsDir->filePath(QStringLiteral("prefs.json")));
    g_services = std::make_unique<ServiceContainer>();
    auto& s = *g_services;
    const QString base = g_accounts->baseUrl();
    s.addCreated<ZYVApiConfig>(entries::kApiConfig,
                               [base](ServiceContainer&) { return std::make_shared<ZYVApiConfig>(ZYVApiConfig::forBaseUrl(base)); });
    s.addNotifying<DisplaySettings>(entries::kDisplaySettings, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
    s.addNotifying<ParentalControlsController>(entries::kParentalControlsController, [](ServiceContainer&) {
        return std::make_shared<ParentalControlsController>(*g_prefs);
    });
    s.addValue<UserDatabase>(entries::kUserDatabase, &UserDatabase::instance());
    s.addNotifying<UserProfileController>(entries::kUserProfileController, [](ServiceContainer& c) {
        return std::make_shared<UserProfileController>(g_accounts->service(c.get<UserDatabase>()));
    });
    auto badges = std::make_shared<test::ListedAchievements>();
    badges->list = test::listedBadges(200);
    s.addCreated<AchievementRepository>(entries::kAchievementRepository, [badges](ServiceContainer&) { return badges; });
    await(s.get<ParentalControlsController>().load());
    UserAccessProfile member;
    member.status = AccountStatus::signedIn;
    member.userId = QStringLiteral("bench-member");
    member.username = QStringLiteral("member");
    member.displayName = QStringLiteral("Member");
    member.email = QStringLiteral("member@example.org");
    g_accounts->signIn(s.get<UserProfileController>(), member);
}

void BM_SettingsOpenMember(benchmark::State& state)
{
    timed(
        state,
        [&] {
            // The screen is local to the timed call, so its destruction counts as well as its
            // building. processEvents handles what show() left pending, and repaint() then paints
            // at once instead of leaving a paint event for after the clock has stopped.
            DisplaySettingsScreen screen(*g_services, SettingsSection::home, true);
            screen.resize(1280, 720);
            screen.show();
            QCoreApplication::processEvents();
            screen.repaint();
        },
        {true, &g_summary, "SettingsOpenMember"});
}

void BM_ParentalVerify(benchmark::State& state)
{
    auto& controls = g_services->get<ParentalControlsController>();
    // Enabling happens before the timed loop, and only while no hash is stored, so entering the
    // case again reuses the password already set.
    if (controls.passwordHash().isEmpty())
        await(controls.enable(QStringLiteral("bench parent")));
    std::vector<double> samples;
    double worstStall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer tick;
        tick.setInterval(5);
        // Runs inside the event loop that await() turns. Each tick measures the gap since the one
        // before: ticks at 5, 10 and 42 ms give gaps of 5, 5 and 32, so longest is 32.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start();
        const auto start = std::chrono::steady_clock::now();
        if (!await(controls.verifyPassword(QStringLiteral("bench parent"))))
            state.SkipWithError("the password did not verify");
        lap(state, samples, start);
        tick.stop();
        // The stretch after the last tick counts too: with that tick at 42 ms and the check done
        // at 60, it is 18. If no tick ran, last is still 0 and the whole check counts as one
        // stall.
        worstStall = std::max(worstStall, double(std::max(longest, clock.elapsed() - last)));
    }
    state.counters["ui_stall_ms"] = worstStall;
    if (auto high = percentiles(state, samples))
        g_summary.record("ParentalVerify", *high);
}

} // namespace

int main(int argc, char** argv)
{
    test::prepareTestProcess();
    BenchProgram<QApplication> program(argc, argv, "bench_settings", {.temporaryHome = false});
    buildSettingsServices();
    // With 20 samples percentile() takes index 19 for p95, the slowest run, and index 10 for p50.
    // The eight password checks give indexes 7 and 4, so there too p95 is the slowest.
    const int full = runs(20);
    benchmark::RegisterBenchmark("SettingsOpenMember", BM_SettingsOpenMember)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(full);
    benchmark::RegisterBenchmark("ParentalVerify", BM_ParentalVerify)
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(8));
    program.run();
    g_summary.print("bench_settings", {"SettingsOpenMember", "ParentalVerify"});
    // The container goes first, because its profile controller was made from a service that
    // g_accounts supplied.
    g_services.reset();
    g_accounts.reset();
    return 0;
}
