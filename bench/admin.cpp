// The admin console's heaviest views, offscreen.
// UserDataExportDialog: a 3.4 MB user-data export (5,000 bookmarks and 5,000 word notes made from
// the corpus's verses and glosses, two-space JSON) put into its dialog: built, text set and the
// first frame painted. OperationsSectionBuild: a snapshot of 40 manifest files, 20 runs and 7 sync
// entries turned into the Operations Status content and painted. Each reports p50 and p95 in ms.
#include "features/admin/operations_section.h"
#include "features/admin/user_support_section.h"
#include "platform/sqlite/database.h"
#include "support/bench_support.h"
#include "ui/service_container.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

using namespace zyv;
using namespace zyv::bench;

namespace {

P95Summary g_summary;
AdminUserDataExport g_export;
std::optional<OperationsSnapshot> g_snapshot;

// Bookmarks and word notes of verses and glosses read from the corpus, as a learner's export.
AdminUserDataExport exportFromCorpus(const QString& corpus)
{
    auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
    const auto rows = db->query(QStringLiteral("SELECT book_id, chapter, verse, word_num, strongs_key, gloss, "
                                               "original_word FROM verse_words WHERE gloss IS NOT NULL "
                                               "ORDER BY word_id LIMIT 5000"));
    json bookmarks = json::array();
    json notes = json::array();
    int n = 0;
    for (const auto& row : rows) {
        const QString ref = QStringLiteral("%1|%2|%3").arg(row.integer(QStringLiteral("book_id")))
                                .arg(row.integer(QStringLiteral("chapter")))
                                .arg(row.integer(QStringLiteral("verse")));
        json bookmark = json::object();
        bookmark["id"] = QStringLiteral("bm-%1").arg(n).toStdString();
        bookmark["verseRef"] = ref.toStdString();
        bookmark["label"] = row.text(QStringLiteral("gloss")).toStdString();
        bookmark["createdAt"] = "2026-12-01T10:00:00.000Z";
        bookmarks.push_back(std::move(bookmark));
        json note = json::object();
        note["id"] = QStringLiteral("wn-%1").arg(n).toStdString();
        note["verseRef"] = ref.toStdString();
        note["wordNum"] = row.integer(QStringLiteral("word_num"));
        note["strongsKey"] = row.text(QStringLiteral("strongs_key")).toStdString();
        note["word"] = row.text(QStringLiteral("original_word")).toStdString();
        note["note"] = (QStringLiteral("Remember: ") + row.text(QStringLiteral("gloss"))).toStdString();
        note["updatedAt"] = "2026-12-01T10:00:00.000Z";
        notes.push_back(std::move(note));
        ++n;
    }
    AdminUserDataExport exported;
    exported.account.profile.userId = QStringLiteral("u-bench");
    exported.account.profile.displayName = QStringLiteral("Bench Learner");
    exported.tableCounts = {{QStringLiteral("bookmarks"), n}, {QStringLiteral("word_notes"), n}};
    exported.document = json::object();
    exported.document["bookmarks"] = std::move(bookmarks);
    exported.document["wordNotes"] = std::move(notes);
    return exported;
}

OperationsSnapshot operationsSnapshot()
{
    AdminOperationsStatus status;
    status.adminUserId = QStringLiteral("u-admin");
    status.adminDisplayName = QStringLiteral("Admin");
    const UtcTime base = *UtcTime::parse(QStringLiteral("2026-12-01T10:00:00Z"));
    for (int i = 0; i < 40; ++i)
        status.resources.recent.push_back({QStringLiteral("resource-%1").arg(i), QStringLiteral("audio_pack"),
                                           QStringLiteral("v%1").arg(i), i % 7 != 0,
                                           i % 5 == 0 ? std::optional<bool>(false) : std::nullopt});
    status.resources.total = 40;
    for (int i = 0; i < 20; ++i) {
        AdminOperationRunResult run;
        run.runId = QStringLiteral("run-%1").arg(i);
        run.operationId = QStringLiteral("rebuild_search_index");
        run.status = i % 4 == 0 ? QStringLiteral("failed") : QStringLiteral("succeeded");
        run.summary = QStringLiteral("Rebuilt %1 entries").arg(i * 100);
        run.startedAt = base.addSeconds(i * 60);
        run.finishedAt = base.addSeconds(i * 60 + 30);
        status.recentOperationRuns.push_back(run);
        status.operations.push_back({QStringLiteral("op_%1").arg(i), QStringLiteral("Operation %1").arg(i), i % 3 != 0,
                                     QStringLiteral("runbook-%1.md").arg(i), std::nullopt});
    }
    DuvEndpointStatus probe{QStringLiteral("Health"), QUrl(), true, 200, QStringLiteral("ok")};
    DuvDiagnosticsReport report{ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), base, probe,
                                probe, probe};
    std::vector<ResourceUpdateStatus> statuses;
    for (int i = 0; i < 40; ++i) {
        ResourceUpdateStatus s;
        s.remote.id = QStringLiteral("resource-%1").arg(i);
        s.remote.type = i % 2 ? ResourceType::audioPack : ResourceType::mapTimelinePack;
        s.remote.version = QStringLiteral("v%1").arg(i);
        s.remote.updatedAt = base.addSeconds(i * 3600);
        s.state = i % 3 ? ResourceUpdateState::current : ResourceUpdateState::updateAvailable;
        statuses.push_back(s);
    }
    std::vector<SyncDiagnosticsEntry> sync;
    for (int i = 0; i < 7; ++i)
        sync.push_back({{QStringLiteral("contract-%1").arg(i), QStringLiteral("Contract %1").arg(i),
                         static_cast<SyncConflictPolicy>(i % 4)},
                        i % 2 ? std::optional<UtcTime>(base) : std::nullopt});
    return OperationsSnapshot{status, report, statuses, sync, 12};
}

void BM_UserDataExportDialog(benchmark::State& state)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        UserDataExportDialog dialog(g_export);
        dialog.resize(800, 700);
        const QPixmap frame = dialog.grab();
        lap(state, samples, start);
        benchmark::DoNotOptimize(frame.width());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("UserDataExportDialog", *high);
}

void BM_OperationsSectionBuild(benchmark::State& state)
{
    ServiceContainer none;   // the section's own load fails at once: nothing is registered
    OperationsSection section(none);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<QWidget> content(section.buildContent(*g_snapshot));
        content->resize(900, content->sizeHint().height());
        const QPixmap frame = content->grab();
        lap(state, samples, start);
        benchmark::DoNotOptimize(frame.width());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("OperationsSectionBuild", *high);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("ZYV_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!corpusFound("bench_admin", corpusPath(argv[0])))
        return 0;
    g_export = exportFromCorpus(corpusPath(argv[0]));
    g_snapshot = operationsSnapshot();
    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("UserDataExportDialog", BM_UserDataExportDialog),
                    benchmark::RegisterBenchmark("OperationsSectionBuild", BM_OperationsSectionBuild)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.print("bench_admin", {"UserDataExportDialog", "OperationsSectionBuild"});
    return 0;
}
