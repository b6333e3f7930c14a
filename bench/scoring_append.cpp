// One scored answer from capture to stored, on a user database that already holds 10,000 attempts,
// warm (baseline loaded, statements cached by SQLite, file in the page cache). Reports p50 and p95
// in milliseconds. The database keeps its shipped durability settings (write-ahead log,
// synchronous FULL) for the measured saves; only the preload runs without syncing.
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_task_profiles.h"
#include "core/user_data/user_database.h"
#include "platform/paths/app_paths.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace zyv;
using namespace zyv::bench;

namespace {

constexpr int kPreloadedAttempts = 10000;

std::unique_ptr<UserDatabase> g_db;
std::unique_ptr<ScoringEvidenceService> g_service;
std::unique_ptr<ScoringSessionBuffer> g_buffer;
int g_prompt = 0;
bool g_failed = false;

// A vocabulary answer on one of 2,000 Hebrew words, so exposure checkpoints repeat as in play.
ScoringCapture nextCapture()
{
    const int n = g_prompt++;
    ScoringCapture c;
    c.templateId = QStringLiteral("zidiz.gloss-recognition");
    c.gameId = QStringLiteral("zidiz");
    c.field = QStringLiteral("vocabulary");
    c.language = QStringLiteral("H");
    c.choiceCount = 4;
    c.candidateCount = 40;
    c.requiredCharacterCount = 5;
    c.contentId = QStringLiteral("H%1").arg(n % 2000 + 1);
    c.unitId = QStringLiteral("H:vocabulary:") + c.contentId;
    c.correct = n % 3 != 0;
    c.difficulty = 3;
    c.questionKey = g_buffer->questionKey(QStringLiteral("prompt-%1").arg(n));
    ScoringTimingSample sample;
    sample.activeDurationMs = 1200 + n % 900;
    sample.inputClass = QStringLiteral("unknown");
    sample.deviceClass = QStringLiteral("unknown");
    c.timing = sample;
    return c;
}

// A session of 50 answers per buffer, as a game holds one buffer per session.
void saveOne()
{
    if (g_prompt % 50 == 0)
        g_buffer = std::make_unique<ScoringSessionBuffer>();
    auto task = g_service->capture(*g_buffer, nextCapture());
    try {
        await(std::move(*task));
    } catch (const std::exception&) {
        g_failed = true;
    }
}

void BM_ScoringAppend(benchmark::State& state)
{
    timed(state, saveOne);
    if (g_failed)
        state.SkipWithError("a save failed");
}

// The same statements as one append, with texts prepared beforehand: what the database alone costs
// on this machine at this moment, as a yardstick for ScoringAppend.
void BM_BareAppendSql(benchmark::State& state)
{
    sql::Database& db = g_db->database();
    const QString payload = db.queryOne(QStringLiteral("SELECT payload FROM scoring_attempts LIMIT 1"))->text(QStringLiteral("payload"));
    std::vector<double> samples;
    static int n = 0;   // across repetitions: every row is new
    for (auto _ : state) {
        const QString id = QStringLiteral("bare-%1").arg(++n);
        const QVariant time = QVariant::fromValue<qint64>(1767225600000 + n);
        const auto start = std::chrono::steady_clock::now();
        db.transaction(
            [&] {
                db.queryOne(QStringLiteral("SELECT source_payload FROM scoring_attempts WHERE attempt_id = ? OR question_id = ? LIMIT 1"), {id, id});
                db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {QStringLiteral("local-device")});
                db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {QStringLiteral("exposure:x:") + id});
                db.queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"), {QStringLiteral("canonical-exposure:") + id});
                db.queryOne(QStringLiteral("SELECT checksum FROM grading_schedule_versions WHERE schedule_id = ?"), {QStringLiteral("baseline-phase1-identity-v2")});
                db.exec(QStringLiteral("INSERT INTO scoring_attempts (attempt_id, question_id, session_id, payload, source_payload, created_at, evaluated) VALUES (?, ?, ?, ?, ?, ?, 0)"),
                        {id, id, id, payload, payload, time});
                db.exec(QStringLiteral("INSERT INTO scoring_outbox (attempt_id, status, created_at) VALUES (?, 'local_only', ?)"), {id, time});
                db.exec(QStringLiteral("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"), {QStringLiteral("owner:") + id, QStringLiteral("{\"accountId\":null}")});
                db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"), {QStringLiteral("exposure:x:") + id, time.toString()});
                db.exec(QStringLiteral("INSERT INTO scoring_receipts (attempt_id, status, created_at) VALUES (?, 'collected', ?)"), {id, time});
                db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"), {QStringLiteral("bare-device"), time.toString()});
            },
            sql::Database::TxKind::Immediate);
        lap(state, samples, start);
    }
    percentiles(state, samples);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProgram program(argc, argv, "bench_scoring_append", {.useDataDir = true});
    g_db = UserDatabase::openAt(program.homeFile(QStringLiteral("user.sqlite")));
    g_service = std::make_unique<ScoringEvidenceService>([] { return std::optional<QString>(QStringLiteral("user-1")); },
                                                         *g_db);

    // The preload writes through the service itself, without syncing each commit.
    g_db->database().execScript(QStringLiteral("PRAGMA synchronous = OFF"));
    for (int i = 0; i < kPreloadedAttempts; ++i)
        saveOne();
    g_db->database().execScript(QStringLiteral("PRAGMA synchronous = FULL"));
    if (g_failed) {
        std::fprintf(stderr, "bench_scoring_append: the preload could not save its attempts\n");
        return 1;
    }
    for (int i = 0; i < 20; ++i)
        saveOne();   // warm

    benchmark::RegisterBenchmark("ScoringAppend", BM_ScoringAppend)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareAppendSql", BM_BareAppendSql)->UseManualTime()->Unit(benchmark::kMillisecond);
    program.run();
    g_buffer.reset();
    g_service.reset();
    g_db.reset();
    return 0;
}
