/*
 * Builds the services in dependency order: the server's answers first, then the controller,
 * diagnostics, update check and downloads, then the optional parts, and last the frame harness,
 * whose container gets plain pointers to them. A test then serves files with file() and offer(),
 * records installed ones with install() and shows a page with open(). The clock and the network
 * state are members a test can change between steps. Teardown takes the pages down before the
 * services they use.
 */
#pragma once

// Header only: the services behind the update pages over real parts (a fake server answering the
// diagnostics probes and the manifest, a user database and preferences in a temporary home), in
// a frame harness, registered at the application's entry numbers.
#include "core/api/duv_diagnostics.h"
#include "core/app_update/app_update_controller.h"
#include "core/maps/maps_database.h"
#include "core/sync/pending_resource_store.h"
#include "core/sync/resource_resolver.h"
#include "core/sync/resource_update_coordinator.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/crypto/crypto.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/resource_fixtures.h"
#include "support/scripted_app_update_backend.h"
#include "support/served_resources.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/app_navigation_controller.h"

namespace zyv::test {

inline const QString kUpdateManifestPath = QStringLiteral("/api/v1/resources/manifest");

// Must stay where it was built, since the clock callbacks capture this. The declared destructor
// and the unique_ptr members leave it neither copyable nor movable.
struct UpdateServicesFixture {
    struct Options {
        bool coordinator = true;
        bool navigation = false;
        QString baseUrl;   // the fake server's when empty
        bool unconfigured = false;   // a build that names no server
        bool mapsDatabase = false;   // a maps database at its entry, which downloads of map data close

        static Options with(bool coordinator, bool navigation = false, QString baseUrl = {})
        {
            Options o;
            o.coordinator = coordinator;
            o.navigation = navigation;
            o.baseUrl = std::move(baseUrl);
            return o;
        }
    };

    // Member order matters from here on: the preferences and database files lie in home, config
    // needs the server's address, and versions is built on *db. Destruction runs in reverse, so
    // the home goes last.
    TestHome home;
    Preferences prefs{home.file("prefs.json")};
    FakeHttpServer server;
    ZYVApiConfig config;
    std::shared_ptr<ScriptedAppUpdateBackend> backend = std::make_shared<ScriptedAppUpdateBackend>();
    // The clock callbacks read this on each call, so a test moves time by assigning it. The
    // server-time answer is a fixed text of the same starting instant and does not follow.
    UtcTime now = *UtcTime::parse("2026-12-15T12:00:00Z");
    std::shared_ptr<AppUpdateController> controller;
    std::shared_ptr<AppNavigationController> navigation;
    std::shared_ptr<RemoteDuvDiagnosticsService> diagnostics;
    std::shared_ptr<PreferencesSyncStatusStore> syncStatus;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    std::shared_ptr<SqliteResourceVersionRepository> versions = std::make_shared<SqliteResourceVersionRepository>(*db);
    std::shared_ptr<UpdateCheckService> updateCheck;
    std::shared_ptr<ResourceDownloadService> downloads;
    // Null when its option is off, as are navigation and maps.
    std::shared_ptr<ResourceUpdateCoordinator> coordinator;
    // The coordinator's network test shares this flag. Write through the pointer (*network =
    // false) to go offline; pointing the member at another bool would change nothing there.
    std::shared_ptr<bool> network = std::make_shared<bool>(true);
    std::unique_ptr<AppNavigationObserver> observer;
    std::shared_ptr<MapsDatabase> maps;
    std::unique_ptr<FrameHarness> harness;

    // unconfigured wins over baseUrl: with both set, the config is still the one without a server.
    explicit UpdateServicesFixture(Options options, QSize size = QSize(900, 1200))
        : config(options.unconfigured ? ZYVApiConfig(ZYVApiEnvironment::production, {})
                                      : ZYVApiConfig::forBaseUrl(options.baseUrl.isEmpty() ? server.baseUrl() : options.baseUrl))
    {
        server.respond("GET", "/api/v1/health", 200, R"({"status":"ok"})");
        server.respond("GET", "/api/v1/server-time", 200, R"({"utc":"2026-12-15T12:00:00Z"})");
        // Starts with an empty manifest, so that an update check has an answer before the test
        // offers anything.
        offer({});
        controller = std::make_shared<AppUpdateController>(
            backend, AppUpdateController::Options{&prefs, [this] { return now; }});
        diagnostics = std::make_shared<RemoteDuvDiagnosticsService>(config, std::chrono::seconds(5));
        syncStatus = std::make_shared<PreferencesSyncStatusStore>(&prefs);
        updateCheck = std::make_shared<UpdateCheckService>(std::make_shared<RemoteDuvManifestService>(config));
        ResourceDownloadService::Options d;
        d.supportDir = home.file("support");
        d.attempts = 1;
        d.timeout = std::chrono::seconds(10);
        // Completes at once, so a wait the service asks for through this hook costs the test no
        // real time.
        d.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        downloads = std::make_shared<ResourceDownloadService>(d);
        if (options.coordinator) {
            ResourceUpdateCoordinator::Options o;
            o.clock = [this] { return now; };
            o.networkTest = [network = network] { return *network; };
            o.bundledMetadata = [] { return std::map<QString, json>(); };
            o.preferences = &prefs;
            coordinator = std::make_shared<ResourceUpdateCoordinator>(
                *controller, *updateCheck, *downloads, [] { return UserAccessProfile::signedOut(); }, *versions, o);
        }
        if (options.navigation)
            navigation = std::make_shared<AppNavigationController>();
        if (options.mapsDatabase) {
            MapsDatabase::Options m;
            // Both callbacks look the record up when called, so an install() made after
            // construction is seen. A record without a local file gives an empty path.
            m.downloadedRecord = [v = versions] { return v->resourceVersion(QString::fromLatin1(MapsDatabase::kResourceId)); };
            m.resolveLocalPath = [v = versions](QString id) {
                return existingResourceFilePath(ResourceResolver::localFileOf(v->resourceVersion(id)).value_or(QString()));
            };
            maps = std::make_shared<MapsDatabase>(std::move(m));
        }
        // The container gets raw pointers while the fixture's members keep ownership, so they must
        // outlive the harness. Pages find the coordinator, navigation and maps entries only when
        // their options built them.
        harness = std::make_unique<FrameHarness>(
            [this](ServiceContainer& s) {
                s.addValue<AppUpdateController>(entries::kAppUpdateController, controller.get());
                if (navigation)
                    s.addValue<AppNavigationController>(entries::kAppNavigationController, navigation.get());
                s.addValue<DuvDiagnosticsService>(entries::kDuvDiagnosticsService, diagnostics.get());
                addDisplaySettings(s);
                s.addValue<SyncStatusStore>(entries::kSyncStatusStore, syncStatus.get());
                s.addValue<ResourceVersionRepository>(entries::kResourceVersionRepository, versions.get());
                s.addValue<UpdateCheckService>(entries::kUpdateCheckService, updateCheck.get());
                s.addValue<ResourceDownloadService>(entries::kResourceDownloadService, downloads.get());
                if (coordinator)
                    s.addValue<ResourceUpdateCoordinator>(entries::kResourceUpdateCoordinator, coordinator.get());
                if (maps)
                    s.addValue<MapsDatabase>(entries::kMapsDatabase, maps.get());
            },
            size);
        if (navigation) {
            observer = std::make_unique<AppNavigationObserver>(*navigation);
            harness->navigator().addObserver(observer.get());
        }
    }
    ~UpdateServicesFixture()
    {
        // The observer is detached while the navigator still exists. The harness then goes
        // explicitly, because otherwise its pages would still be alive when the coordinator below
        // is disposed.
        if (observer)
            harness->navigator().removeObserver(observer.get());
        harness.reset();
        if (coordinator)
            coordinator->dispose();
    }

    ResourceManifestEntry file(const QString& id, const QString& version, ResourceType type,
                               json metadata = json::object(), std::optional<QByteArray> content = std::nullopt)
    {
        // Stamped with the current value of now. The returned entry is what offer() and install()
        // take.
        return servedResource(server, id, version, type, now, std::move(metadata), std::move(content));
    }
    void offer(const std::vector<ResourceManifestEntry>& entries) { serveManifest(server, entries); }
    // An installed record of `entry` (or of an older version) whose file exists.
    void install(const ResourceManifestEntry& entry, bool current = true)
    {
        const QString path = home.file(QStringLiteral("installed-") + entry.id);
        writeAll(path, "installed");
        // With current false, an entry at version 1.2 is recorded as 0.9 with checksum "old", so
        // both fields differ from the manifest's. The checksum is never computed from the file,
        // which just holds "installed".
        versions->saveResourceVersion({entry.id, current ? entry.version : QStringLiteral("0.9"),
                                       current ? entry.checksumSha256 : QStringLiteral("old"), path, now, std::nullopt},
                                      wireName(entry.type));
    }
    // The route's page on top of the harness's navigator.
    template <typename Page>
    Page* open()
    {
        auto* page = new Page(harness->services);
        spawn(harness->navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/page"), {}},
                                                                RouteKind::page, page)),
              "test page");
        // Delivers the events the push has queued before the test looks at the page. It is a
        // single pass, so server answers may still be on their way and need a wait.
        QCoreApplication::processEvents();
        return page;
    }
    // For id "a" this counts requests to /files/a, so a test can tell whether a download reached
    // the server or was skipped.
    int fileFetches(const QString& id) const { return server.requestsTo(QStringLiteral("/files/") + id); }
};

} // namespace zyv::test
