// The picture pack: its manifest, the image paths it may name, the folder chosen among the
// installed packs and those the server offers (served as the pack tool zips them), and the shipped
// pack recorded as installed.
#include "core/sync/manifest_service.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "games/vodavu/vodavu_game.h"
#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "platform/paths/app_paths.h"
#include "platform/records/pack_files.h"
#include "support/fake_http_server.h"
#include "support/served_resources.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_main.h"
#include "support/vodavu_pack_fixture.h"
#include "vodavu_pack.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;

namespace tst_vodavu_pack {

namespace {

// Runs the action and turns its outcome into text: empty when nothing was thrown, the bare message
// for a UserFacingError, and "other: " plus what() for another standard exception. The prefix
// makes a test that expects a user-facing sentence fail when an exception of another kind carries
// the same words.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

// Joins the wire ids in the order of the vector, so comparing the text checks the order as well as
// the content: Greek then Hebrew gives "greek,hebrew".
QString languagesText(const std::vector<BiblicalLanguage>& languages)
{
    QStringList out;
    for (const BiblicalLanguage language : languages)
        out << toWireId(language);
    return out.join(QLatin1Char(','));
}

// The resource services over a fake server (or an address nobody answers) in a temporary home.
struct PackServer {
    // Member order matters here: the database path comes from home and versions refers to *db, so
    // home must be declared first and db before versions. Destruction runs the other way round,
    // which lets go of the repository before the database and of the database before its folder.
    test::TestHome home;
    test::FakeHttpServer server;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    std::shared_ptr<SqliteResourceVersionRepository> versions = std::make_shared<SqliteResourceVersionRepository>(*db);
    std::shared_ptr<ResourceDownloadService> downloads;
    std::shared_ptr<UpdateCheckService> updates;

    explicit PackServer(bool reachable = true)
    {
        ResourceDownloadService::Options d;
        d.supportDir = home.file("support");
        // With one attempt and a sleep that finishes at once, a failing download shows in the test
        // without real waiting between tries.
        d.attempts = 1;
        d.timeout = std::chrono::seconds(10);
        d.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        downloads = std::make_shared<ResourceDownloadService>(d);
        // Port 1 on the loopback address normally has no listener, so a connection is refused
        // quickly instead of running into the five-second timeout below.
        const QString base = reachable ? server.baseUrl() : QStringLiteral("http://127.0.0.1:1/api/v1");
        updates = std::make_shared<UpdateCheckService>(
            std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(base), std::chrono::seconds(5)));
    }

    // Repositories built one after another from the same PackServer get the same three services,
    // so a later one sees the versions an earlier one recorded.
    GamePackServices services() const { return {updates, downloads, versions}; }

    // The fixture pack zipped by the pack tool, served at /files/<id>, as the manifest lists it.
    ResourceManifestEntry serve(const QString& id, json metadata)
    {
        // The fixture lives only for this call. The zip is written under home and its bytes are
        // handed to the server, so later downloads don't depend on the fixture folder. Serving the
        // file doesn't list it: the test has to pass the returned entry to serveManifest.
        test::VodavuPackFixture pack;
        pack.addFourHebrew();
        pack.writeManifest();
        const QString zipPath = home.file(QStringLiteral("zips/") + id);
        json entry = vodavu_pack::writeVodavuPackZip(pack.dir.path(), zipPath, server.urlOf(QStringLiteral("/files/") + id));
        QFile zip(zipPath);
        zip.open(QIODevice::ReadOnly);
        server.serveFile(QStringLiteral("/files/") + id, zip.readAll());
        // Id and metadata are set over whatever the pack tool wrote, so the same four pictures can
        // be offered under several ids and with different claims about the game they belong to.
        entry["id"] = id.toStdString();
        entry["metadata"] = std::move(metadata);
        return ResourceManifestEntry::fromJson(entry);
    }

    // An installed pack folder with a manifest, recorded under `id`.
    QString install(const QString& id)
    {
        const QString folder = home.file(QStringLiteral("installed/") + id);
        QDir().mkpath(folder);
        QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
        manifest.open(QIODevice::WriteOnly);
        // The right kind and an empty list are enough for a readable manifest, as the "no entries"
        // row of manifest_data shows. Packs installed this way are told apart by their folder
        // alone.
        manifest.write(R"({"pack_kind":"vodavu_image_pack","entries":[]})");
        versions->saveResourceVersion({id, QStringLiteral("1"), QStringLiteral("x"), folder, UtcTime::now(), {}},
                                      QStringLiteral("game_pack"));
        return folder;
    }
};

// Used both to script the server's answer and to count how often a repository asked for the
// manifest.
const QString kManifestPath = QStringLiteral("/api/v1/resources/manifest");

} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once per
// row. Tests that need services build their own PackServer, so recorded versions and request
// counts don't carry over from one test to the next.
class TestVodavuPack : public QObject {
    Q_OBJECT
private slots:
    void manifest_data();
    void manifest();
    void imagePathsStayInsideThePack_data();
    void imagePathsStayInsideThePack();
    void builtInFolderIsUnderTheDataFolder();
    void vodavuPacksOfTheManifest_data();
    void vodavuPacksOfTheManifest();
    void installedPacksInIdOrderWhenTheServerIsDown();
    void bestRankedOfferIsDownloadedOnce();
    void failedLookupIsForgotten();
    void shippedPackServesWithoutAServer();
    void reviewTableIsTheToolsOwn();
    void shippedPicturesOfOneMeaningAreNeverEachOthersDistractor_data();
    void shippedPicturesOfOneMeaningAreNeverEachOthersDistractor();
    void truncatedDownloadFallsBackToTheShippedPack();
};

// A row with a failure text is checked for that text alone, and its other columns are ignored. In
// a row that should parse, an empty firstEntry means there is no entry to look at.
void TestVodavuPack::manifest_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("imageCount");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("firstEntry");   // language|imagePath|frequency

    // Builds a manifest that is still open at the end: extra continues the first entry, so it has
    // to start with a comma, and the row adds the last brace. With ,"language":"G" the result ends
    // in {"lexicon_key":"H1","language":"G"}] and the row's "}" closes the outer object.
    const auto e = [](const char* extra) {
        return QByteArray(R"({"pack_kind":"vodavu_image_pack","entries":[{"lexicon_key":"H1")") + extra + "}]";
    };
    QTest::newRow("no entries") << QByteArray(R"({"pack_kind":"vodavu_image_pack","entries":[]})") << "" << 0 << "" << "";
    // "Greek" is taken despite its capital, "x" is dropped and "h" is read as Hebrew. The entry's
    // own Hebrew is already in the list and isn't added twice, which leaves "greek,hebrew".
    // Without an image_count the count is the number of entries, here 1.
    QTest::newRow("listed languages first, unknown dropped")
        << QByteArray(R"({"pack_kind":"vodavu_image_pack","languages":["Greek","x","h"],)"
                      R"("entries":[{"lexicon_key":"H1","language":"hebrew"}]})")
        << "" << 1 << "greek,hebrew" << "hebrew||0";
    // There is no languages list in this manifest, so the pack's languages come from its entries.
    QTest::newRow("a letter names the language") << e(R"(,"language":"G","image_path":"images/a.png")") + "}" << ""
                                                 << 1 << "greek" << "greek|images/a.png|0";
    QTest::newRow("unknown language is Hebrew") << e(R"(,"language":"latin")") + "}" << "" << 1 << "hebrew" << "hebrew||0";
    // A given image_count wins over the number of entries: 3.7 becomes 3 although only one entry
    // is listed, and 12.9 becomes 12. The entry has neither key nor language and is still
    // accepted, as Hebrew.
    QTest::newRow("image count and frequency keep the integer part")
        << QByteArray(R"({"pack_kind":"vodavu_image_pack","image_count":3.7,"entries":[{"frequency":12.9}]})") << "" << 3
        << "hebrew" << "hebrew||12";
    QTest::newRow("not an object") << QByteArray("[1]") << "VODAVU image pack manifest must be an object." << 0 << "" << "";
    QTest::newRow("wrong kind") << QByteArray(R"({"pack_kind":"zadar_song_pack","entries":[]})")
                                << "VODAVU image pack manifest has the wrong kind." << 0 << "" << "";
    QTest::newRow("no kind") << QByteArray(R"({"entries":[]})") << "VODAVU image pack manifest has the wrong kind." << 0
                             << "" << "";
    QTest::newRow("entries not a list") << QByteArray(R"({"pack_kind":"vodavu_image_pack","entries":{}})")
                                        << "entries must be a list." << 0 << "" << "";
    QTest::newRow("entry not an object") << QByteArray(R"({"pack_kind":"vodavu_image_pack","entries":["H1"]})")
                                         << "entry must be an object." << 0 << "" << "";
    // A number written as text is refused, not converted, unlike an unknown language, which falls
    // back to Hebrew.
    QTest::newRow("frequency as text") << e(R"(,"frequency":"5")") + "}"
                                       << "VODAVU image pack manifest has an invalid frequency." << 0 << "" << "";
    QTest::newRow("image count as text")
        << QByteArray(R"({"pack_kind":"vodavu_image_pack","image_count":"4","entries":[]})")
        << "VODAVU image pack manifest has an invalid image_count." << 0 << "" << "";
    QTest::newRow("not JSON") << QByteArray("{nope") << "VODAVU image pack manifest could not be read." << 0 << ""
                              << "";
}

void TestVodavuPack::manifest()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, failure);
    QFETCH(int, imageCount);
    QFETCH(QString, languages);
    QFETCH(QString, firstEntry);
    // Stays empty when fromManifest throws. The failure rows return before anything below
    // dereferences it.
    std::optional<VodavuImagePack> pack;
    const QString failed = failureOf([&] { pack = VodavuImagePack::fromManifest(manifest, QStringLiteral("/p")); });
    if (!failure.isEmpty()) {
        // Only the start is compared, so details that follow the expected sentence, such as a
        // parser's own words, don't matter.
        QVERIFY2(failed.startsWith(failure), qPrintable(failed));
        return;
    }
    // Comparing with an empty string instead of testing for emptiness makes an unexpected failure
    // print its message.
    QCOMPARE(failed, QString());
    QCOMPARE(pack->imageCount, int64_t(imageCount));
    QCOMPARE(languagesText(pack->languages), languages);
    if (!firstEntry.isEmpty()) {
        const VodavuImageEntry& first = pack->entries.front();
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the image path
        // can't be taken for a place marker by that call. The result reads like
        // "greek|images/a.png|0".
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(toWireId(first.language), first.imagePath).arg(first.frequency), firstEntry);
    }
}

void TestVodavuPack::imagePathsStayInsideThePack_data()
{
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<bool>("inside");
    QTest::newRow("below the root") << "images/a.png" << true;
    QTest::newRow("climbing") << "../x.png" << false;
    // Starts with a folder of the pack, then climbs two levels: the first ".." returns to the root
    // and the second leaves it. A check on the beginning of the path alone would let it through.
    QTest::newRow("climbing from below") << "images/../../x.png" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // The text of this path stays below the root. Only following the link shows that the file lies
    // elsewhere.
    QTest::newRow("a link leaving the root") << "images/out.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestVodavuPack::imagePathsStayInsideThePack()
{
    QFETCH(QString, imagePath);
    QFETCH(bool, inside);
    QTemporaryDir outside;
    test::VodavuPackFixture fixture;
    fixture.add(test::VodavuPackFixture::entry("H1", "a", "b", "c"));
    fixture.writeManifest();
    // The link's target is really created, so the path isn't turned down merely because the link
    // leads nowhere.
    QFile secret(outside.filePath("x.png"));
    secret.open(QIODevice::WriteOnly);
    // Must succeed, or the link row would pass for the wrong reason: a missing file instead of one
    // outside the pack.
    QVERIFY(QFile::link(secret.fileName(), fixture.dir.filePath("images/out.png")));
    // No services are given, so the pack can only come from the fixture folder passed as the
    // built-in one.
    VodavuImagePackRepository repository(GamePackServices{}, fixture.dir.path());
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    // The entry is made by hand, so the path under test reaches imageFilePath without passing
    // through the manifest parser first.
    VodavuImageEntry entry;
    entry.imagePath = imagePath;
    const QString path = repository.imageFilePath(entry);
    QCOMPARE(!path.isEmpty(), inside);
    // The accepted path is expected as the root joined with the manifest's path, in the form the
    // root was given.
    if (inside)
        QCOMPARE(path, QDir(fixture.dir.path()).filePath(imagePath));
}

void TestVodavuPack::builtInFolderIsUnderTheDataFolder()
{
    // The working directory is moved to an empty folder while the default is computed, so a path
    // that depended on it would show up outside the data folder. It is put back before the checks,
    // because a failing QVERIFY returns at once and would leave the process in a folder about to
    // be deleted.
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    const QString folder = VodavuImagePackRepository::defaultBuiltInDirectory();
    QDir::setCurrent(before);
    QVERIFY(QDir::isAbsolutePath(folder));
    QVERIFY2(folder.startsWith(AppPaths::dataDir()), qPrintable(folder));
}

// A lower rank is better: 0 for the preferred id, 1 for another id naming the game, 2 for the
// rest. The rank looks at the id alone, so the audio pack in the last row keeps rank 0 although it
// isn't accepted as a picture pack.
void TestVodavuPack::vodavuPacksOfTheManifest_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<bool>("isPack");
    QTest::addColumn<int>("rank");
    QTest::newRow("listed for the game") << "pictures.zip" << "game_pack" << QByteArray(R"({"gameIds":["vodavu"]})") << true << 2;
    // A null gameIds doesn't count as an answer; the list is then read from game_ids.
    QTest::newRow("snake-case list") << "pictures.zip" << "game_pack" << QByteArray(R"({"gameIds":null,"game_ids":["vodavu"]})")
                                     << true << 2;
    QTest::newRow("another game's") << "pictures.zip" << "game_pack" << QByteArray(R"({"gameIds":["zadar"]})") << false << 2;
    // Without a list of games the category is accepted only together with an id that names the
    // game. Both are matched without regard to case; the next row has the category but not the id,
    // and is refused.
    QTest::newRow("category in any case, id naming the game")
        << "My-VODAVU.zip" << "game_pack" << QByteArray(R"({"category":"Picture_PROMPT"})") << true << 1;
    QTest::newRow("category, id not naming the game")
        << "pictures.zip" << "game_pack" << QByteArray(R"({"category":"picture_prompt"})") << false << 2;
    QTest::newRow("the preferred id") << "vodavu-image-pack.zip" << "game_pack" << QByteArray(R"({"gameIds":["vodavu"]})")
                                      << true << 0;
    QTest::newRow("not a game pack") << "vodavu-image-pack.zip" << "audio_pack" << QByteArray(R"({"gameIds":["vodavu"]})")
                                     << false << 0;
}

void TestVodavuPack::vodavuPacksOfTheManifest()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QByteArray, metadata);
    QFETCH(bool, isPack);
    QFETCH(int, rank);
    ResourceUpdateStatus status;
    // Only the server's side of the status is filled in, so the rule is tested on a pack that has
    // no installed version yet.
    status.remote = ResourceManifestEntry::fromJson(json{{"id", id.toStdString()},
                                                         {"type", type.toStdString()},
                                                         {"version", "1"},
                                                         {"url", "http://x/y"},
                                                         {"updated_at", "2026-01-01T00:00:00Z"},
                                                         {"metadata", jsonutil::parse(metadata)}});
    QCOMPARE(VodavuImagePackRepository::rules().isPack(status), isPack);
    QCOMPARE(VodavuImagePackRepository::rules().rank(id), rank);
}

void TestVodavuPack::installedPacksInIdOrderWhenTheServerIsDown()
{
    PackServer f(false);
    // The preferred id is installed first and still has to lose to "a-vodavu-pictures.zip". Among
    // installed packs the order of the ids decides, neither the rank nor the order of
    // installation.
    const QString preferred = f.install(QStringLiteral("vodavu-image-pack.zip"));
    const QString first = f.install(QStringLiteral("a-vodavu-pictures.zip"));
    // The built-in folder is never created, so the pack found must be one of the two installed.
    VodavuImagePackRepository repository(f.services(), f.home.file("nothing-built-in"));
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    QCOMPARE(pack->rootPath, first);
    QVERIFY(pack->rootPath != preferred);
}

void TestVodavuPack::bestRankedOfferIsDownloadedOnce()
{
    PackServer f;
    const auto other = f.serve(QStringLiteral("pictures.zip"), {{"gameIds", {"vodavu"}}});
    const auto preferred = f.serve(QStringLiteral("vodavu-image-pack.zip"), {{"gameIds", {"vodavu"}}});
    // The lesser offer is listed first, with rank 2 against rank 0, so taking simply the first
    // entry of the manifest would fail the test.
    test::serveManifest(f.server, {other, preferred});
    VodavuImagePackRepository repository(f.services(), f.home.file("nothing-built-in"));
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    // The archive is unpacked into a folder named after the resource id with ".dir" added.
    QCOMPARE(QFileInfo(pack->rootPath).fileName(), QStringLiteral("vodavu-image-pack.zip.dir"));
    QCOMPARE(pack->entries.size(), size_t(4));
    QVERIFY(QFileInfo(repository.imageFilePath(pack->entries.front())).isFile());
    // Zero requests here show that the choice is made from the manifest alone, before any archive
    // is fetched.
    QCOMPARE(f.server.requestsTo(QStringLiteral("/files/pictures.zip")), 0);
    QCOMPARE(f.server.requestsTo(QStringLiteral("/files/vodavu-image-pack.zip")), 1);
    // Recorded as installed, and a second and third load on the repository ask nobody again.
    const auto installed = f.versions->resourceVersion(QStringLiteral("vodavu-image-pack.zip"));
    QVERIFY(installed);
    QCOMPARE(installed->localPath, pack->rootPath);
    test::runTask(repository.loadPack());
    test::runTask(repository.loadPack());
    // The count covers all three loads, so the one request belongs to the first and the later two
    // were answered from what the repository kept.
    QCOMPARE(f.server.requestsTo(kManifestPath), 1);
}

void TestVodavuPack::failedLookupIsForgotten()
{
    PackServer f;
    f.server.respond("GET", kManifestPath, 500, "{}");
    // One repository serves all three loads below: had it kept a failed result, the later loads
    // would repeat the first message. There is no built-in folder to fall back on, so the failures
    // reach the caller.
    VodavuImagePackRepository repository(f.services(), f.home.file("nothing-built-in"));
    const QString failed = failureOf([&] { test::runTask(repository.loadPack()); });
    QVERIFY2(failed.startsWith(QStringLiteral("VODAVU image pack download failed: Unable to check the DUV resource manifest: ")),
             qPrintable(failed));
    test::serveManifest(f.server, {});
    // The manifest can now be read but is empty, which gives a different message from the failed
    // request above. That alone proves the server was asked again.
    QCOMPARE(failureOf([&] { test::runTask(repository.loadPack()); }),
             QStringLiteral("VODAVU image pack download failed: The DUV resource manifest did not include a VODAVU image pack."));
    const auto preferred = f.serve(QStringLiteral("vodavu-image-pack.zip"), {{"gameIds", {"vodavu"}}});
    test::serveManifest(f.server, {preferred});
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    // One request for each load: the error answer, the empty manifest and the one with the pack.
    QCOMPARE(f.server.requestsTo(kManifestPath), 3);
}

// A download cut off mid-file: the game plays the shipped pictures, the learner is told in the
// game's words (not the parser's), and the damaged folder is set aside, never read again.
void TestVodavuPack::truncatedDownloadFallsBackToTheShippedPack()
{
    PackServer f;
    const auto preferred = f.serve(QStringLiteral("vodavu-image-pack.zip"), {{"gameIds", {"vodavu"}}});
    test::serveManifest(f.server, {preferred});
    test::VodavuPackFixture shipped;
    shipped.addFourHebrew();
    shipped.writeManifest();
    QString downloaded;
    {
        // This repository lives only in the inner block. The one built later starts with nothing
        // loaded and has to read the damaged folder from disk, while the shared version records
        // still name that folder as installed.
        VodavuImagePackRepository first(f.services(), shipped.dir.path());
        downloaded = test::runTask(first.loadPack())->rootPath;
    }
    // Shows that the download was preferred to the shipped folder, which was available too.
    // Otherwise the lines below would damage the wrong pack.
    QVERIFY(downloaded.endsWith(QLatin1String(".dir")));
    QFile manifest(QDir(downloaded).filePath(QStringLiteral("manifest.json")));
    QVERIFY(manifest.open(QIODevice::ReadWrite));
    // The file stays in place but its JSON breaks off halfway, so the pack is found and fails only
    // when it is parsed.
    QVERIFY(manifest.resize(manifest.size() / 2));
    manifest.close();

    // The spy is connected before the load so that no notice is missed. QSignalSpy::wait succeeds
    // only on a signal that arrives while it waits, so the test also requires the notice to come
    // through the event loop after loadPack has finished.
    QSignalSpy told(&PackNotices::shared(), &PackNotices::told);
    VodavuImagePackRepository repository(f.services(), shipped.dir.path());
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    QCOMPARE(pack->rootPath, shipped.dir.path());
    QCOMPARE(pack->entries.size(), size_t(4));
    QVERIFY(told.wait(5000));
    QVERIFY(told.first().first().toString().startsWith(QLatin1String("The downloaded VODAVU image pack could not be read")));
    QVERIFY(!QFileInfo::exists(downloaded));
    // The folder is renamed with its content, not deleted: the cut manifest is still there under
    // the ".damaged" name.
    QVERIFY(QFileInfo::exists(downloaded + QStringLiteral(".damaged/manifest.json")));
}

void TestVodavuPack::shippedPackServesWithoutAServer()
{
    PackServer f(false);
    test::VodavuPackFixture shipped;
    const QString data = f.home.file("data");
    const QString folder = vodavuShippedPackDirectory(data);
    QDir().mkpath(folder);
    shipped.addFourHebrew();
    shipped.writeManifest();
    // Only the manifest is copied, without the pictures, so the load has to succeed from the
    // manifest alone.
    for (const QString& name : {QStringLiteral("manifest.json")})
        QFile::copy(shipped.dir.filePath(name), QDir(folder).filePath(name));
    // Recording takes the data folder, not the pack folder, and works out the pack's place below
    // it; the recorded path must equal the folder made above.
    recordBundledVodavuPack(*f.versions, data);
    const auto recorded = f.versions->resourceVersion(kVodavuPackResourceId);
    QVERIFY(recorded);
    QCOMPARE(recorded->localPath, folder);
    // Neither the server nor the built-in folder can supply a pack here, so a successful load must
    // have gone through the version record.
    VodavuImagePackRepository repository(f.services(), f.home.file("nothing-built-in"));
    const auto pack = test::runTask(repository.loadPack());
    QVERIFY(pack);
    QCOMPARE(pack->rootPath, folder);
    QCOMPARE(pack->entries.size(), size_t(4));
}


void TestVodavuPack::shippedPicturesOfOneMeaningAreNeverEachOthersDistractor_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // A son is a child, and so is a daughter: either word fits the other's picture.
    QTest::newRow("Greek child and boy") << "G5043" << "G5207";
    QTest::newRow("Greek child and girl") << "G5043" << "G2364";
    QTest::newRow("Hebrew child and boy") << "H3206" << "H1121A";
    QTest::newRow("Hebrew child and girl") << "H3206" << "H1323";
}

void TestVodavuPack::shippedPicturesOfOneMeaningAreNeverEachOthersDistractor()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // This is the pack built for the application, not a fixture. The test is skipped where it
    // hasn't been built.
    QFile manifest(vodavuShippedPackDirectory(qEnvironmentVariable("ZYV_DATA_DIR")) + QStringLiteral("/manifest.json"));
    if (!manifest.open(QIODevice::ReadOnly))
        QSKIP("the shipped picture pack is not built");
    const VodavuImagePack pack = VodavuImagePack::fromManifest(manifest.readAll(), {});
    // Keys are compared exactly, suffix letter included, so "H1121" would not find "H1121A". The
    // returned pointer refers into pack.entries and stays valid because pack is const and lives to
    // the end of the test.
    auto entry = [&pack](const QString& key) -> const VodavuImageEntry* {
        for (const VodavuImageEntry& e : pack.entries)
            if (e.lexiconKey == key)
                return &e;
        return nullptr;
    };
    const VodavuImageEntry* a = entry(first);
    const VodavuImageEntry* b = entry(second);
    // A key missing from the pack is a failure, not a skip; otherwise a pack that lost one of
    // these pictures would pass without being tested.
    QVERIFY2(a && b, "both pictures are in the shipped pack");
    // Asked both ways round, because the function takes the two entries in a given order and each
    // picture can be the one being asked about.
    QVERIFY(!VodavuRoundSet::isStrongDistractor(*a, *b));
    QVERIFY(!VodavuRoundSet::isStrongDistractor(*b, *a));
}

// The committed review table (key, gloss, emoji name, concept) is what the tool writes from the
// authored concepts and the real corpus, and the pictures found not to show their word stay out.
void TestVodavuPack::reviewTableIsTheToolsOwn()
{
    // The corpus is a build product, so its absence skips the test. The review table belongs to
    // the source tree, so failing to open it below is an error.
    const QString corpus = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    if (!QFileInfo(corpus).isFile())
        QSKIP("the real corpus is not built");
    const QString tools = qEnvironmentVariable("ZYV_SOURCE_DIR") + QStringLiteral("/tools/vodavu/");
    QFile committed(tools + QStringLiteral("vodavu_review.tsv"));
    QVERIFY(committed.open(QIODevice::ReadOnly));
    const QByteArray table = committed.readAll();
    // The comparison is byte for byte: a change in row order, spacing or line ends counts as a
    // difference, just like a changed concept.
    QVERIFY2(table == vodavu_pack::vodavuReviewTable(tools + QStringLiteral("vodavu_concepts.tsv"), corpus),
             "rerun zyv-vodavu-pack-build --review tools/vodavu/vodavu_review.tsv");
    // These are looked for anywhere in the table, with case respected. Only "chair" is enclosed in
    // tabs, which limits it to a whole column, so a longer name containing the word is still
    // allowed.
    for (const char* mismatch : {"placard", "butterfly", "older woman", "\tchair\t", "postal horn", "tokyo tower",
                                 "factory", "banjo", "probing cane", "goal net"})
        QVERIFY2(!table.contains(mismatch), mismatch);
    // "city" and "village", "son" and "man" no longer look alike.
    QVERIFY(table.contains("H2691B\tvillage\thut\t"));
    // The closing tab pins the complete picture name, so a longer name that merely begins this way
    // would not match.
    QVERIFY(table.contains("H376\tman\tpedestrian + male sign\t"));
}

ZYV_TEST_MAIN(TestVodavuPack)
} // namespace tst_vodavu_pack
#include "tst_vodavu_pack.moc"
