/*
 * Drives the resource update coordinator from manifest check to staged file and checks what it
 * queues, downloads, reports and announces. A typical test installs an old record, serves a newer
 * file, offers it in the manifest and runs a check, then compares the coordinator's state with the
 * requests the fake server counted. Clock, network answer and bundled metadata sit behind shared
 * pointers, so a test can change them between checks. Downloads end in the pending store, which
 * tests read through a second store over the same preferences. The last test leaves the
 * coordinator out and feeds the network probe made-up system folders.
 */
#include "core/app_update/app_update_controller.h"
#include "core/sync/pending_resource_store.h"
#include "core/sync/resource_update_coordinator.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/resource_fixtures.h"
#include "support/scripted_app_update_backend.h"
#include "support/served_resources.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace zyv;
using test::FakeHttpServer;
using test::runTask;
using test::waitUntil;

namespace tst_resource_update_coordinator {

namespace {

const QString kManifestPath = QStringLiteral("/api/v1/resources/manifest");
// Start of the fixture's clock, and also the time put on served files and installed records. The
// clock moves only when a test writes to it, so stored times can be compared exactly.
const UtcTime kNow = *UtcTime::parse("2026-12-15T12:00:00Z");

// One coordinator over real parts: the fake server's manifest and files, a user database in a
// temporary home, its own preferences; the clock, the network test and the installed-copy
// metadata are the test's.
struct Fixture {
    // Members are built in the order declared and destroyed in reverse, and later ones use earlier
    // ones: preferences and database need the home, the update check needs the server's address,
    // and the coordinator comes last because make() uses nearly everything above it. Moving a
    // member up could hand out something not yet built.
    test::TestHome home;
    Preferences prefs{home.file("prefs.json")};
    FakeHttpServer server;
    std::shared_ptr<test::ScriptedAppUpdateBackend> backend = std::make_shared<test::ScriptedAppUpdateBackend>();
    // Shared with the clock functions, which copy the pointer and not the time, so writing *f.now
    // moves the clock for the controller and the coordinator together.
    std::shared_ptr<UtcTime> now = std::make_shared<UtcTime>(kNow);
    AppUpdateController controller{backend, AppUpdateController::Options{&prefs, [now = now] { return *now; }}};
    UpdateCheckService updateCheck{std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(server.baseUrl()))};
    ResourceDownloadService downloads{downloadOptions()};
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};
    std::shared_ptr<bool> network = std::make_shared<bool>(true);
    // Empty by default, meaning that no installed copy reports metadata; a test adds an entry
    // under the resource id.
    std::shared_ptr<std::map<QString, json>> bundled = std::make_shared<std::map<QString, json>>();
    std::unique_ptr<ResourceUpdateCoordinator> coordinator = make();

    ResourceDownloadService::Options downloadOptions()
    {
        ResourceDownloadService::Options o;
        o.supportDir = home.file("support");
        o.timeout = std::chrono::seconds(10);
        // A single attempt keeps the request counts exact, and the sleep below returns at once so
        // that a delay asked for by the service costs no test time.
        o.attempts = 1;
        o.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        return o;
    }
    // The default of 60 seconds keeps a banner up while a test looks at it. Calling this again
    // gives a new coordinator over the same preferences, database and server. When the result is
    // assigned to the member, the new one is built before the old one is destroyed.
    std::unique_ptr<ResourceUpdateCoordinator> make(std::chrono::milliseconds banner = std::chrono::seconds(60))
    {
        ResourceUpdateCoordinator::Options o;
        o.clock = [now = now] { return *now; };
        o.networkTest = [network = network] { return *network; };
        o.bundledMetadata = [bundled = bundled] { return *bundled; };
        o.preferences = &prefs;
        o.bannerDuration = banner;
        return std::make_unique<ResourceUpdateCoordinator>(controller, updateCheck, downloads,
                                                           [] { return UserAccessProfile::signedOut(); }, versions, o);
    }

    // Prepares a file on the server and returns its manifest entry. The coordinator does not learn
    // of it until the entry is passed to offer().
    ResourceManifestEntry file(const QString& id, const QString& version, ResourceType type = ResourceType::courseMetadata,
                               json metadata = json::object())
    {
        return test::servedResource(server, id, version, type, kNow, std::move(metadata));
    }
    void offer(const std::vector<ResourceManifestEntry>& entries) { test::serveManifest(server, entries); }
    // An installed record of an older version whose file exists.
    void install(const QString& id, const QString& version, ResourceType type = ResourceType::courseMetadata)
    {
        // The recorded checksum is plain words and cannot equal a SHA-256, so a served file with
        // this id always differs from the installed one.
        const QString path = home.file(QStringLiteral("installed-") + id);
        test::writeAll(path, "old");
        versions.saveResourceVersion({id, version, QStringLiteral("old-checksum"), path, kNow, std::nullopt}, wireName(type));
    }
    // Runs the check to its end, so a test can look at the outcome straight away. It is forced
    // unless told otherwise, which keeps the waiting times between checks out of tests that are
    // not about them.
    void check(bool force = true) { runTask(coordinator->check(force)); }
    int manifestFetches() const { return server.requestsTo(kManifestPath); }
    int fileFetches(const QString& id) const { return server.requestsTo(QStringLiteral("/files/") + id); }
    // Writes the preference and nothing else. The coordinator's own setPolicy also starts a check,
    // which would add a manifest request to the count.
    void setPolicy(ResourceDownloadPolicy policy) { prefs.setString(ResourceUpdateCoordinator::kPolicyKey, toWireId(policy)); }
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create missing folders, and the network test writes
    // several levels deep.
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeAll(path, bytes);
}

} // namespace

// Each slot builds its own fixture or temporary home, so the tests share no preferences, records
// or request counts and can run in any order.
class TestResourceUpdateCoordinator : public QObject {
    Q_OBJECT
private slots:
    void dueChecks_data();
    void dueChecks();
    void forceJoinsARunningCheck();
    void manualPolicyQueuesWithoutDownloading();
    void unsuitableNetworkWaitsUntilAnyConnectionIsAllowed();
    void newerThanBundle_data();
    void newerThanBundle();
    void neverInstalledPackIsNotQueued();
    void mapPackDependencyFailures_data();
    void mapPackDependencyFailures();
    void stagedUpdates_data();
    void stagedUpdates();
    void failedCheckKeepsLastChecked();
    void noticesAnnounceEachSituationOnce();
    void bannerClosesByItselfAndNotDuringNoticesOff();
    void disposeMidInstallStagesNothing();
    void networkTest_data();
    void networkTest();
};

void TestResourceUpdateCoordinator::dueChecks_data()
{
    QTest::addColumn<int>("attemptAgo");   // seconds before now; -1: no attempt recorded
    QTest::addColumn<bool>("completed");   // lastChecked after the attempt's start
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("fetches");
    // After a completed check 4 hours make the next one due; after an incomplete one 15 minutes
    // do. Ten minutes are too few for both.
    QTest::newRow("10 min after a completed check") << 600 << true << false << false;
    QTest::newRow("4 h after a completed check") << 4 * 3600 << true << false << true;
    QTest::newRow("15 min after an incomplete one") << 900 << false << false << true;
    QTest::newRow("10 min after an incomplete one") << 600 << false << false << false;
    // A negative age puts the attempt an hour ahead of the clock. Such a record does not hold
    // checks back, so a clock that was set back cannot stop them. The value -1 is taken as "no
    // attempt" and cannot be used as an age.
    QTest::newRow("attempt in the future") << -3600 << true << false << true;
    QTest::newRow("never attempted") << -1 << false << false << true;
    QTest::newRow("forced") << 600 << true << true << true;
}

void TestResourceUpdateCoordinator::dueChecks()
{
    QFETCH(int, attemptAgo);
    QFETCH(bool, completed);
    QFETCH(bool, force);
    QFETCH(bool, fetches);
    Fixture f;
    f.offer({});
    if (attemptAgo != -1) {
        const UtcTime attempt = kNow.addSeconds(-attemptAgo);
        f.prefs.setString(ResourceUpdateCoordinator::kLastAttemptKey, attempt.toIso());
        // An attempt counts as completed when lastChecked is later than its start. For 600 seconds
        // the attempt is at 11:50:00, and lastChecked is 11:50:05 for a completed one or 11:49:55,
        // left by an earlier check, for an incomplete one.
        f.prefs.setString(ResourceUpdateCoordinator::kLastCheckedKey, attempt.addSeconds(completed ? 5 : -5).toIso());
    }
    f.check(force);
    QCOMPARE(f.manifestFetches(), fetches ? 1 : 0);
    QCOMPARE(f.coordinator->checking(), false);
    QVERIFY(!f.coordinator->checkError());
    if (fetches) {
        QCOMPARE(f.coordinator->lastChecked(), std::optional<UtcTime>(kNow));
        QCOMPARE(f.prefs.getString(ResourceUpdateCoordinator::kLastAttemptKey), std::optional<QString>(kNow.toIso()));
    }
}

void TestResourceUpdateCoordinator::forceJoinsARunningCheck()
{
    Fixture f;
    // The server keeps the answer back until release(), which holds the first check open for as
    // long as the test needs.
    auto held = f.server.hold("GET", kManifestPath, 200, R"({"resources":[]})");
    test::StartedTask<void> first(f.coordinator->check());
    // The request must have arrived before the second check starts, or there might be no running
    // check to join.
    QVERIFY(waitUntil([&] { return held->arrived(); }));
    QVERIFY(f.coordinator->checking());
    test::StartedTask<void> forced(f.coordinator->check(true));
    // Released before either task is finished, because both wait for this one answer. The single
    // manifest request shows that the forced check joined the first and did not send its own.
    held->release();
    first.finish();
    forced.finish();
    QCOMPARE(f.manifestFetches(), 1);
    QVERIFY(!f.coordinator->checking());
}

void TestResourceUpdateCoordinator::manualPolicyQueuesWithoutDownloading()
{
    Fixture f;
    *f.network = false;
    // The network is reported as unsuitable on purpose: under the manual policy nothing would be
    // downloaded anyway, so the update is listed as available and not as waiting for a network.
    f.setPolicy(ResourceDownloadPolicy::manual);
    f.install("course.json", "1");
    const auto entry = f.file("course.json", "2");
    f.offer({entry});
    f.check();
    QCOMPARE(f.coordinator->availableUpdates().size(), size_t(1));
    // The queue maps a resource id to the offered checksum, so a changed file is told apart from
    // the one queued before.
    QCOMPARE(f.coordinator->availableUpdates().at("course.json"), entry.checksumSha256);
    QCOMPARE(f.coordinator->networkUnsuitable(), false);
    QCOMPARE(f.fileFetches("course.json"), 0);
    QVERIFY(f.coordinator->pendingUpdates().empty());
    QVERIFY(f.coordinator->noticeSignature()->startsWith("available:"));
}

void TestResourceUpdateCoordinator::unsuitableNetworkWaitsUntilAnyConnectionIsAllowed()
{
    Fixture f;
    *f.network = false;
    // No policy is set here, so this also shows that the default one waits for a suitable network.
    f.install("course.json", "1");
    const auto entry = f.file("course.json", "2");
    f.offer({entry});
    f.check();
    QVERIFY(f.coordinator->waitingForNetwork());
    // The signature is the situation, then id and checksum. With the checksum in it, another
    // version of the same resource makes another signature.
    QCOMPARE(*f.coordinator->noticeSignature(), QStringLiteral("waiting:course.json:") + entry.checksumSha256);
    QCOMPARE(f.fileFetches("course.json"), 0);

    // A later check that is not due does not download either.
    *f.now = kNow.addSeconds(60);
    f.check(false);
    QCOMPARE(f.fileFetches("course.json"), 0);

    // The network is still unsuitable and the last check is a minute old, yet changing the policy
    // checks again at once, hence two manifest requests, and downloads.
    runTask(f.coordinator->setPolicy(ResourceDownloadPolicy::anyConnection));
    QCOMPARE(f.manifestFetches(), 2);
    QCOMPARE(f.fileFetches("course.json"), 1);
    QVERIFY(f.coordinator->availableUpdates().empty());
    QVERIFY(!f.coordinator->waitingForNetwork());
    QCOMPARE(f.coordinator->readyCount(), 1);
    // A separate store over the same preferences sees the staged update, which shows that it was
    // saved and not just held in memory.
    const auto staged = PendingResourceStore(&f.prefs).loadNow();
    QCOMPARE(staged.size(), size_t(1));
    QCOMPARE(staged[0].remote.checksumSha256, entry.checksumSha256);
    QVERIFY(QFile::exists(staged[0].local.localPath));
    // Staged, never activated: the installed record is still the old one.
    QCOMPARE(f.versions.resourceVersion("course.json")->version, QStringLiteral("1"));
    QCOMPARE(f.prefs.getString(ResourceUpdateCoordinator::kPolicyKey), std::optional<QString>("anyConnection"));
}

void TestResourceUpdateCoordinator::newerThanBundle_data()
{
    QTest::addColumn<QString>("bundle");          // the installed copy's metadata
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("entryMetadata");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("blocked");
    const QString today = R"({"sourceRevision":"2026.12.15","supersedesRevisions":[],"schemaVersion":1})";
    // The entry's version is compared with the bundle's sourceRevision. Equal text means the same
    // data: not newer, and nothing to wait for.
    QTest::newRow("same revision") << today << "2026.12.15" << "{}" << false << false;
    QTest::newRow("later date") << today << "2026.12.20" << "{}" << true << false;
    QTest::newRow("earlier date") << today << "2026.11.30" << "{}" << false << false;
    // The date is the same but the text differs, and neither side has a resourceRevision to settle
    // the order. The entry is not taken as newer and is reported as blocked.
    QTest::newRow("same date, no revisions") << today << "2026.12.15-b" << "{}" << false << true;
    // On equal dates the revisions decide: 3 against 2 is newer. In the next row 3 against "4" is
    // older, the text being read as a number, and a settled order blocks nothing.
    QTest::newRow("same date, higher revision") << R"({"sourceRevision":"2026.12.15","resourceRevision":2})"
                                                << "2026.12.15-b" << R"({"resourceRevision":3})" << true << false;
    QTest::newRow("same date, lower revision") << R"({"sourceRevision":"2026.12.15","resourceRevision":"4"})"
                                               << "2026.12.15-b" << R"({"resourceRevision":3})" << false << false;
    // A version without a date cannot be placed before or after the bundle and is accepted as
    // newer.
    QTest::newRow("undated version") << today << "v7" << "{}" << true << false;
    QTest::newRow("superseded") << R"({"sourceRevision":"2026.12.15","supersedesRevisions":["2026.12.01"]})"
                                << "2026.12.01" << "{}" << false << false;
    // The slot gives the entry the checksum "abc", so the content is the same and the later date
    // does not make it newer.
    QTest::newRow("same checksum") << R"({"sourceRevision":"2026.01.01","checksum_sha256":"abc"})" << "2026.12.20"
                                   << "{}" << false << false;
}

void TestResourceUpdateCoordinator::newerThanBundle()
{
    QFETCH(QString, bundle);
    QFETCH(QString, version);
    QFETCH(QString, entryMetadata);
    QFETCH(bool, newer);
    QFETCH(bool, blocked);
    Fixture f;
    ResourceManifestEntry entry;
    entry.id = QStringLiteral("zyv.sqlite");
    entry.type = ResourceType::sqliteDatabase;
    entry.version = version;
    entry.checksumSha256 = QStringLiteral("abc");
    entry.metadata = jsonutil::parse(entryMetadata);
    QCOMPARE(f.coordinator->newerThanBundle(entry, jsonutil::parse(bundle)), newer);
    // The call above does more than answer: it also records a blocked resource, so this has to be
    // read after it.
    QCOMPARE(f.coordinator->blockedResources().count("zyv.sqlite") == 1, blocked);
    if (blocked)
        QCOMPARE(f.coordinator->blockedResources().at("zyv.sqlite"),
                 QStringLiteral("Waiting for a resource revision that is newer than the bundled data."));
}

void TestResourceUpdateCoordinator::neverInstalledPackIsNotQueued()
{
    Fixture f;
    f.setPolicy(ResourceDownloadPolicy::anyConnection);
    (*f.bundled)["zyv.sqlite"] = json{{"sourceRevision", "2026.12.15"}};
    // Neither installed nor bundled, so the pack gets a status but is not queued, even with
    // downloads allowed on any connection.
    const auto audio = f.file("audio-bible-heb.zip", "3", ResourceType::audioPack, json{{"scope", "bible"}});
    // Has the same revision as the bundled copy set above, so there is nothing newer to fetch.
    // Unlike a same-day version with different text, it is not blocked either.
    const auto corpus = f.file("zyv.sqlite", "2026.12.15", ResourceType::sqliteDatabase);
    f.offer({audio, corpus});
    f.check();
    QCOMPARE(f.coordinator->statuses().size(), size_t(2));
    QVERIFY(f.coordinator->availableUpdates().empty());
    QVERIFY(f.coordinator->blockedResources().empty());
    QCOMPARE(f.fileFetches("audio-bible-heb.zip"), 0);
    QCOMPARE(f.fileFetches("zyv.sqlite"), 0);
    QVERIFY(!f.coordinator->noticeSignature());
}

void TestResourceUpdateCoordinator::mapPackDependencyFailures_data()
{
    QTest::addColumn<bool>("cycle");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing dependency") << false << "Bad state: Missing required resource ghost.png.";
    QTest::newRow("dependency names its dependant") << true << "Bad state: Resource dependency cycle.";
}

void TestResourceUpdateCoordinator::mapPackDependencyFailures()
{
    QFETCH(bool, cycle);
    QFETCH(QString, error);
    Fixture f;
    f.setPolicy(ResourceDownloadPolicy::anyConnection);
    // Without an installed record the pack would not be queued, as the test before shows, and its
    // dependencies would not come up.
    f.install("exodus.map", "1", ResourceType::mapTimelinePack);
    // In the cycle row exodus.map needs route.map, which is offered as well and needs exodus.map.
    // In the other row ghost.png is not in the manifest at all.
    std::vector<ResourceManifestEntry> offered{
        f.file("exodus.map", "2", ResourceType::mapTimelinePack, json{{"assetIds", {cycle ? "route.map" : "ghost.png"}}})};
    if (cycle)
        offered.push_back(f.file("route.map", "1", ResourceType::mapTimelinePack, json{{"assetIds", {"exodus.map"}}}));
    f.offer(offered);
    f.check();
    QCOMPARE(f.coordinator->resourceErrors().at("exodus.map"), error);
    // Dependencies are settled before the pack's own file is requested, so a failure there costs
    // no download and leaves nothing staged.
    QCOMPARE(f.fileFetches("exodus.map"), 0);
    QVERIFY(PendingResourceStore(&f.prefs).loadNow().empty());
    QVERIFY(f.coordinator->noticeSignature()->startsWith("attention:"));
}

void TestResourceUpdateCoordinator::stagedUpdates_data()
{
    QTest::addColumn<QString>("stagedError");
    QTest::addColumn<bool>("queuedAgain");
    QTest::newRow("staged without error") << "" << false;
    QTest::newRow("staged with an error") << "Bad state: file changed" << true;
}

void TestResourceUpdateCoordinator::stagedUpdates()
{
    QFETCH(QString, stagedError);
    QFETCH(bool, queuedAgain);
    Fixture f;
    f.setPolicy(ResourceDownloadPolicy::manual);
    f.install("course.json", "1");
    const auto entry = f.file("course.json", "2");
    f.offer({entry});
    // Staged under the same checksum as the offered entry, so the check recognises it as this very
    // update. No file is written at the staged path; the counts below follow from the record.
    PendingResourceUpdate staged{entry, {"course.json", "2", entry.checksumSha256, f.home.file("staged"), kNow, std::nullopt},
                                 stagedError.isEmpty() ? std::nullopt : std::optional<QString>(stagedError)};
    // Stored before the check, which has to find it when it decides what to queue.
    PendingResourceStore(&f.prefs).putNow(staged);
    f.check();
    QCOMPARE(f.coordinator->availableUpdates().count("course.json") == 1, queuedAgain);
    QCOMPARE(f.coordinator->readyCount(), queuedAgain ? 0 : 1);
    if (queuedAgain) {
        QCOMPARE(f.coordinator->resourceErrors().at("course.json"), stagedError);
        // Allowing downloads starts a check that fetches the file again. The new staged record
        // replaces the failed one and carries no error, so the update counts as ready.
        runTask(f.coordinator->setPolicy(ResourceDownloadPolicy::anyConnection));
        QCOMPARE(f.fileFetches("course.json"), 1);
        QCOMPARE(f.coordinator->readyCount(), 1);
        QVERIFY(!PendingResourceStore(&f.prefs).loadNow()[0].error);
    } else {
        QVERIFY(f.coordinator->noticeSignature()->startsWith("ready:"));
    }
}

void TestResourceUpdateCoordinator::failedCheckKeepsLastChecked()
{
    Fixture f;
    f.server.respond("GET", kManifestPath, 503, "{}");
    f.check();
    QCOMPARE(*f.coordinator->checkError(),
             QStringLiteral("Could not check resource updates: Manifest request failed with status 503"));
    // A failed check leaves lastChecked unset both in memory and in the preferences. That is what
    // later marks the attempt as incomplete.
    QVERIFY(!f.coordinator->lastChecked());
    QVERIFY(!f.prefs.contains(ResourceUpdateCoordinator::kLastCheckedKey));
    QVERIFY(!f.coordinator->checking());
    // Not completed: due again 15 minutes after the attempt.
    f.offer({});
    *f.now = kNow.addSeconds(15 * 60);
    // Not forced, so the fetch happens because 15 minutes are enough after an incomplete attempt;
    // after a completed one it would be 4 hours. The success also clears the earlier error.
    f.check(false);
    QCOMPARE(f.manifestFetches(), 2);
    QVERIFY(!f.coordinator->checkError());
}

void TestResourceUpdateCoordinator::noticesAnnounceEachSituationOnce()
{
    Fixture f;
    f.setPolicy(ResourceDownloadPolicy::manual);
    f.install("a.json", "1");
    f.install("b.json", "1");
    const auto a = f.file("a.json", "2");
    const auto b = f.file("b.json", "2");
    f.offer({a, b});
    f.check();
    const auto first = f.coordinator->noticeSignature();
    QVERIFY(first);
    QVERIFY(f.coordinator->showBanner());
    f.coordinator->dismissBanner();
    QVERIFY(!f.coordinator->showBanner());

    // The same two updates in the other order must give the same signature, otherwise a reordered
    // manifest would bring back a banner the user has closed.
    f.offer({b, a});
    f.check();
    QCOMPARE(f.coordinator->noticeSignature(), first);
    QVERIFY(!f.coordinator->showBanner());

    // A new situation is announced again.
    const auto c = f.file("a.json", "3");
    // Version 3 of a.json has another checksum, so the signature changes and the banner is raised
    // although an earlier one was dismissed.
    f.offer({c, b});
    f.check();
    QVERIFY(f.coordinator->noticeSignature() != first);
    QVERIFY(f.coordinator->showBanner());
    QCOMPARE(f.coordinator->shownNoticeSignatures().size(), 2);
}

void TestResourceUpdateCoordinator::bannerClosesByItselfAndNotDuringNoticesOff()
{
    Fixture f;
    // Replaced before the first check, with a banner short enough to be seen closing within the
    // test.
    f.coordinator = f.make(std::chrono::milliseconds(50));
    f.setPolicy(ResourceDownloadPolicy::manual);
    f.install("a.json", "1");
    f.offer({f.file("a.json", "2")});
    f.check();
    // Raised for the situation (a slow check may already have seen it close), then closed by itself.
    QCOMPARE(f.coordinator->shownNoticeSignatures().size(), 1);
    QVERIFY(waitUntil([&] { return !f.coordinator->showBanner(); }, std::chrono::seconds(5)));

    // The rest looks at a banner that stays up while it is looked at.
    f.coordinator = f.make();
    // A new version gives a new signature, so the banner does not depend on whether the one for
    // version 2 was already shown.
    f.offer({f.file("a.json", "3")});
    f.check();
    QVERIFY(f.coordinator->showBanner());
    runTask(f.coordinator->setNoticesEnabled(false));
    QVERIFY(!f.coordinator->showBanner());
    QVERIFY(!f.coordinator->noticeSignature());
    QCOMPARE(f.coordinator->availableUpdates().size(), size_t(1));   // the panel still counts
    QCOMPARE(f.prefs.getBool(ResourceUpdateCoordinator::kNoticesEnabledKey), std::optional<bool>(false));

    // Version 4 would be a new situation, but with notices off it raises no banner.
    f.offer({f.file("a.json", "4")});
    f.check();
    QVERIFY(!f.coordinator->showBanner());
}

void TestResourceUpdateCoordinator::disposeMidInstallStagesNothing()
{
    Fixture f;
    f.setPolicy(ResourceDownloadPolicy::anyConnection);
    f.install("course.json", "1");
    auto entry = f.file("course.json", "2");
    // The same bytes that the fixture served for this id and version, so the download would match
    // the entry's checksum and disposal is what keeps it from being staged.
    const QByteArray bytes = "course.json2";
    auto held = f.server.hold("GET", "/files/course.json", 200, bytes);
    f.offer({entry});
    int notified = 0;
    connect(f.coordinator.get(), &ChangeNotifier::changed, this, [&notified] { ++notified; });
    test::StartedTask<void> running(f.coordinator->check());
    // Disposal has to fall in the middle of the download, so the test waits until the file request
    // is on the server.
    QVERIFY(waitUntil([&] { return held->arrived(); }));
    QCOMPARE(f.coordinator->downloadingIds(), QStringList{"course.json"});
    f.coordinator->dispose();
    // Counted after dispose(), so a notification sent by dispose() itself is allowed. What must
    // not follow is one from the download that ends later.
    const int before = notified;
    held->release();
    // The task still has to run to its end after disposal; it finishes without staging or
    // notifying.
    running.finish();
    QVERIFY(PendingResourceStore(&f.prefs).loadNow().empty());
    QCOMPARE(notified, before);
    runTask(f.coordinator->check(true));   // does nothing after disposal
    QCOMPARE(f.manifestFetches(), 1);
}

void TestResourceUpdateCoordinator::networkTest_data()
{
    QTest::addColumn<QString>("routes");    // rows after the header
    QTest::addColumn<QString>("devices");   // name=type:uevent;...
    QTest::addColumn<bool>("suitable");
    // A row in the tab-separated form of /proc/net/route: interface, destination, gateway, flags,
    // two counters, metric, mask. Destination 00000000 marks the default route, and the metric
    // here is 100.
    const QString eth = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    QTest::newRow("ethernet") << eth << "eth0=1:INTERFACE=eth0" << true;
    QTest::newRow("wlan") << "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                          << "wlan0=1:DEVTYPE=wlan\nINTERFACE=wlan0" << true;
    // The device type is 1, as for ethernet, so the type alone would let a mobile connection pass;
    // the DEVTYPE line in uevent is what refuses it.
    QTest::newRow("wwan") << "wwan0\t00000000\t0102A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n"
                          << "wwan0=1:DEVTYPE=wwan" << false;
    QTest::newRow("ppp") << "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n" << "ppp0=512:" << false;
    QTest::newRow("no default route") << "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                      << "eth0=1:" << false;
    // Both rows are default routes, and metric 50 comes before 100, so wwan0 decides and the
    // ethernet route does not help.
    QTest::newRow("lowest metric wins") << "wwan0\t00000000\t0102A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n" + eth
                                        << "eth0=1:;wwan0=1:DEVTYPE=wwan" << false;
    // Whatever cannot be established counts as unsuitable: here the interface has no folder, and
    // in the next row there is no route file.
    QTest::newRow("interface folder missing") << eth << "" << false;
    QTest::newRow("no route file") << "-" << "eth0=1:" << false;
}

void TestResourceUpdateCoordinator::networkTest()
{
    QFETCH(QString, routes);
    QFETCH(QString, devices);
    QFETCH(bool, suitable);
    test::TestHome home;
    const QString proc = home.file("proc");
    const QString sys = home.file("sys");
    // A dash means that no route file is written, which differs from a file holding just the
    // header line.
    if (routes != "-")
        writeFile(proc + "/net/route", ("Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n" + routes).toUtf8());
    for (const QString& device : devices.split(';', Qt::SkipEmptyParts)) {
        const QString name = device.section('=', 0, 0);
        // Takes everything after the first equals sign, because uevent text has its own:
        // "wwan0=1:DEVTYPE=wwan" gives the name wwan0, the type 1 and the uevent line
        // DEVTYPE=wwan.
        const QString rest = device.section('=', 1);
        writeFile(sys + "/class/net/" + name + "/type", rest.section(':', 0, 0).toUtf8() + "\n");
        writeFile(sys + "/class/net/" + name + "/uevent", rest.section(':', 1).toUtf8() + "\n");
    }
    // The probe takes its two root folders as arguments, so the result does not depend on the
    // network of the machine running the test.
    QCOMPARE(isWifiOrEthernet(proc, sys), suitable);
}

ZYV_TEST_MAIN(TestResourceUpdateCoordinator)
} // namespace tst_resource_update_coordinator
#include "tst_resource_update_coordinator.moc"
