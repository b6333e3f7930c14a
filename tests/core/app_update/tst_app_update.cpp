/*
 * Checks app updates in two layers. The native backend is run against a fake server and a
 * temporary home folder: it reads the release manifest, downloads and verifies the installer, and
 * hands it to a launcher. The controller is run against a scripted backend with a movable clock
 * and real preferences, which shows when it fetches, what it remembers and which phase it ends in.
 * A release goes from manifest to validation, then to available, downloading and ready, and
 * finally to the install handoff. Failures are compared by their message text, since that is what
 * the user sees.
 */
#include "core/app_update/app_update_controller.h"
#include "platform/channels/platform_channel.h"
#include "platform/crypto/crypto.h"
#include "platform/http/network_errors.h"
#include "platform/links/url_launcher.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTest>

using namespace zyv;
using test::FakeFileScript;
using test::FakeHttpServer;
using test::runTask;

namespace {

// Serves both as the host that manifests must name and as the one the manager below redirects, so
// release addresses can be genuine https addresses in the validation.
const QString kHost = QStringLiteral("updates.example.test");

// Sends https://<kHost>/... to the fake server, so that the host and port rules stay real.
class RewritingManager final : public QNetworkAccessManager {
public:
    // Requests that set no policy of their own get redirect answers back as they are, so the code
    // under test has to deal with a 301 or 302 itself.
    explicit RewritingManager(int port) : m_port(port) { setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

protected:
    // QNetworkAccessManager passes its get, post and similar calls through this function, so one
    // override is enough to reroute them.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        // Starts from a copy so that headers and attributes set by the caller survive; the address
        // is the one thing replaced.
        QNetworkRequest rewritten(request);
        QUrl url = request.url();
        // Other hosts pass unchanged. A redirect target on the fake server would therefore really
        // be requested and counted if it were followed.
        if (url.host() == kHost) {
            url.setScheme(QStringLiteral("http"));
            url.setHost(QStringLiteral("127.0.0.1"));
            url.setPort(m_port);
            rewritten.setUrl(url);
        }
        return QNetworkAccessManager::createRequest(op, rewritten, data);
    }

private:
    int m_port;
};

// Notes the address and reports success, so that no installer is started on the machine running
// the tests.
class RecordingLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

json releaseManifest(json windows) { return {{"schemaVersion", 1}, {"platforms", {{"windows", std::move(windows)}}}}; }

// Size and digest are computed from the given bytes, so the release describes exactly that
// installer. A test provokes a mismatch by serving or writing other bytes than the ones passed
// here.
json windowsRelease(const QString& version, int build, const QByteArray& installer, const QString& path = "/resources/downloads/releases/zyv.exe")
{
    return {{"version", version.toStdString()}, {"buildNumber", build}, {"sizeBytes", installer.size()},
            {"sha256", crypto::sha256Hex(installer).toStdString()}, {"releaseNotes", "Faster."},
            {"url", ("https://" + kHost + path).toStdString()}};
}

// Turns an outcome into text so that one comparison covers it. The marker returned when nothing
// was thrown can't be mistaken for a real message, so a missing failure shows up as a plain
// difference.
QString failureText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<no failure>");
}

// Declaration order matters here: the manager needs the server's port, and options() reads the
// home folder, manager and launcher while the backend is being initialised. The backend must
// therefore stay last.
struct BackendFixture {
    test::TestHome home;
    FakeHttpServer server;
    RewritingManager manager{server.port()};
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    NativeAppUpdateBackend backend{options()};

    NativeAppUpdateBackend::Options options()
    {
        NativeAppUpdateBackend::Options o;
        o.publicWebHost = kHost;
        // The backend gets a plain pointer to a member of this fixture, so it must not be used
        // after the fixture is gone.
        o.manager = &manager;
        o.launcher = launcher;
        o.folder = home.file("tmp/zyv-app-updates");
        return o;
    }
    // Dereferences the result directly, so the generated manifest has to describe a release. Its
    // id is 2.4.1+57, which is also how the installer file is named.
    AppRelease release(const QByteArray& installer)
    {
        return *AppRelease::fromManifest(releaseManifest(windowsRelease("2.4.1", 57, installer)), kHost);
    }
};

// A backend whose manifest and download the test scripts.
class ScriptedBackend final : public AppUpdateBackend {
public:
    // Must match the host in the manifests built by windowsRelease, or validation would turn the
    // release down.
    QString publicWebHost() const override { return kHost; }
    // Copies: the task's return moves from what it is given.
    QCoro::Task<InstalledAppVersion> installedVersion() override { co_return InstalledAppVersion(installed); }
    QCoro::Task<json> fetchManifest() override
    {
        // Counted before the first wait, so attempts that end in an exception are included.
        ++fetches;
        // The short wait makes the coroutine really suspend, which lets a test start a second
        // check while the first is still running.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // Tested before the manifest, so this error wins whatever manifest a test has left in
        // place.
        if (unconfigured)
            throw ServerNotConfiguredError();
        if (!manifest)
            throw std::runtime_error("offline");
        co_return json(*manifest);
    }
    // The parameters are taken by value, so the coroutine keeps its own copies across its waits.
    QCoro::Task<QString> download(AppRelease release, std::function<void(double)> onProgress,
                                  std::function<bool()> isCancelled) override
    {
        ++downloads;
        // Reports 0.25, 0.5, 0.75 and 1.0. Cancellation is asked after each wait and before the
        // progress call, so a cancelled block reports nothing.
        for (int block = 1; block <= 4; ++block) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (isCancelled())
                throw std::runtime_error("Download cancelled.");
            onProgress(block / 4.0);
        }
        // Just a name: no file is written. Release 2.0.0+20, for example, gives
        // /updates/zyv-2.0.0+20.exe.
        co_return QStringLiteral("/updates/zyv-") + release.id() + QStringLiteral(".exe");
    }
    QCoro::Task<InstallHandoff> install(QString, AppRelease) override
    {
        ++installs;
        co_return handoff;
    }
    // Goes through the real platform channel. No handler is registered for it here, so the call
    // fails and the controller's error text can be checked.
    QCoro::Task<> allowInstallation() override
    {
        co_await PlatformChannels::invoke(QStringLiteral("zyv/app_update"), QStringLiteral("allowInstallation"), {});
    }

    // Offers in the tests must beat build 10 and not be older than 1.0.0 to count as an update.
    InstalledAppVersion installed{QStringLiteral("1.0.0"), 10};
    // While this is empty, fetching fails as if the machine were offline.
    std::optional<json> manifest;
    InstallHandoff handoff = InstallHandoff::opened;
    bool unconfigured = false;   // a build that names no server
    int fetches = 0;
    int downloads = 0;
    int installs = 0;
};

// The controller holds a pointer to the preferences, so it is declared after them and destroyed
// before them.
struct ControllerFixture {
    test::TestHome home;
    Preferences prefs{home.file("prefs.json")};
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    // Shared with the clock function given to the controller, so moving the time in a test takes
    // effect at once, also for a controller created later by make().
    std::shared_ptr<UtcTime> now = std::make_shared<UtcTime>(*UtcTime::parse("2024-06-01T12:00:00Z"));
    std::unique_ptr<AppUpdateController> controller = make();

    // May be called again to imitate a restart: the new controller has no state of its own but
    // meets the same preferences, backend and clock.
    std::unique_ptr<AppUpdateController> make()
    {
        return std::make_unique<AppUpdateController>(backend, AppUpdateController::Options{&prefs, [now = now] { return *now; }});
    }
    void offer(const QString& version, int build)
    {
        backend->manifest = releaseManifest(windowsRelease(version, build, "installer"));
    }
    void check(bool force = false) { runTask(controller->check(force)); }
};

} // namespace

class TestAppUpdate : public QObject {
    Q_OBJECT
private slots:
    void releaseValidation_data();
    void releaseValidation();
    void newerThan_data();
    void newerThan();
    void fetchesTheManifest();
    void manifestFailures_data();
    void manifestFailures();
    void downloadsAndVerifiesTheInstaller();
    void downloadFailuresLeaveNoPartialFile_data();
    void downloadFailuresLeaveNoPartialFile();
    void installChecksTheFileAgain();
    void allowInstallationHasNoHandler();

    void concurrentChecksRunOnce();
    void cachedManifestIsReusedForFourHours();
    void checkOutcomes();
    void changedReleaseDropsTheReadyInstaller();
    void automaticDownloadOnlyAfterAFreshFetch();
    void cancelledDownloadEndsAvailable();
    void snoozeHidesOnlyThatRelease();
    void readyInstallerSurvivesARestart();
    void installAndPermissionTexts();
    void disposeStopsTheDownloadAndTheNotifications();
};

// Starts from one valid release and changes a single field per row, so a refusal can be put down
// to that field.
void TestAppUpdate::releaseValidation_data()
{
    QTest::addColumn<QByteArray>("windows");
    QTest::addColumn<QString>("outcome");
    const QString invalid = QStringLiteral("Invalid app release metadata.");
    const QString digest(64, QLatin1Char('a'));
    const QByteArray base = QStringLiteral(R"({"version":"2.4.1","buildNumber":57,"sizeBytes":%1,"sha256":"%2","releaseNotes":"%3","url":"%4"})")
                                .arg("100", digest, "n", "https://" + kHost + "/resources/downloads/releases/zyv.exe")
                                .toUtf8();
    // The value is JSON text and not a plain string. Strings must bring their own quotes, and 57.0
    // stays a floating-point number, which is refused even though it is whole.
    auto with = [&](const QString& key, const QByteArray& value) {
        json w = jsonutil::parse(base);
        w[key.toStdString()] = jsonutil::parse(value);
        return jsonutil::compact(w);
    };
    const QString url = "https://" + kHost;
    QTest::newRow("valid") << base << "2.4.1+57";
    // This word is a marker for leaving the windows key out. The next row has the key with a null
    // value, and both mean that there is no release.
    QTest::newRow("no windows") << QByteArray("absent") << "none";
    QTest::newRow("windows null") << QByteArray("null") << "none";
    QTest::newRow("windows not object") << QByteArray("[]") << "Invalid app release.";
    // Hex digits in capitals are refused, so the digest has to be written in lower case.
    QTest::newRow("upper-case digest") << with("sha256", '"' + digest.toUpper().toUtf8() + '"') << invalid;
    QTest::newRow("fractional build") << with("buildNumber", "57.0") << invalid;
    QTest::newRow("fractional size") << with("sizeBytes", "100.0") << invalid;
    // The limit is 2 to the power of 31 bytes and is inclusive. It is one above the largest 32-bit
    // signed int, so the size can't be held in such an int.
    QTest::newRow("largest size") << with("sizeBytes", "2147483648") << "2.4.1+57";
    QTest::newRow("size too large") << with("sizeBytes", "2147483649") << invalid;
    // The notes may be exactly 8000 characters long; one more makes the release invalid.
    QTest::newRow("notes 8000") << with("releaseNotes", '"' + QByteArray(8000, 'n') + '"') << "2.4.1+57";
    QTest::newRow("notes 8001") << with("releaseNotes", '"' + QByteArray(8001, 'n') + '"') << invalid;
    QTest::newRow("two-part version") << with("version", "\"2.4\"") << invalid;
    // Each address breaks one rule on scheme, host, port, user info, fragment, folder or file
    // ending. The two dot-dot rows begin inside the releases folder but resolve to a place outside
    // it, in plain and in encoded form.
    for (const auto& [name, address] : std::initializer_list<std::pair<const char*, QString>>{
             {"port 8443", url + ":8443/resources/downloads/releases/zyv.exe"},
             {"user info", "https://me@" + kHost + "/resources/downloads/releases/zyv.exe"},
             {"fragment", url + "/resources/downloads/releases/zyv.exe#x"},
             {"other host", "https://elsewhere.test/resources/downloads/releases/zyv.exe"},
             {"plain http", "http://" + kHost + "/resources/downloads/releases/zyv.exe"},
             {"outside releases", url + "/resources/downloads/zyv.exe"},
             {"dot-dot out", url + "/resources/downloads/releases/../zyv.exe"},
             {"encoded dot-dot", url + "/resources/downloads/releases/%2e%2e/zyv.exe"},
             {"not exe", url + "/resources/downloads/releases/zyv.msi"},
             {"not a string", QString()}}) {
        // A null QString marks the row where the address is the number 5 and not a string.
        QTest::newRow(name) << (address.isNull() ? with("url", "5") : with("url", '"' + address.toUtf8() + '"')) << invalid;
    }
    // Port 443 is the https default, so naming it changes nothing, whereas 8443 above is refused.
    QTest::newRow("explicit 443") << with("url", '"' + (url + ":443/resources/downloads/releases/zyv.exe").toUtf8() + '"') << "2.4.1+57";
}

void TestAppUpdate::releaseValidation()
{
    QFETCH(QByteArray, windows);
    QFETCH(QString, outcome);
    json manifest = {{"schemaVersion", 1}, {"platforms", json::object()}};
    if (windows != "absent")
        manifest["platforms"]["windows"] = jsonutil::parse(windows);
    // Valid releases are thrown as an error carrying their id, so valid, absent and refused cases
    // all end as one text to compare.
    const QString got = failureText([&] {
        const auto release = AppRelease::fromManifest(manifest, kHost);
        throw UserFacingError(release ? release->id() : QStringLiteral("none"));
    });
    QCOMPARE(got, outcome);
    // The platforms object is empty here, which would be accepted under version 1, so the schema
    // version alone causes this refusal.
    QCOMPARE(failureText([] { AppRelease::fromManifest({{"schemaVersion", 2}, {"platforms", json::object()}}, kHost); }),
             QStringLiteral("Unsupported app release manifest."));
}

void TestAppUpdate::newerThan_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<int>("installedBuild");
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("releaseBuild");
    QTest::addColumn<bool>("newer");
    QTest::newRow("higher build") << "1.4.0" << 30 << "1.4.0" << 31 << true;
    QTest::newRow("older version") << "1.4.0" << 30 << "1.3.9" << 99 << false;
    QTest::newRow("same build") << "1.0.0" << 31 << "9.0.0" << 31 << false;
    QTest::newRow("newer minor") << "1.4.0" << 30 << "1.5.0" << 31 << true;
    // The installed version must have exactly three parts. With two or four, no release counts as
    // newer, although 1.5.0 with build 31 would otherwise win.
    QTest::newRow("two parts installed") << "1.4" << 30 << "1.5.0" << 31 << false;
    QTest::newRow("four parts installed") << "1.4.0.1" << 30 << "1.5.0" << 31 << false;
}

void TestAppUpdate::newerThan()
{
    QFETCH(QString, installed);
    QFETCH(int, installedBuild);
    QFETCH(QString, release);
    QFETCH(int, releaseBuild);
    QFETCH(bool, newer);
    const auto r = AppRelease::fromManifest(releaseManifest(windowsRelease(release, releaseBuild, "x")), kHost);
    QCOMPARE(r->newerThan({installed, installedBuild}), newer);
}

void TestAppUpdate::fetchesTheManifest()
{
    BackendFixture f;
    const QByteArray body = jsonutil::compact(releaseManifest(windowsRelease("2.4.1", 57, "x")));
    f.server.respond("GET", "/resources/downloads/app-release.json", 200, body);
    const json manifest = runTask(f.backend.fetchManifest());
    QVERIFY(manifest == jsonutil::parse(body));
    // The request adds a non-empty check value to its query, while the scripted answer is still
    // found by path alone.
    QVERIFY(!f.server.lastRequest().query.value("check").isEmpty());
    // Exactly the cap is still read.
    QByteArray padded = body;
    // The text around the padding takes 8 characters before it and 1 after it. A filler of cap
    // minus body minus 9 therefore brings the total to exactly the cap, and inserting before the
    // last character keeps the object closed.
    padded.insert(padded.size() - 1, ",\"pad\":\"" + QByteArray(int(NativeAppUpdateBackend::kMaxManifestBytes) - body.size() - 9, 'p') + "\"");
    QCOMPARE(padded.size(), qsizetype(NativeAppUpdateBackend::kMaxManifestBytes));
    f.server.respond("GET", "/resources/downloads/app-release.json", 200, padded);
    QVERIFY(runTask(f.backend.fetchManifest()).contains("pad"));
    // One extra byte takes the answer over the limit, and the failure must then name the size.
    f.server.respond("GET", "/resources/downloads/app-release.json", 200, padded.insert(10, ' '));
    QCOMPARE(failureText([&] { runTask(f.backend.fetchManifest()); }), QStringLiteral("Release metadata is too large."));
}

void TestAppUpdate::manifestFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::newRow("unavailable") << "503" << "Could not check for app updates.";
    QTest::newRow("redirect") << "301" << "Could not check for app updates.";
    QTest::newRow("not an object") << "array" << "Release metadata is not a JSON object.";
    QTest::newRow("no host configured") << "no-host" << "No server is configured for this build.";
}

void TestAppUpdate::manifestFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    BackendFixture f;
    const QString path = QStringLiteral("/resources/downloads/app-release.json");
    if (script == "503")
        f.server.respond("GET", path, 503, "{}");
    else if (script == "301")
        f.server.serveFile(path, "{}", [&] { FakeFileScript s; s.redirectStatus = 301; s.location = f.server.urlOf("/x"); return s; }());
    else if (script == "array")
        f.server.respond("GET", path, 200, "[1]");
    // Clearing the option makes the backend use the host configured at build time, so the expected
    // text applies to builds without one and the row is skipped for others.
    if (script == "no-host") {
        auto o = f.options();
        o.publicWebHost.clear();
        NativeAppUpdateBackend unconfigured(o);
        QCOMPARE(unconfigured.publicWebHost(), NativeAppUpdateBackend::configuredPublicWebHost());
        if (!unconfigured.publicWebHost().isEmpty())
            QSKIP("this build names a public web host");
        QCOMPARE(failureText([&] { runTask(unconfigured.fetchManifest()); }), text);
        return;
    }
    QCOMPARE(failureText([&] { runTask(f.backend.fetchManifest()); }), text);
    // The redirect pointed at the fake server itself, so following it would have raised this
    // count.
    QCOMPARE(f.server.requestsTo("/x"), 0);
}

void TestAppUpdate::downloadsAndVerifiesTheInstaller()
{
    BackendFixture f;
    const QByteArray installer = QByteArray(300000, 'i');
    // Sends 300000 bytes in pieces of 50000, so that progress can be reported more than once.
    f.server.serveFile("/resources/downloads/releases/zyv.exe", installer, [] { FakeFileScript s; s.pieceBytes = 50000; return s; }());
    test::writeAll(f.home.file("tmp/zyv-app-updates/zyv-2.4.0+50.exe"), "old installer");
    QVERIFY(QDir().mkpath(f.home.file("tmp/zyv-app-updates/keep")));
    std::vector<double> progress;
    // The callback writes into a local vector by reference, which is fine because runTask returns
    // only when the download has ended.
    const QString path = runTask(f.backend.download(f.release(installer), [&](double p) { progress.push_back(p); }, [] { return false; }));
    QCOMPARE(path, f.home.file("tmp/zyv-app-updates/zyv-2.4.1+57.exe"));
    QCOMPARE(test::readAll(path), installer);
    QVERIFY(!QFile::exists(f.home.file("tmp/zyv-app-updates/zyv-2.4.0+50.exe")));   // the folder is emptied first
    QVERIFY(QDir(f.home.file("tmp/zyv-app-updates/keep")).exists());               // subfolders stay
    // Pieces may arrive together, so the test asks for at least two reports and not for six.
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.back(), 1.0);
    // Progress may repeat a value but must not go backwards, and it has to finish at exactly 1.0.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
}

// Whatever stops the download, neither the partial file nor the finished one may be left in the
// update folder, and the text must name the cause.
void TestAppUpdate::downloadFailuresLeaveNoPartialFile_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::newRow("one byte too many") << "extra" << "Unexpected download size.";
    QTest::newRow("cancel after last block") << "cancel" << "Download cancelled.";
    QTest::newRow("wrong bytes") << "wrong" << "The downloaded update could not be verified. Try again.";
    QTest::newRow("redirect") << "302" << "Could not download the update.";
    QTest::newRow("linked folder") << "symlink" << "The update folder is a symbolic link.";
}

void TestAppUpdate::downloadFailuresLeaveNoPartialFile()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    BackendFixture f;
    const QByteArray installer = QByteArray(1000, 'i');
    const QString path = QStringLiteral("/resources/downloads/releases/zyv.exe");
    FakeFileScript s;
    if (script == "extra")
        s.extra = "!";
    if (script == "302") {
        s.redirectStatus = 302;
        s.location = f.server.urlOf("/elsewhere.exe");
    }
    // The wrong content has the same length of 1000 bytes, so the size check lets it through and
    // the digest has to catch it.
    f.server.serveFile(path, script == "wrong" ? QByteArray(1000, 'w') : installer, s);
    if (script == "symlink") {
        // The update folder itself becomes a link to another existing folder. Its parent must
        // exist first, or the link could not be created.
        QVERIFY(QDir().mkpath(f.home.file("elsewhere")));
        QVERIFY(QDir().mkpath(f.home.file("tmp")));
        QVERIFY(QFile::link(f.home.file("elsewhere"), f.home.file("tmp/zyv-app-updates")));
    }
    // The counter is shared because std::function copies the lambda, and a plain copy would count
    // separately. The first poll never cancels; later ones do once the partial file holds all 1000
    // bytes.
    auto polls = std::make_shared<int>(0);
    // Cancelled only at the poll after the last block has arrived.
    auto cancelled = [&, polls] { return script == "cancel" && ++*polls > 1 && QFile(f.home.file("tmp/zyv-app-updates/zyv-2.4.1+57.exe.partial")).size() == 1000; };
    QCOMPARE(failureText([&] { runTask(f.backend.download(f.release(installer), [](double) {}, cancelled)); }), text);
    QVERIFY(!QFile::exists(f.home.file("tmp/zyv-app-updates/zyv-2.4.1+57.exe.partial")));
    QVERIFY(!QFile::exists(f.home.file("tmp/zyv-app-updates/zyv-2.4.1+57.exe")));
    // The 302 answer names this address on the fake server, so zero requests show that the
    // redirect was not followed.
    QCOMPARE(f.server.requestsTo("/elsewhere.exe"), 0);
}

// The file is verified again at install time, because it may have changed on disk since the
// download.
void TestAppUpdate::installChecksTheFileAgain()
{
    BackendFixture f;
    const QByteArray installer = "installer bytes";
    const AppRelease release = f.release(installer);
    const QString path = f.home.file("zyv.exe");
    test::writeAll(path, installer);
    QCOMPARE(runTask(f.backend.install(path, release)), InstallHandoff::opened);
    QCOMPARE(f.launcher->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // One letter differs and the length is the same, so comparing sizes would not notice the
    // change.
    test::writeAll(path, "installer bytez");
    QCOMPARE(failureText([&] { runTask(f.backend.install(path, release)); }),
             QStringLiteral("Update file is missing or changed. Download it again."));
    // Still the one launch from before: the changed file was refused before it reached the
    // launcher.
    QCOMPARE(f.launcher->opened.size(), 1);
    // Without a launcher of its own the desktop backend cannot run a Windows installer.
    test::writeAll(path, installer);
    auto o = f.options();
    o.launcher.reset();
    // The temporary backend lives until the end of this expression, and runTask finishes the
    // coroutine within it.
    QCOMPARE(failureText([&] { runTask(NativeAppUpdateBackend(o).install(path, release)); }),
             QStringLiteral("Could not open the installer."));
    // And says so beforehand, so that nothing is downloaded for it.
    QVERIFY(!NativeAppUpdateBackend(o).installsOnThisPlatform());
    QVERIFY(f.backend.installsOnThisPlatform());
}

void TestAppUpdate::allowInstallationHasNoHandler()
{
    BackendFixture f;
    QVERIFY_THROWS_EXCEPTION(MissingPluginError, runTask(f.backend.allowInstallation()));
    QCOMPARE(runTask(f.backend.installedVersion()).version, InstalledAppVersion::packageVersion());
    auto o = f.options();
    // Trailing letters are not dropped to give 12; a build number that is not entirely numeric
    // makes the call fail.
    o.buildNumberText = QStringLiteral("12a");
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(NativeAppUpdateBackend(o).installedVersion()));
}

void TestAppUpdate::concurrentChecksRunOnce()
{
    ControllerFixture f;
    f.offer("1.1.0", 11);
    // The controller is passed as a parameter because a coroutine copies its parameters, whereas
    // captures would be read through the lambda object.
    auto both = [](AppUpdateController* c) -> QCoro::Task<> {
        // QCoro tasks start running when they are called, so the first check has already reached
        // its wait in fetchManifest when the second one begins.
        auto first = c->check();
        auto second = c->check();   // returns at once: a check runs
        co_await std::move(second);
        co_await std::move(first);
    };
    runTask(both(f.controller.get()));
    QCOMPARE(f.backend->fetches, 1);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
    QCOMPARE(f.controller->release()->id(), QStringLiteral("1.1.0+11"));
}

void TestAppUpdate::cachedManifestIsReusedForFourHours()
{
    ControllerFixture f;
    f.offer("1.1.0", 11);
    f.check();
    QCOMPARE(f.backend->fetches, 1);
    *f.now = f.now->addSeconds(4 * 3600 - 60);
    // The clock stands at 3 hours and 59 minutes after the fetch, so the stored manifest still
    // answers.
    f.check();
    QCOMPARE(f.backend->fetches, 1);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);   // from the cache
    *f.now = f.now->addSeconds(60);
    // Exactly 4 hours have now passed, and that is enough for a new fetch.
    f.check();
    QCOMPARE(f.backend->fetches, 2);
    // An attempt dated after the present, as after the clock was set back, must not block checks
    // until that time comes.
    f.prefs.setString(AppUpdateController::kLastAttemptKey, f.now->addSeconds(3600).toIso());   // in the future
    f.check();
    QCOMPARE(f.backend->fetches, 3);
    f.check(true);
    QCOMPARE(f.backend->fetches, 4);
}

void TestAppUpdate::checkOutcomes()
{
    ControllerFixture f;
    // Within the 4 hours with nothing cached: no release, and no manifest to say "up to date".
    f.prefs.setString(AppUpdateController::kLastAttemptKey, f.now->addSeconds(-60).toIso());
    f.check();
    // The stored attempt is one minute old, so no fetch is due, and with nothing cached the
    // controller stays idle without a manifest.
    QCOMPARE(f.backend->fetches, 0);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::idle);
    QVERIFY(!f.controller->hasManifest());

    // A valid manifest without a Windows entry: the phase is idle as before, but hasManifest() now
    // tells up to date from not known.
    f.backend->manifest = json{{"schemaVersion", 1}, {"platforms", json::object()}};
    f.check(true);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::idle);
    QVERIFY(f.controller->hasManifest());
    QVERIFY(!f.controller->error());

    f.offer("1.1.0", 11);
    f.check(true);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
    // A failed fetch keeps what was offered and the cached manifest; the attempt time is written.
    f.backend->manifest.reset();
    // Kept for comparison, because the failed and the invalid fetches below must leave the stored
    // text as it is.
    const auto cached = f.prefs.getString(AppUpdateController::kManifestKey);
    *f.now = f.now->addSeconds(10);
    f.check(true);
    QCOMPARE(f.controller->error(), std::optional<QString>(QStringLiteral("Could not check for app updates. Check your connection and try again.")));
    QCOMPARE(f.controller->release()->id(), QStringLiteral("1.1.0+11"));
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
    QCOMPARE(f.prefs.getString(AppUpdateController::kManifestKey), cached);
    // The failed attempt is recorded with its own time, so failures count towards the 4-hour wait
    // of unforced checks too.
    QCOMPARE(f.prefs.getString(AppUpdateController::kLastAttemptKey), std::optional<QString>(f.now->toIso()));
    // An invalid manifest is never stored.
    f.backend->manifest = json{{"schemaVersion", 2}};
    f.check(true);
    QCOMPARE(f.prefs.getString(AppUpdateController::kManifestKey), cached);
    // With no server configured there is no connection to blame.
    f.backend->unconfigured = true;
    *f.now = f.now->addSeconds(10);
    f.check(true);
    QCOMPARE(f.controller->error(), std::optional<QString>(QStringLiteral("No server is configured for this build.")));
}

void TestAppUpdate::changedReleaseDropsTheReadyInstaller()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    runTask(f.controller->download());
    QCOMPARE(f.controller->phase(), AppUpdatePhase::ready);
    QCOMPARE(f.controller->readyPath(), std::optional<QString>("/updates/zyv-2.0.0+20.exe"));
    // The ready file belongs to 2.0.0+20. Another release id makes it useless, so the path is
    // dropped and the phase goes back to available.
    f.offer("2.0.1", 21);
    f.check(true);
    QCOMPARE(f.controller->readyPath(), std::nullopt);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
}

void TestAppUpdate::automaticDownloadOnlyAfterAFreshFetch()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    runTask(f.controller->setAutomaticallyDownload(true));   // switching on downloads what is offered
    QCOMPARE(f.backend->downloads, 1);
    QCOMPARE(f.prefs.getBool(AppUpdateController::kAutoDownloadKey), std::optional<bool>(true));

    ControllerFixture g;
    g.prefs.setBool(AppUpdateController::kAutoDownloadKey, true);
    g.offer("2.0.0", 20);
    // Storing the manifest together with an attempt one minute ago makes the next unforced check
    // use the cache and not the backend.
    g.prefs.setString(AppUpdateController::kManifestKey, QString::fromUtf8(jsonutil::compact(*g.backend->manifest)));
    g.prefs.setString(AppUpdateController::kLastAttemptKey, g.now->addSeconds(-60).toIso());
    g.check();
    QCOMPARE(g.controller->phase(), AppUpdatePhase::available);
    QCOMPARE(g.backend->downloads, 0);   // the cached manifest does not start a download
    // A forced check fetches anew, and with the setting switched on that starts the download as
    // part of the same check.
    g.check(true);
    QCOMPARE(g.backend->downloads, 1);
    QCOMPARE(g.controller->phase(), AppUpdatePhase::ready);
}

void TestAppUpdate::cancelledDownloadEndsAvailable()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    int notifications = 0;
    QObject::connect(f.controller.get(), &ChangeNotifier::changed, [&] { ++notifications; });
    auto downloadThenCancel = [](AppUpdateController* c, AppUpdatePhase* during) -> QCoro::Task<> {
        // The download runs up to its first wait before this returns, so the phase read next is
        // already downloading.
        auto running = c->download();
        *during = c->phase();
        // Comes before the first block is due, so the backend's first poll sees it and throws.
        c->cancelDownload();
        co_await std::move(running);
    };
    AppUpdatePhase during = AppUpdatePhase::idle;
    runTask(downloadThenCancel(f.controller.get(), &during));
    QCOMPARE(during, AppUpdatePhase::downloading);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::available);
    // The backend reported an exception, but one caused by cancelling is not shown as an error;
    // the cancelling message stays instead.
    QCOMPARE(f.controller->error(), std::nullopt);
    QCOMPARE(f.controller->message(), std::optional<QString>(QStringLiteral("Cancelling download...")));
    // No path was stored, so a restart would not take the cancelled download for a finished one.
    QVERIFY(!f.prefs.contains(AppUpdateController::kReadyPathKey));
    QVERIFY(notifications >= 3);
}

// Steps the clock around the 24-hour limit. The banner is still hidden one second before it and is
// back at exactly 24 hours.
void TestAppUpdate::snoozeHidesOnlyThatRelease()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    QVERIFY(f.controller->showBanner());
    runTask(f.controller->remindLater());
    QVERIFY(!f.controller->showBanner());
    *f.now = f.now->addSeconds(24 * 3600 - 1);
    QVERIFY(!f.controller->showBanner());
    *f.now = f.now->addSeconds(1);
    QVERIFY(f.controller->showBanner());
    *f.now = f.now->addSeconds(-3600);
    // The clock was moved back to 23 hours after the snooze, when 2.0.0+20 would be hidden again,
    // so the banner seen below is due to the new release.
    f.offer("2.0.1", 21);
    f.check(true);
    QVERIFY(f.controller->showBanner());   // a newer release has another id
    QCOMPARE(f.prefs.getString(AppUpdateController::kSnoozedReleaseKey), std::optional<QString>("2.0.0+20"));
}

void TestAppUpdate::readyInstallerSurvivesARestart()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    runTask(f.controller->download());
    // The new controller is built before the old one is destroyed; what it knows about the
    // finished download comes from the preferences.
    f.controller = f.make();   // a restart
    f.check(true);
    QCOMPARE(f.controller->phase(), AppUpdatePhase::ready);
    QCOMPARE(f.controller->readyPath(), std::optional<QString>("/updates/zyv-2.0.0+20.exe"));
    // The count is still the one from before the restart, so the installer was not fetched a
    // second time.
    QCOMPARE(f.backend->downloads, 1);
    const int fetches = f.backend->fetches;
    *f.now = f.now->addSeconds(5 * 3600);
    // Five hours would normally be enough for a fetch, but a ready installer suppresses unforced
    // checks.
    f.check();
    QCOMPARE(f.backend->fetches, fetches);   // once ready, only forced checks run
}

void TestAppUpdate::installAndPermissionTexts()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    // Called before a download, install does nothing and does not reach the backend.
    runTask(f.controller->install());
    QCOMPARE(f.backend->installs, 0);   // nothing ready yet
    runTask(f.controller->download());
    runTask(f.controller->install());
    // Opening the installer does not show that it was completed, so the phase stays ready and the
    // user can try again.
    QCOMPARE(f.controller->phase(), AppUpdatePhase::ready);
    QCOMPARE(f.controller->message(),
             std::optional<QString>("Installer opened. Follow its instructions to complete the update. You can retry if you cancelled."));
    // The backend now asks for a permission first. This is not an error: the controller sets a
    // flag and explains what to do.
    f.backend->handoff = InstallHandoff::permissionRequired;
    runTask(f.controller->install());
    QVERIFY(f.controller->permissionRequired());
    QCOMPARE(f.controller->message(),
             std::optional<QString>("Allow Morrowlark to install updates, then return here and tap Install update."));
    runTask(f.controller->allowInstallation());
    QCOMPARE(f.controller->error(), std::optional<QString>("Could not open installation permissions. Please try again."));
    // The failed permission request changes the error text but does not discard the downloaded
    // installer.
    QCOMPARE(f.controller->phase(), AppUpdatePhase::ready);
}

void TestAppUpdate::disposeStopsTheDownloadAndTheNotifications()
{
    ControllerFixture f;
    f.offer("2.0.0", 20);
    f.check();
    int notifications = 0;
    QObject::connect(f.controller.get(), &ChangeNotifier::changed, [&] { ++notifications; });
    auto downloadThenDispose = [](AppUpdateController* c, int* before, int* seen) -> QCoro::Task<> {
        // By this point the download has started and sent its first notifications. The count is
        // copied before dispose so that later ones would show up as a difference.
        auto running = c->download();
        *before = *seen;
        c->dispose();
        // The task must still be awaited after dispose, so that the download ends while the
        // controller and the local counters exist.
        co_await std::move(running);
    };
    // A count can't be negative, so the comparison would fail if the coroutine had not stored a
    // value.
    int before = -1;
    runTask(downloadThenDispose(f.controller.get(), &before, &notifications));
    QCOMPARE(notifications, before);
    QVERIFY(f.controller->disposed());
    QCOMPARE(f.controller->readyPath(), std::nullopt);
    // Neither the controller nor the preferences name an installer, so nothing from the stopped
    // download carries over to a later start.
    QVERIFY(!f.prefs.contains(AppUpdateController::kReadyPathKey));
}

ZYV_TEST_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
