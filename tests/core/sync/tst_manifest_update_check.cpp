/*
 * Checks how a manifest of remote resources is compared with the installed versions, how the
 * outcome leads to a download decision and to counts by type, and how the manifest is fetched over
 * HTTP. The comparison and summary tests work on values built in memory, the download decision
 * also looks at a temporary folder, and the fetch tests talk to a local fake server. Asynchronous
 * calls are run to their end with runTask before their result is checked.
 */
#include "platform/http/zyv_http_client.h"
#include "core/sync/manifest_update_check.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace zyv;
using test::FakeHttpServer;
using test::runTask;

namespace {

// The default version and checksum equal those of an installed("…", "2.0.0", "abc") record, so a
// test spells out only what should differ.
ResourceManifestEntry remote(const QString& id, ResourceType type, const QString& version = "2.0.0",
                             const QString& checksum = "abc")
{
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.version = version;
    e.checksumSha256 = checksum;
    return e;
}

LocalResourceVersion installed(const QString& id, const QString& version, const QString& checksum, const QString& path = {})
{
    return {id, version, checksum, path, UtcTime::now(), {}};
}

// Turns a failure into text so that a table row can compare it. If nothing is thrown, the marker
// is returned and shows up as a plain mismatch; an exception not derived from std::exception
// passes through.
QString failureText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestManifestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void comparesWithInstalledVersions();
    void currentButGoneMustDownload();
    void summariesByType();
    void fetchesTheServerManifest();
    void fetchFailures_data();
    void fetchFailures();
};

void TestManifestUpdateCheck::comparesWithInstalledVersions()
{
    ResourceManifest manifest;
    manifest.resources = {remote("a", ResourceType::audioPack), remote("b", ResourceType::audioPack),
                          remote("c", ResourceType::audioPack), remote("d", ResourceType::audioPack)};
    // The statuses follow the order of the manifest. "a" has no record, "b" differs in the letter
    // case of its checksum, "c" is at an older version, and "d" has two records, of which the
    // first alone would ask for an update.
    const auto statuses = UpdateCheckService::compare(
        manifest, {installed("b", "2.0.0", "ABC"), installed("c", "1.0.0", "abc"), installed("d", "1.0.0", "x"),
                   installed("d", "2.0.0", "abc")});
    QCOMPARE(statuses.size(), size_t(4));
    QCOMPARE(statuses[0].state, ResourceUpdateState::missing);
    QVERIFY(!statuses[0].local);
    QVERIFY(runTask(statuses[0].shouldDownload()));
    QCOMPARE(statuses[1].state, ResourceUpdateState::checksumMismatch);   // letter case counts
    QCOMPARE(statuses[2].state, ResourceUpdateState::updateAvailable);
    QCOMPARE(statuses[3].state, ResourceUpdateState::current);            // the later record wins
}

void TestManifestUpdateCheck::currentButGoneMustDownload()
{
    test::TestHome home;
    QVERIFY(QDir().mkpath(home.file("pack.dir")));
    // The path is padded with two blanks in front and one behind. The folder must still be found,
    // so surrounding blanks may not count as part of the path.
    ResourceUpdateStatus status{remote("a", ResourceType::audioPack), installed("a", "2.0.0", "abc", "  " + home.file("pack.dir") + " "),
                                ResourceUpdateState::current};
    QVERIFY(runTask(status.hasUsableLocalPath()));
    QVERIFY(!runTask(status.shouldDownload()));
    // The state in the object stays current; just the folder goes. The next answer must change all
    // the same, so the disk has to be looked at on each call and not once at the comparison.
    QVERIFY(QDir(home.file("pack.dir")).removeRecursively());
    QVERIFY(runTask(status.shouldDownload()));
    // A path made of blanks alone counts as no path, even though a local record is present.
    status.local->localPath = QStringLiteral(" ");
    QVERIFY(!runTask(status.hasUsableLocalPath()));
}

void TestManifestUpdateCheck::summariesByType()
{
    const auto empty = ResourceStatusSummary::fromStatuses({});
    QCOMPARE(empty.total + empty.pending + empty.installed, 0);
    QVERIFY(empty.types.empty());
    ResourceManifest manifest;
    manifest.resources = {remote("g", ResourceType::gameAssetPack), remote("a1", ResourceType::audioPack),
                          remote("a2", ResourceType::audioPack)};
    // "a1" is current, "g" is outdated and "a2" has no record. Pending is g and a2, installed is g
    // and a1: an outdated resource counts in both, so the two sums need not add up to the total of
    // 3. "a1" has an empty path and still does not count as pending.
    const auto summary = ResourceStatusSummary::fromStatuses(
        UpdateCheckService::compare(manifest, {installed("a1", "2.0.0", "abc"), installed("g", "1.0.0", "abc")}));
    QCOMPARE(summary.total, 3);
    QCOMPARE(summary.pending, 2);
    QCOMPARE(summary.installed, 2);
    QCOMPARE(summary.types.size(), size_t(2));
    // Audio packs come first although the manifest names the game pack first, so the groups do not
    // follow the manifest's order.
    QCOMPARE(summary.types[0].type, ResourceType::audioPack);
    QCOMPARE(summary.types[0].total, 2);
    QCOMPARE(summary.types[0].pending, 1);
    QCOMPARE(summary.types[0].installed, 1);
    QCOMPARE(summary.types[1].type, ResourceType::gameAssetPack);
}

void TestManifestUpdateCheck::fetchesTheServerManifest()
{
    FakeHttpServer server;
    // The two entries spell their keys differently, such as resource_id, checksum and download_url
    // against id, checksumSha256 and url. Both spellings have to be understood within one
    // manifest.
    const json manifest = {{"generated_at", "2024-05-01T00:00:00Z"},
                           {"resources",
                            {{{"resource_id", "zyv.sqlite"}, {"resource_type", "sqlite_database"}, {"version", "2024.05.01.1"},
                              {"checksum", "abc"}, {"download_url", server.urlOf("/files/zyv.sqlite").toStdString()}},
                             {{"id", "heb.zip"}, {"type", "audio_pack"}, {"version", "1.0.0"}, {"checksumSha256", "def"},
                              {"url", server.urlOf("/files/heb.zip").toStdString()}}}}};
    server.respond("GET", "/api/v1/resources/manifest", 200, jsonutil::compact(manifest));
    UpdateCheckService check(std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(server.baseUrl())));
    const auto statuses = runTask(check.checkForUpdates({installed("heb.zip", "1.0.0", "def")}));
    QCOMPARE(statuses.size(), size_t(2));
    QCOMPARE(statuses[0].remote.url, server.urlOf("/files/zyv.sqlite"));
    // The entry carries no update time of its own, so the time of the whole manifest,
    // generated_at, stands in for it.
    QCOMPARE(statuses[0].remote.updatedAt, *UtcTime::parse("2024-05-01T00:00:00Z"));
    QCOMPARE(statuses[0].state, ResourceUpdateState::missing);
    QCOMPARE(statuses[1].state, ResourceUpdateState::current);
    QCOMPARE(server.lastRequest("/api/v1/resources/manifest").header("accept"), QStringLiteral("application/json"));
}

// The first column selects what the server does in fetchFailures, the second is the exact text the
// failure must carry. A page of HTML and a JSON text that breaks off end in the same message.
void TestManifestUpdateCheck::fetchFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::newRow("unavailable") << "503" << "Manifest request failed with status 503";
    QTest::newRow("not an object") << "array" << "Expected a JSON object response.";
    QTest::newRow("a web page") << "html" << "The server's answer is not valid JSON.";
    QTest::newRow("cut short") << "truncated" << "The server's answer is not valid JSON.";
    // One entry with an unreadable time makes the whole fetch fail, and the message quotes the
    // offending value.
    QTest::newRow("unreadable entry") << "entry" << "Invalid resource update time: \"soon\"";
    QTest::newRow("no connection") << "refused" << "No Internet Access.";
}

void TestManifestUpdateCheck::fetchFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    FakeHttpServer server;
    // Each row but the last keeps this address and sets up one answer; the last swaps in an
    // address that refuses connections, so the server then gets no request.
    QString base = server.baseUrl();
    if (script == "503")
        server.respond("GET", "/api/v1/resources/manifest", 503, "{}");
    else if (script == "array")
        server.respond("GET", "/api/v1/resources/manifest", 200, "[]");
    else if (script == "html")
        server.respond("GET", "/api/v1/resources/manifest", 200, "<html><body>Maintenance</body></html>");
    else if (script == "truncated")
        server.respond("GET", "/api/v1/resources/manifest", 200, R"({"resources":[{"id":"a")");
    else if (script == "entry")
        server.respond("GET", "/api/v1/resources/manifest", 200, R"({"resources":[{"id":"a","updated_at":"soon"}]})");
    else
        base = FakeHttpServer::refusedBaseUrl();
    RemoteDuvManifestService service(ZYVApiConfig::forBaseUrl(base));
    QCOMPARE(failureText([&] { runTask(service.fetchManifest()); }), text);
}

ZYV_TEST_MAIN(TestManifestUpdateCheck)
#include "tst_manifest_update_check.moc"
