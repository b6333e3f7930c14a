/*
 * Drives the resource-backed course catalogue end to end against a fake HTTP server and a user
 * database kept under a test home. A case builds its own CatalogFixture, writes an asset pack or
 * serves a manifest, calls courses() and compares the ids it gets back with the file requests the
 * server counted and the version records in the database. Courses come from the installed pack,
 * else from the asset pack, else from the built-in list, and the cases walk down these steps. A
 * call may also install one pack from the manifest, so the manifest must be served before
 * courses() runs.
 */
#include "core/learn/course_catalog_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "support/fake_http_server.h"
#include "support/resource_fixtures.h"
#include "support/served_resources.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QLoggingCategory>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_course_catalog {

namespace {

// Dereferenced while the program's statics are built, so the text must stay one that parses.
const UtcTime kUpdated = *UtcTime::parse(QStringLiteral("2026-12-15T12:00:00Z"));

// Builds a schema version 1 pack with one lesson per course, in the order of the ids. The title
// comes from the id, so "asset-a" gives "Title asset-a".
QByteArray packText(const QStringList& courseIds)
{
    json courses = json::array();
    for (const auto& id : courseIds) {
        // The array call's own braces list its elements and the pair inside them makes the lesson
        // object, so "lessons" is an array of one object. One pair less would change the shape the
        // reader gets.
        courses.push_back({{"id", id.toStdString()},
                           {"title", ("Title " + id).toStdString()},
                           {"playlistUrl", "https://video.example/list"},
                           {"lessons", json::array({{{"id", "l1"}, {"title", "One"}, {"order", 1}}})}});
    }
    return jsonutil::compact(json{{"schemaVersion", 1}, {"courses", courses}});
}

// Keeps the order, so comparing its result checks the order of the courses as well as their
// presence.
QStringList idsOf(const std::vector<CourseMetadata>& courses)
{
    QStringList ids;
    for (const auto& course : courses)
        ids << course.id;
    return ids;
}

// The debug lines of zyv.learn written while it lives.
struct LearnLogCapture {
    // Static because a message handler is a plain function pointer and can't carry an object. This
    // allows one capture at a time.
    static inline QStringList* lines = nullptr;
    QStringList captured;
    QtMessageHandler previous;

    // The target list and the category rule are set before the handler goes in, so the first line
    // that reaches it already has somewhere to go.
    LearnLogCapture()
    {
        lines = &captured;
        QLoggingCategory::setFilterRules(QStringLiteral("zyv.learn.debug=true"));
        // Lines of other categories are dropped while the capture lives, not passed to the
        // previous handler. The category is wrapped in a QByteArray so that its text is compared
        // and not its address.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (lines && context.category && QByteArray(context.category) == "zyv.learn")
                lines->append(text);
        });
    }
    // The previous handler goes back first and the pointer is cleared next, both before the
    // captured list is destroyed, so no later line is appended to a dead list.
    ~LearnLogCapture()
    {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
    // Matches a part of a line, so a caller can give a fixed beginning such as "Installed course
    // resource is unreadable: " and leave out the details that follow.
    bool has(const QString& part) const
    {
        return std::any_of(captured.begin(), captured.end(), [&](const QString& l) { return l.contains(part); });
    }
};

// The order of the members matters: the database path needs the home, the version records need the
// open database, the resolver needs the records and the update check needs the server's address.
// The repository comes last because it is built from all of these, and so it is destroyed first.
struct CatalogFixture {
    TestHome home;
    FakeHttpServer server;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};
    ResourceResolver resolver{versions};
    UpdateCheckService updates;
    ResourceDownloadService downloads;
    // Only a path at this point. Tests write the file after the fixture is built, which works
    // because the asset is read when courses are asked for. A test that writes nothing has no
    // asset.
    QString assetPath = home.file("asset-pack.json");
    ResourceBackedCourseCatalogRepository repository;

    // An empty baseUrl points the update check at the fixture's own server. Another address leaves
    // that server running but not asked for the manifest.
    explicit CatalogFixture(QString baseUrl = {})
        : updates(std::make_shared<RemoteDuvManifestService>(
              ZYVApiConfig::forBaseUrl(baseUrl.isEmpty() ? server.baseUrl() : baseUrl), std::chrono::seconds(10))),
          downloads(downloadOptions(home)),
          repository(resolver, SeedCourseCatalogRepository(assetPath), updates, downloads, versions)
    {
        // By default the manifest is valid and lists nothing, so a test that sets no entries sees
        // a successful check with nothing to install.
        serveManifest(server, {});
    }

    // Static because it runs in the initializer list, when the home exists but the later members
    // don't.
    static ResourceDownloadService::Options downloadOptions(const TestHome& home)
    {
        ResourceDownloadService::Options o;
        o.supportDir = home.file("support");
        // One attempt means that a failed download costs one request, which lets the tests compare
        // exact request counts.
        o.attempts = 1;
        o.timeout = std::chrono::seconds(10);
        // Replaces the wait with a coroutine that returns at once, so no test spends real time in
        // a pause.
        o.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        return o;
    }

    // Makes the file available on the server and returns its manifest entry. The caller must still
    // list that entry with serveManifest, or the repository never hears of it.
    ResourceManifestEntry pack(const QString& id, const QByteArray& content, ResourceType type = ResourceType::courseMetadata,
                               const QString& version = QStringLiteral("1.0.0"))
    {
        return servedResource(server, id, version, type, kUpdated, json::object(), content);
    }

    // Runs the read to its end, so downloads and version records can be checked right after it.
    std::vector<CourseMetadata> courses() { return runTask(repository.courses()); }
    int downloadsOf(const QString& id) const { return server.requestsTo(QStringLiteral("/files/") + id); }
};

} // namespace

class TestCourseCatalog : public QObject {
    Q_OBJECT
private slots:
    // The manifest is empty and no version is recorded, so the asset serves and the log names the
    // resource that was looked for.
    void assetWhenNothingInstalled()
    {
        CatalogFixture f;
        writeAll(f.assetPath, packText({"asset-a", "asset-b"}));
        LearnLogCapture log;
        QCOMPARE(idsOf(f.courses()), (QStringList{"asset-a", "asset-b"}));
        QVERIFY2(log.has(QStringLiteral("Missing installed course resource: zyv-course-pack.json")),
                 qPrintable(log.captured.join(u'\n')));
    }

    // Four ways for the asset to give no courses. They must all end in the same built-in list, so
    // the rows carry no expected value.
    void builtInCoursesWhenNoPackReads_data()
    {
        QTest::addColumn<QByteArray>("asset");   // empty: no file
        QTest::newRow("no asset") << QByteArray();
        QTest::newRow("asset of no courses") << QByteArray("{\"courses\": []}");
        // The course has an id but no title or playlistUrl, which the strict reader refuses.
        QTest::newRow("asset unreadable") << QByteArray("{\"courses\": [{\"id\": \"x\"}]}");
        QTest::newRow("asset not JSON") << QByteArray("{");
    }
    void builtInCoursesWhenNoPackReads()
    {
        QFETCH(QByteArray, asset);
        CatalogFixture f;
        if (!asset.isEmpty())
            writeAll(f.assetPath, asset);
        const auto courses = f.courses();
        QCOMPARE(idsOf(courses), (QStringList{"hebrew-getting-started", "bible-read-along", "torah-portion-studies",
                                              "haftarah-portion-studies", "psalms-studies"}));
        // A built-in course has one placeholder lesson with the same id in each course and no
        // video.
        for (const auto& course : courses) {
            QCOMPARE(course.lessons.size(), size_t(1));
            QCOMPARE(course.lessons[0].id, QStringLiteral("playlist-overview"));
            QVERIFY(!course.lessons[0].media.hasVideo());
        }
        QCOMPARE(courses[4].title, QStringLiteral("Psalms Studies"));
        QCOMPARE(courses[4].lessons[0].title, QStringLiteral("Open the Psalms Studies playlist"));
    }

    // An empty diagnostic means that the row checks no log line.
    void installedPackIsRead_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("a pack") << packText({"installed"}) << QStringList{"installed"} << "";
        // Valid JSON, but a pack must be an object, so it fails in the reader and not in the
        // parser.
        QTest::newRow("an array") << QByteArray("[]") << QStringList{"asset"} << "Installed course resource is unreadable: ";
        // This one reads without error. A pack with no courses still counts as nothing to show, so
        // the asset serves.
        QTest::newRow("no courses") << QByteArray("{\"courses\": []}") << QStringList{"asset"} << "";
        QTest::newRow("bad type") << QByteArray("{\"courses\": [{\"id\": 1}]}") << QStringList{"asset"}
                                  << "Installed course resource is unreadable: ";
        // A hostile pack, past what any real one carries: refused before the reader, the asset serves.
        QStringList many;
        for (int i = 0; i < 6000; ++i)
            many << QStringLiteral("c%1").arg(i);
        QTest::newRow("endless courses") << packText(many) << QStringList{"asset"}
                                         << "The course pack holds more entries than any pack does.";
        // Starts from a small pack that reads and changes one title to 300,000 characters, so only
        // the length can be the reason for the refusal.
        json huge = json::parse(packText({"installed"}).toStdString());
        huge["courses"][0]["title"] = std::string(300'000, 'x');
        QTest::newRow("a huge title") << jsonutil::compact(huge) << QStringList{"asset"}
                                      << "The course pack holds a text longer than any pack holds.";
    }
    // Each row's file is downloaded and recorded, even when its content can't be used afterwards.
    // The second read must not fetch it again, so a bad pack costs one download and not one per
    // read.
    void installedPackIsRead()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QStringList, expected);
        QFETCH(QString, diagnostic);
        CatalogFixture f;
        writeAll(f.assetPath, packText({"asset"}));
        serveManifest(f.server, {f.pack(kCoursePackResourceId, installed)});
        LearnLogCapture log;
        QCOMPARE(idsOf(f.courses()), expected);
        QCOMPARE(f.downloadsOf(kCoursePackResourceId), 1);
        const auto record = f.versions.resourceVersion(kCoursePackResourceId);
        QVERIFY(record);
        if (!diagnostic.isEmpty())
            QVERIFY2(log.has(diagnostic), qPrintable(log.captured.join(u'\n')));
        // Current now: read again without downloading.
        QCOMPARE(idsOf(f.courses()), expected);
        QCOMPARE(f.downloadsOf(kCoursePackResourceId), 1);
    }

    // The manifest lists the three packs in the reverse of the expected order, so following the
    // manifest would fail here. The main pack goes first, then the others by id, one for each
    // call.
    void oneInstallPerCallInCandidateOrder()
    {
        CatalogFixture f;
        serveManifest(f.server, {f.pack(QStringLiteral("extra-course-pack.json"), packText({"extra"})),
                                 f.pack(QStringLiteral("Courses.JSON"), packText({"upper"})),
                                 f.pack(kCoursePackResourceId, packText({"main"}))});
        QCOMPARE(idsOf(f.courses()), QStringList{"main"});
        QCOMPARE(f.downloadsOf(kCoursePackResourceId), 1);
        QCOMPARE(f.downloadsOf(QStringLiteral("Courses.JSON")), 0);
        QCOMPARE(f.downloadsOf(QStringLiteral("extra-course-pack.json")), 0);
        // Called for its install alone; the ids are checked again after the third call.
        f.courses();
        QCOMPARE(f.downloadsOf(QStringLiteral("Courses.JSON")), 1);   // "C" before "e"
        QCOMPARE(f.downloadsOf(QStringLiteral("extra-course-pack.json")), 0);
        QCOMPARE(idsOf(f.courses()), QStringList{"main"});
        QCOMPARE(f.downloadsOf(QStringLiteral("extra-course-pack.json")), 1);
        // Three calls have installed three packs, yet the ids returned were those of the main
        // pack.
        QCOMPARE(f.versions.resourceVersions().size(), size_t(3));
    }

    // The first entry has the right type but an id that isn't a course pack's; the second has the
    // right id but the wrong type. Neither is fetched, though the manifest was asked for once.
    void notCandidates()
    {
        CatalogFixture f;
        writeAll(f.assetPath, packText({"asset"}));
        serveManifest(f.server, {f.pack(QStringLiteral("course-notes.txt"), packText({"notes"})),
                                 f.pack(kCoursePackResourceId, packText({"config"}), ResourceType::appConfig)});
        QCOMPARE(idsOf(f.courses()), QStringList{"asset"});
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/resources/manifest")), 1);
        QCOMPARE(f.downloadsOf(QStringLiteral("course-notes.txt")), 0);
        QCOMPARE(f.downloadsOf(kCoursePackResourceId), 0);
    }

    void failedDownloadTriesTheNext()
    {
        CatalogFixture f;
        auto broken = f.pack(kCoursePackResourceId, packText({"main"}));
        // 64 characters is the length of a SHA-256 in hex, so the entry looks well formed. The
        // file is requested once and then refused because its content doesn't match.
        broken.checksumSha256 = QString(64, u'0');
        serveManifest(f.server, {broken, f.pack(QStringLiteral("extra-course-pack.json"), packText({"extra"}))});
        writeAll(f.assetPath, packText({"asset"}));
        QCOMPARE(idsOf(f.courses()), QStringList{"asset"});   // the extra pack is installed, not read
        QCOMPARE(f.downloadsOf(kCoursePackResourceId), 1);
        QCOMPARE(f.downloadsOf(QStringLiteral("extra-course-pack.json")), 1);
        // A refused download leaves no version record, so the pack doesn't count as installed.
        QVERIFY(!f.versions.resourceVersion(kCoursePackResourceId));
        QVERIFY(f.versions.resourceVersion(QStringLiteral("extra-course-pack.json")));
    }

    void offlineReadsTheInstalledPack()
    {
        QString installedPath;
        {
            CatalogFixture online;
            serveManifest(online.server, {online.pack(kCoursePackResourceId, packText({"installed"}))});
            QCOMPARE(idsOf(online.courses()), QStringList{"installed"});
            // Offline: the manifest fails, what is installed is read as before.
            online.server.respond("GET", "/api/v1/resources/manifest", 503, "{}");
            QCOMPARE(idsOf(online.courses()), QStringList{"installed"});
        }
        // A new home with nothing installed and an address that refuses connections: the failed
        // check doesn't stop the read, and the asset serves.
        CatalogFixture refused(FakeHttpServer::refusedBaseUrl());
        writeAll(refused.assetPath, packText({"asset"}));
        QCOMPARE(idsOf(refused.courses()), QStringList{"asset"});
    }

    // The application closes while a read waits on the manifest: when the answer comes, the read
    // touches none of the services that are gone and gives the built-in courses.
    void readOutlivingTheRepository()
    {
        // Lives outside the fixture, because it must still answer after the fixture is destroyed.
        FakeHttpServer manifest;
        auto held = manifest.hold(QStringLiteral("GET"), QStringLiteral("/api/v1/resources/manifest"), 200,
                                  QByteArray(R"({"resources":[]})"));
        auto fixture = std::make_unique<CatalogFixture>(manifest.baseUrl());
        auto pending = fixture->repository.courses();
        // Waits until the request has reached the server. Destroying the fixture earlier could
        // miss the moment this case is about, a read suspended on the manifest.
        QTRY_VERIFY(held->arrived());
        fixture.reset();
        held->release();
        const auto courses = runTask(std::move(pending));
        QCOMPARE(courses.size(), builtInCourseCatalog().size());
    }
};

ZYV_TEST_MAIN(TestCourseCatalog)
} // namespace tst_course_catalog
#include "tst_course_catalog.moc"
