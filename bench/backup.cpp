// The learner's backup and owner switch on a heavy learner built here: ~20,000 rows, 5,000 scoring
// attempts of 1 KB, a ~10 MB document. Each case reports its p50 and p95 in milliseconds, warm.
#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_account_server.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "core/user_data/owner_snapshot_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"

#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zyv;

namespace {

// An empty guard lets the operation go through; it is passed wherever a call asks for one.
const UserDataGuard kAlways = [] {};
// Learner builds its paths from this, so main sets it before the first one is made.
QString g_home;

// Hand-timed samples of one case, reported as its p50 and p95.
struct Samples {
    std::vector<double> ms;
    void report(benchmark::State& state) { bench::percentiles(state, ms); }
};

// Takes one sample: whatever fn does before it returns is counted, so asynchronous work has to be
// awaited inside it. Setup belongs outside the call.
template <typename Fn>
void timeOne(benchmark::State& state, Samples& samples, Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    bench::lap(state, samples.ms, start);
}

// ~20,000 rows of a learner who has used everything, plus 5,000 attempts with 1 KB payloads.
void fillHeavyLearner(sql::Database& db, const QString& tag)
{
    const QString kb(1000, QLatin1Char('x'));
    const QString at = QStringLiteral("2024-01-01T00:00:00.000Z");
    // One transaction for the 21,001 rows: SQLite then commits once instead of once per insert,
    // and a failed insert leaves no half-filled learner.
    db.transaction([&] {
        // The insert names no columns, so the values must follow the table's column order. The
        // place in the text repeats after 3,300 rows; the first value and the note's number still
        // tell the rows apart.
        for (int i = 0; i < 6000; ++i)
            db.exec(QStringLiteral("INSERT INTO word_notes VALUES (?, 1, ?, ?, ?, ?, ?, ?)"),
                    {i + 1, 1 + i % 66, 1 + i % 50, 1 + i % 30, 1 + i % 12, tag + QStringLiteral(" note ") + QString::number(i), at});
        // Book and chapter count up like two digits, so no place comes twice: row 100 is book 35,
        // chapter 2, verse 1. The verse would move on at row 3,300, which 2,000 rows do not reach.
        for (int i = 0; i < 2000; ++i)
            db.exec(QStringLiteral("INSERT INTO bookmarks (book_id, chapter, verse, label, note, created_at, updated_at) "
                                   "VALUES (?, ?, ?, ?, NULL, ?, ?)"),
                    {1 + i % 66, 1 + (i / 66) % 50, 1 + i / 3300, tag, at, at});
        // Gives 20 games 150 scores each, one second apart, the last at 00:49:59. The padding to
        // two digits keeps the times well formed.
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, elapsed_seconds, "
                                   "played_at) VALUES (?, ?, 5, 10, 60, ?)"),
                    {QStringLiteral("game-%1").arg(i % 20), i, QStringLiteral("2024-01-01T00:%1:%2.000Z")
                                                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                                                  .arg(i % 60, 2, 10, QLatin1Char('0'))});
        for (int i = 0; i < 1000; ++i)
            db.exec(QStringLiteral("INSERT INTO lesson_progress (lesson_id, course_id, status, updated_at) VALUES (?, 'c', 'completed', ?)"),
                    {QStringLiteral("lesson-%1").arg(i), at});
        for (int i = 0; i < 4000; ++i)
            db.exec(QStringLiteral("INSERT INTO vocab_item_mastery (mastery_id, strongs_key, language, skill, prompt_mode, "
                                   "seen_count, correct_count, miss_count, current_streak, best_streak, confidence, "
                                   "mastered, last_seen_at, updated_at) VALUES (?, ?, 'hebrew', 'vocabulary', 'lexical', 3, 2, 1, 1, 2, 0.5, 0, ?, ?)"),
                    {QStringLiteral("m-%1").arg(i), QStringLiteral("H%1").arg(i), at, at});
        // The tag starts the id, so the attempts of learners A and B have different ids. The
        // payloads of 1,000 characters add up to about 5 MB, roughly half of the document.
        for (int i = 0; i < 5000; ++i) {
            const QString id = tag + QStringLiteral("-attempt-") + QString::number(i);
            db.exec(QStringLiteral("INSERT INTO scoring_attempts VALUES (?, ?, 's', ?, ?, ?, 1)"),
                    {id, QStringLiteral("q-") + id, kb, QStringLiteral("{}"), i});
        }
        db.exec(QStringLiteral("INSERT INTO play_result_operations VALUES ('op', 'f', '{}')"));
    });
}

// A learner with its own directory, database, preferences and backup service. The order of the
// members matters: dir comes first because the paths need it, and service last because it uses the
// database and the preferences, which are thus destroyed after it. The service's callback captures
// this, so a Learner has to stay where it was built.
struct Learner {
    QString dir;
    std::unique_ptr<UserDatabase> database;
    Preferences prefs;
    UserDataBackupService service;
    explicit Learner(const QString& name)
        : dir(QDir(g_home).filePath(name)),
          database(UserDatabase::openAt(QDir(dir).filePath(QStringLiteral("user.sqlite")))),
          prefs(QDir(dir).filePath(QStringLiteral("prefs.json"))),
          service(*database, 100, [this]() -> Preferences& { return prefs; })
    {
        QDir().mkpath(dir);
    }
};

// Points at a local of main and is valid only while program.run() is under way.
Learner* g_heavy = nullptr;
QString g_document;

void BM_Export(benchmark::State& state)
{
    Samples samples;
    for (auto _ : state)
        timeOne(state, samples, [] { benchmark::DoNotOptimize(g_heavy->service.exportToJsonString()); });
    // Size of the text in UTF-8 bytes, in millions, to set beside the time.
    state.counters["document_mb"] = double(g_document.toUtf8().size()) / 1e6;
    samples.report(state);
}

void BM_ImportIntoEmpty(benchmark::State& state)
{
    Learner target(QStringLiteral("empty"));
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, only the first import would meet empty tables and the rest would repeat
        // BM_ImportAgain. It stands outside timeOne, so it is not in the samples.
        target.database->clearUserScopedData(kAlways);
        state.ResumeTiming();
        timeOne(state, samples, [&] { benchmark::DoNotOptimize(target.service.importFromJsonString(g_document, false)); });
    }
    samples.report(state);
}

void BM_ImportAgain(benchmark::State& state)
{
    Learner target(QStringLiteral("again"));
    // The untimed first import puts the rows in place, so each sample imports a document whose
    // rows are already there.
    target.service.importFromJsonString(g_document, false);
    Samples samples;
    for (auto _ : state)
        timeOne(state, samples, [&] { benchmark::DoNotOptimize(target.service.importFromJsonString(g_document, false)); });
    samples.report(state);
}

void BM_SnapshotMatch(benchmark::State& state)
{
    // The database holds exactly the snapshot's rows; its restore mark names another text.
    Samples samples;
    // g_document was exported from this same learner in main, so a case that changed the heavy
    // learner's rows would spoil this one.
    for (auto _ : state)
        timeOne(state, samples, [] { benchmark::DoNotOptimize(g_heavy->service.restoreOwnerSnapshot(g_document, kAlways)); });
    samples.report(state);
}

void BM_OwnerSwitch(benchmark::State& state)
{
    Learner device(QStringLiteral("switch"));
    OwnerSnapshotStore snapshots(QDir(device.dir).filePath(QStringLiteral("snapshots")));
    // The owner's sign-in goes through a fake account server; only the switch itself is timed.
    test::FakeAccountServer accounts;
    InMemoryCredentialStore credentials;
    AccessTokenStore tokens(&credentials);
    UserProfileController profile(accounts.service(*device.database, &tokens, &device.prefs));
    ScoreSnapshotLifecycle lifecycle(profile, {}, *device.database);
    // Makes a new storage object for each switch, over the same database, snapshots and
    // preferences, so what passes from one switch to the next lies in those.
    auto storage = [&] {
        LocalUserDataOwnerStorage::Dependencies d;
        d.lifecycle = &lifecycle;
        d.database = device.database.get();
        d.backup = &device.service;
        d.preferences = &device.prefs;
        d.snapshots = &snapshots;
        return LocalUserDataOwnerStorage(std::move(d));
    };
    // Changes only the signed-in account; the tables still belong to the owner before until
    // prepare runs.
    auto signInOnly = [&](const QString& id) {
        UserAccessProfile p;
        p.status = AccountStatus::signedIn;
        p.userId = id;
        accounts.signIn(profile, p);
    };
    auto prepare = [&](const QString& id) {
        // The temporary storage lives to the end of this full expression, so it is still there
        // while the task is awaited. A result of false ends the bench, as later samples would
        // start from the wrong owner.
        if (!bench::await(storage().prepare(id)))
            throw std::runtime_error("owner switch did not finish");
    };
    auto signIn = [&](const QString& id) {
        signInOnly(id);
        prepare(id);
    };
    // A and B both heavy: A in the tables, B parked.
    signIn(QStringLiteral("B"));
    // Fills the tables while B owns them; the sign-in of A that follows then parks a heavy B
    // before A's rows are written.
    fillHeavyLearner(device.database->database(), QStringLiteral("B"));
    signIn(QStringLiteral("A"));
    fillHeavyLearner(device.database->database(), QStringLiteral("A"));
    Samples samples;
    // A owns the tables when the loop starts, so the first switch goes to B. Changing direction
    // each time makes every sample a real switch between two full learners.
    bool toB = true;
    for (auto _ : state) {
        const QString next = toB ? QStringLiteral("B") : QStringLiteral("A");
        signInOnly(next);
        timeOne(state, samples, [&] { prepare(next); });
        toB = !toB;
    }
    samples.report(state);
}

void BM_PreferenceWriteWithSnapshots(benchmark::State& state)
{
    Learner device(QStringLiteral("prefs"));
    OwnerSnapshotStore snapshots(QDir(device.dir).filePath(QStringLiteral("snapshots")));
    // Three copies of the document, about 30 MB, lie in the snapshot store, so the case shows what
    // a small preference write costs beside them.
    snapshots.put(QStringLiteral("zyv.localUserData.guestSnapshot"), g_document);
    snapshots.put(QStringLiteral("zyv.localUserData.snapshot.A"), g_document);
    snapshots.put(QStringLiteral("zyv.localUserData.snapshot.B"), g_document);
    Samples samples;
    int i = 0;
    // The value goes up each time, so no write repeats the one before.
    for (auto _ : state)
        timeOne(state, samples, [&] { device.prefs.setInt(QStringLiteral("display.fontStep"), ++i); });
    samples.report(state);
}

} // namespace

// These lines register the cases before main starts, but the bodies run inside program.run(), when
// g_home, g_heavy and g_document are set. The preference write is given 200 iterations, the other
// cases 12.
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(12));
BENCHMARK(BM_ImportIntoEmpty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(12));
BENCHMARK(BM_ImportAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(12));
BENCHMARK(BM_SnapshotMatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(12));
BENCHMARK(BM_OwnerSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(12));
BENCHMARK(BM_PreferenceWriteWithSnapshots)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(200));

int main(int argc, char** argv)
{
    bench::BenchProgram program(argc, argv, "bench_backup");
    g_home = program.home();
    // Declared after program, so the learner's database closes before the program object goes.
    Learner heavy(QStringLiteral("heavy"));
    g_heavy = &heavy;
    fillHeavyLearner(heavy.database->database(), QStringLiteral("heavy"));
    heavy.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("game-1")});
    // Exported after the rows and the preference are in, as three kinds of case use this text: the
    // imports, the snapshot match and the parked snapshots.
    g_document = heavy.service.exportToJsonString();
    std::printf("heavy learner: document %.1f MB\n", double(g_document.toUtf8().size()) / 1e6);
    program.run();
    // Cleared before heavy goes out of scope, so no pointer to a dead object stays behind.
    g_heavy = nullptr;
    return 0;
}
