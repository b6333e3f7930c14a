/*
 * Tests the operations section, which merges the answers of several services into one snapshot
 * shown as chips and status lines. Small fakes supply diagnostics, manifest, installed versions,
 * sync state and admin operations, while UpdateCheckService and AdminSuggestionRepository run on
 * top of fake or in-memory data. OperationsFixture fills the fakes when constructed but builds the
 * section in show(), so a test can change the answers in between. After show() each test waits for
 * the snapshot or the error message before it reads the widgets.
 */
#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "core/sync/manifest_service.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_data_repositories.h"
#include "features/admin/admin_components.h"
#include "features/admin/operations_section.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QLabel>
#include <QTest>

using namespace zyv;

namespace {

// Ten o'clock UTC on a day of June 2026, padded to two digits, so 3 gives 2026-06-03. The day must
// lie between 1 and 30, because value() needs a time that could be parsed.
UtcTime at(int day) { return UtcTime::parse(QStringLiteral("2026-06-%1T10:00:00Z").arg(day, 2, 10, QLatin1Char('0'))).value(); }

// A probe without a code got no HTTP answer; its line then shows the detail alone instead of "HTTP
// 200 - ok".
DuvEndpointStatus probe(const char* label, bool reachable, std::optional<int> code, const char* detail)
{
    return {QString::fromLatin1(label), QUrl(), reachable, code, QString::fromLatin1(detail)};
}

class Probes final : public DuvDiagnosticsService {
public:
    QCoro::Task<DuvDiagnosticsReport> check() override
    {
        // The address is a loopback one while the environment says staging, so the chip's label
        // shows which of the two decides. One unreachable probe out of three is enough for the
        // chip to read "Check DUV".
        co_return DuvDiagnosticsReport{ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"),
                                                                 ZYVApiEnvironment::staging),
                                       at(1), probe("Health", true, 200, "ok"), probe("Server time", true, 200, ""),
                                       probe("Resource manifest", false, std::nullopt, "No Internet Access.")};
    }
};

class Versions final : public ResourceVersionRepository {
public:
    std::optional<LocalResourceVersion> resourceVersion(const QString&) override { return std::nullopt; }
    std::vector<LocalResourceVersion> resourceVersions() override
    {
        // Same version and checksum as r1 in the manifest, so r1 counts as installed and the other
        // seven packs as pending. The lookup of a single id finds nothing, so "1/8 installed" must
        // come from this list.
        return {{QStringLiteral("r1"), QStringLiteral("v1"), QStringLiteral("c1"), QString(), at(1), std::nullopt}};
    }
    // Writes are dropped, so the installed set stays the same throughout a test.
    void saveResourceVersion(const LocalResourceVersion&, const QString&) override {}
    void saveResourceVersionBatch(const std::vector<LocalResourceVersion>&, const QHash<QString, QString>&) override {}
    void deleteResourceVersion(const QString&) override {}
};

// Eight audio packs updated on days 1 to 8; r1 is installed as it is.
class Manifest final : public ManifestService {
public:
    // Read at each fetch, so a test can switch it between two loads. The error raised below is
    // kept in the task and reaches the code that awaits it.
    bool fails = false;
    QCoro::Task<ResourceManifest> fetchManifest() override
    {
        if (fails)
            throw UserFacingError(QStringLiteral("Manifest unavailable."));
        ResourceManifest manifest;
        // Each entry is one day newer than the one before, which leaves the publish history a
        // single right order.
        for (int i = 1; i <= 8; ++i) {
            ResourceManifestEntry e;
            e.id = QStringLiteral("r%1").arg(i);
            e.type = ResourceType::audioPack;
            e.version = QStringLiteral("v1");
            e.checksumSha256 = QStringLiteral("c1");
            e.updatedAt = at(i);
            manifest.resources.push_back(e);
        }
        co_return manifest;
    }
};

class Sync final : public SyncStatusStore {
public:
    void recordSuccess(const SyncOperationResult&) override {}
    std::optional<UtcTime> lastSuccess(const QString&) override { return std::nullopt; }
    std::vector<SyncDiagnosticsEntry> diagnostics() override
    {
        // One operation without a recorded success and one with, under different policies, to
        // cover both forms of the subtitle.
        return {{{QStringLiteral("scores"), QStringLiteral("Game scores"), SyncConflictPolicy::appendOnly}, std::nullopt},
                {{QStringLiteral("data"), QStringLiteral("User data"), SyncConflictPolicy::remoteUpdatedAtWins}, at(3)}};
    }
};

// Builds a finished run. An empty id makes one that is listed but cannot be opened. Operation id
// and status are raw ids that the section turns into labels: rebuild_search_index is shown as
// "Rebuild Search Index".
AdminOperationRunResult run(const char* id, const char* status)
{
    AdminOperationRunResult r;
    r.runId = QString::fromLatin1(id);
    r.operationId = QStringLiteral("rebuild_search_index");
    r.status = QString::fromLatin1(status);
    r.summary = QStringLiteral("done");
    r.startedAt = at(2);
    r.finishedAt = at(2);
    r.messages = {QStringLiteral("step one")};
    return r;
}

class Operations final : public AdminOperationsService {
public:
    AdminOperationsStatus answer;
    // Counts the detail requests, which shows whether a click on a run led to a fetch.
    int runFetches = 0;
    QCoro::Task<AdminOperationsStatus> status() override { co_return answer; }
    QCoro::Task<AdminOperationRunResult> operationRun(QString runId) override
    {
        ++runFetches;
        // The Latin-1 bytes are a temporary that lives until the end of this statement; run() has
        // copied them into a QString by then.
        co_return run(runId.toLatin1().constData(), "succeeded");
    }
};

UserSuggestion suggestion(const char* id, SuggestionStatus status)
{
    UserSuggestion s;
    s.id = QString::fromLatin1(id);
    s.type = SuggestionType::addLink;
    s.status = status;
    s.createdAt = at(1);
    s.updatedAt = at(1);
    // The sync state carries the wire form of the same status, so the two fields do not contradict
    // each other.
    s.syncState = toWireId(status);
    return s;
}

// The order of the members matters. updates is built from manifest and suggestions from local, so
// those come first. The container gets plain pointers to the services, so harness follows them all
// and is destroyed before them.
struct OperationsFixture {
    test::TestHome home;
    Probes probes;
    Versions versions;
    // Shared with updates, so a test that sets fails here changes the very manifest the update
    // check reads.
    std::shared_ptr<Manifest> manifest = std::make_shared<Manifest>();
    UpdateCheckService updates{manifest};
    Sync sync;
    std::shared_ptr<InMemorySuggestionRepository> local = std::make_shared<InMemorySuggestionRepository>();
    // No server: the queue is read from the device.
    AdminSuggestionRepository suggestions{
        local, std::make_shared<RemoteAdminSuggestionService>(ZYVApiConfig::forBaseUrl(QString()))};
    Operations operations;
    std::unique_ptr<test::FrameHarness> harness;
    OperationsSection* section = nullptr;

    OperationsFixture()
    {
        // Two undecided suggestions and an approved one, so the queue holds both kinds.
        for (const auto& s : {suggestion("s1", SuggestionStatus::submitted), suggestion("s2", SuggestionStatus::inReview),
                              suggestion("s3", SuggestionStatus::approved)})
            test::runTask(local->saveSuggestion(s));
        AdminOperationsStatus& st = operations.answer;
        st.adminDisplayName = QStringLiteral("Ruth");   // no id: unverified
        // The totals are given and not derived from the list below: both listed files are present,
        // yet one counts as missing and the chip says so.
        st.resources.total = 2;
        st.resources.missingFiles = 1;
        // The last value is the outcome of the size check: no value when none was made, false for
        // a mismatch.
        st.resources.recent = {{QStringLiteral("zyv.sqlite"), QStringLiteral("sqlite"), QStringLiteral("3"), true, std::nullopt},
                               {QStringLiteral("audio-he"), QStringLiteral("audio"), QStringLiteral("2"), true, false}};
        st.operations = {{QStringLiteral("purge_cache"), QStringLiteral("Purge cache"), false, std::nullopt, std::nullopt},
                         {QStringLiteral("reindex"), QStringLiteral("Reindex"), true, QStringLiteral("runbook.md"),
                          std::nullopt}};
        // Both runs belong to the same operation, so their lines share a title and differ in
        // status and id.
        st.recentOperationRuns = {run("run-1", "failed_partially"), run("", "succeeded")};
    }

    void show()
    {
        harness = std::make_unique<test::FrameHarness>(
            [this](ServiceContainer& services) {
                // In entry order: the diagnostics come before the display settings.
                services.addValue<DuvDiagnosticsService>(entries::kDuvDiagnosticsService, &probes);
                test::addDisplaySettings(services);
                services.addValue<SyncStatusStore>(entries::kSyncStatusStore, &sync);
                services.addValue<AdminSuggestionRepository>(entries::kAdminSuggestionRepository, &suggestions);
                services.addValue<AdminOperationsService>(entries::kAdminOperationsService, &operations);
                services.addValue<ResourceVersionRepository>(entries::kResourceVersionRepository, &versions);
                services.addValue<UpdateCheckService>(entries::kUpdateCheckService, &updates);
            },
            QSize(900, 720));
        harness->push(QStringLiteral("admin"));
        auto* layout = new QVBoxLayout(harness->top());
        section = new OperationsSection(harness->services, harness->top());
        layout->addWidget(section);
    }

    QStringList chipValues() const
    {
        QStringList out;
        for (auto* label : section->findChildren<QLabel*>(QStringLiteral("admin.metricChip.value")))
            out << label->text();
        return out;
    }
    // Returns the first line with exactly this title, or null when there is none. The tests use
    // the result at once, so ask just for titles that the current answers produce. Lines that
    // share a title need their own search, as in runDetail().
    AdminStatusLine* line(const QString& title) const
    {
        for (auto* line : section->findChildren<AdminStatusLine*>())
            if (line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text() == title)
                return line;
        return nullptr;
    }
    // Titles come in the order of the child widgets, which the check of the publish history relies
    // on.
    QStringList titles() const
    {
        QStringList out;
        for (auto* line : section->findChildren<AdminStatusLine*>())
            out << line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text();
        return out;
    }
};

} // namespace

class TestOperationsSection : public QObject {
    Q_OBJECT
private slots:
    void labels();
    void snapshotShown();
    void runDetail();
    void noRunsNoHistory();
    void manifestFailureFailsTheLoad();
};

void TestOperationsSection::labels()
{
    // The subtitle takes the notes, else the runbook, else the id, and "Disabled" goes in front
    // when the operation is switched off. One descriptor is filled step by step to pass through
    // all three.
    AdminOperationDescriptor bare{QStringLiteral("purge"), QStringLiteral("Purge"), false, std::nullopt, std::nullopt};
    QCOMPARE(operationDescriptorSubtitle(bare), QStringLiteral("Disabled - purge"));
    bare.runbook = QStringLiteral("book");
    QCOMPARE(operationDescriptorSubtitle(bare), QStringLiteral("Disabled - book"));
    bare.enabled = true;
    bare.notes = QStringLiteral("weekly");
    QCOMPARE(operationDescriptorSubtitle(bare), QStringLiteral("weekly"));
    // A failed sync leaves a suggestion open for review, while approval with edits settles it.
    QVERIFY(suggestionOpenForReview(SuggestionStatus::syncFailed));
    QVERIFY(!suggestionOpenForReview(SuggestionStatus::approvedWithEdits));
    QCOMPARE(adminResourceTypeLabel(ResourceType::mapTimelinePack), QStringLiteral("Map timeline pack"));
}

void TestOperationsSection::snapshotShown()
{
    OperationsFixture f;
    f.show();
    QTRY_VERIFY(f.section->snapshot());
    // Subtitles are cut to the width the page gives them.
    QTRY_VERIFY(f.line(QStringLiteral("Game scores"))->findChild<QLabel*>(QStringLiteral("admin.statusLine.subtitle"))->width() > 400);
    // A display name without a user id is not enough to be verified. Of the 8 packs in the
    // manifest r1 is installed, which leaves 7.
    QCOMPARE(f.chipValues(), (QStringList{"Unverified", "Check DUV", "2 resources", "1 missing", "7", "2"}));
    // A server on 127.0.0.1 is the local one, whatever environment the build names.
    QStringList labels;
    for (auto* label : f.section->findChildren<QLabel*>(QStringLiteral("admin.metricChip.label")))
        labels << label->text();
    QCOMPARE(labels.value(1), QStringLiteral("Local"));
    QVERIFY(f.section->findChildren<QLabel*>().size() > 0);
    // Manifest files: present without a size check is ok; a size mismatch is not, though present.
    QVERIFY(f.line(QStringLiteral("zyv.sqlite"))->isOk());
    QVERIFY(!f.line(QStringLiteral("audio-he"))->isOk());
    // The text still says present; the size mismatch shows in the line's state alone.
    QCOMPARE(f.line(QStringLiteral("audio-he"))->subtitleShown(), QStringLiteral("audio 2 - present"));
    QCOMPARE(f.line(QStringLiteral("Purge cache"))->subtitleShown(), QStringLiteral("Disabled - purge_cache"));
    QCOMPARE(f.line(QStringLiteral("Reindex"))->subtitleShown(), QStringLiteral("runbook.md"));
    // Probes, with and without a status code.
    QCOMPARE(f.line(QStringLiteral("Health"))->subtitleShown(), QStringLiteral("HTTP 200 - ok"));
    QCOMPARE(f.line(QStringLiteral("Resource manifest"))->subtitleShown(), QStringLiteral("No Internet Access."));
    QVERIFY(!f.line(QStringLiteral("Resource manifest"))->isOk());
    // Without a recorded success a fixed sentence takes the place of the time, and the policy
    // follows in both cases.
    QCOMPARE(f.line(QStringLiteral("Game scores"))->subtitleShown(),
             QStringLiteral("No successful sync recorded - append-only"));
    QVERIFY(f.line(QStringLiteral("User data"))->subtitleShown().endsWith(QStringLiteral(" - newest update wins")));
    QCOMPARE(f.line(QStringLiteral("Audio pack"))->subtitleShown(), QStringLiteral("1/8 installed, 7 pending"));
    // Publish history: the six newest, newest first.
    const QStringList titles = f.titles();
    // Everything from r8 to the last line is compared, so the history must be the final block and
    // hold exactly six entries. Of the eight packs, r2 and r1 are the oldest and fall out.
    const int first = titles.indexOf(QStringLiteral("r8"));
    QVERIFY(first >= 0);
    QCOMPARE(titles.mid(first), (QStringList{"r8", "r7", "r6", "r5", "r4", "r3"}));
    // r3 is not in the installed list, and either of these endings is accepted for it.
    QVERIFY(f.line(QStringLiteral("r3"))->subtitleShown().endsWith(QStringLiteral(" - Update available")) ||
            f.line(QStringLiteral("r3"))->subtitleShown().endsWith(QStringLiteral(" - Missing")));
}

void TestOperationsSection::runDetail()
{
    OperationsFixture f;
    f.show();
    QTRY_VERIFY(f.section->snapshot());
    // The subtitle is cut to the width of its label, so reading it before the page has been laid
    // out could give a shortened text.
    QTRY_VERIFY(f.line(QStringLiteral("Health"))->findChild<QLabel*>(QStringLiteral("admin.statusLine.subtitle"))->width() > 400);
    const auto history = f.section->findChildren<AdminStatusLine*>();
    QList<AdminStatusLine*> runs;
    // line() would return just the first of the two runs, so both are collected here. They keep
    // the order of the answer: the partly failed run, then the one without an id.
    for (auto* line : history)
        if (line->findChild<QLabel*>(QStringLiteral("admin.statusLine.title"))->text() == QStringLiteral("Rebuild Search Index"))
            runs << line;
    QCOMPARE(runs.size(), 2);
    // A partial failure counts as not ok.
    QVERIFY(!runs[0]->isOk());
    // The time of day depends on the machine's zone, so the text is compared up to the date.
    QVERIFY(runs[0]->subtitleShown().startsWith(QStringLiteral("Failed Partially - 2026-06-02 ")));
    // The run without an id cannot be opened.
    QTest::mouseClick(runs[1], Qt::LeftButton);
    // Nothing signals that a click was ignored, so a short wait gives an unwanted fetch time to
    // start before the counter is read.
    QTest::qWait(50);
    QCOMPARE(f.operations.runFetches, 0);
    QTest::mouseClick(runs[0], Qt::LeftButton);
    QTRY_VERIFY(f.harness->navigator().top() &&
                qobject_cast<OperationRunDetailDialog*>(f.harness->navigator().top()->content()));
    // The details are fetched by id instead of being taken from the list, and one click makes one
    // request.
    QCOMPARE(f.operations.runFetches, 1);
    QStringList values;
    for (auto* label : f.harness->navigator().top()->content()->findChildren<QLabel*>(QStringLiteral("admin.runDetail.value")))
        values << label->text();
    QCOMPARE(values.first(), QStringLiteral("run-1"));
    test::saveThemeShots(*f.harness, QStringLiteral("admin-operation-run"), [] {});
}

void TestOperationsSection::noRunsNoHistory()
{
    OperationsFixture f;
    f.operations.answer.recentOperationRuns.clear();
    // Set before show(), as the load starts when the section is built. The id alone turns the chip
    // from "Unverified" to "Verified".
    f.operations.answer.adminUserId = QStringLiteral("u-admin");
    f.show();
    QTRY_VERIFY(f.section->snapshot());
    QCOMPARE(f.chipValues().first(), QStringLiteral("Verified"));
    // Without runs the heading has to go as well, rather than stand above nothing.
    for (auto* heading : f.section->findChildren<QLabel*>(QStringLiteral("admin.subheading")))
        QVERIFY(heading->text() != QStringLiteral("Operation history"));
    test::saveThemeShots(*f.harness, QStringLiteral("admin-operations"), [] {});
}

void TestOperationsSection::manifestFailureFailsTheLoad()
{
    OperationsFixture f;
    // Only the manifest fails while the other services still answer, yet the load fails as a
    // whole: the message names the cause and no partial snapshot is kept.
    f.manifest->fails = true;
    f.show();
    QTRY_VERIFY(f.section->findChild<QLabel*>(QStringLiteral("admin.error.message")));
    QCOMPARE(f.section->findChild<QLabel*>(QStringLiteral("admin.error.message"))->text(),
             QStringLiteral("Could not load operations: Manifest unavailable."));
    QVERIFY(!f.section->snapshot());
    // The retry asks the same manifest object again, so clearing the flag is enough for the next
    // load to succeed.
    f.manifest->fails = false;
    f.section->findChild<QPushButton*>(QStringLiteral("admin.error.retry"))->click();
    QTRY_VERIFY(f.section->snapshot());
}

ZYV_TEST_MAIN(TestOperationsSection)
#include "tst_operations_section.moc"
