/*
 * Tests how verse audio is found: on the device in installed packs, local files and assets, or in
 * packs listed by a server's manifest, which are downloaded when a verse's audio is asked for.
 * Harness joins the services to a fake server and a test home, so a test installs or publishes
 * packs, asks the service and then counts the requests and downloads that reached the server. The
 * manifest is stored in preferences, and the cache reads its time from Harness::clock, so a test
 * lets hours pass by setting that field.
 */
#include "core/audio/bible_audio_services.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "platform/paths/app_paths.h"
#include "platform/preferences/preferences.h"
#include "support/audio_pack_server.h"
#include "support/error_text.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace zyv;
using test::runTask;
using test::verseFile;

namespace tst_bible_audio_service {

namespace {

// Builds metadata for a Hebrew verse-audio pack. An empty list is left out instead of being
// written as an empty array, so coverage({"GEN"}) describes a pack that says nothing about
// chapters or verses.
json coverage(const QStringList& books, const QStringList& chapters = {}, const QStringList& verses = {})
{
    json c = json::object();
    auto list = [](const QStringList& texts) {
        json a = json::array();
        for (const auto& t : texts)
            a.push_back(t.toStdString());
        return a;
    };
    if (!books.isEmpty())
        c["books"] = list(books);
    if (!chapters.isEmpty())
        c["chapters"] = list(chapters);
    if (!verses.isEmpty())
        c["verses"] = list(verses);
    return {{"scope", "bible"}, {"language", "hebrew"}, {"coverage", c}};
}

ResourceManifestEntry entry(const QString& id, const json& metadata, ResourceType type = ResourceType::audioPack)
{
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.metadata = metadata;
    return e;
}

// The application's verse audio over a fake server, with the cache's clock in the test's hands.
struct Harness {
    // Members are built in the order they are declared, and later ones use earlier ones: the
    // database, preferences and downloads take their paths from home, and versions needs db.
    // Destruction runs backwards, so the service goes before what it was given.
    test::TestHome home;
    test::AudioPackServer server;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};
    InstalledAudioPackRepository packs{versions, {home.file("nowhere")}};
    Preferences preferences{home.file("prefs.json")};
    // The cache calls back for this value, so a change takes effect the next time it asks. The
    // fixed start keeps results independent of the real date.
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    std::shared_ptr<CachedAudioManifestService> cache;
    ResourceDownloadService downloads{[this] {
        ResourceDownloadService::Options o;
        o.supportDir = home.file("support");
        o.attempts = 1;
        return o;
    }()};
    std::unique_ptr<ResourceBackedBibleAudioService> service;

    Harness()
    {
        // The data folder is a process-wide setting. Pointing it into the test home keeps the
        // application's own audio out of the results, and the destructor has to clear it for the
        // tests that follow.
        AppPaths::setDataDirOverride(home.file("data"));
        cache = makeCache();
        service = std::make_unique<ResourceBackedBibleAudioService>(
            packs, std::make_shared<LocalBibleAudioService>(QStringList{home.file("nowhere")}), downloads, versions,
            std::make_shared<UpdateCheckService>(cache));
    }
    ~Harness() { AppPaths::setDataDirOverride({}); }

    // A new cache starts with nothing in memory but shares the preferences and the key, which
    // contains the server's address. It therefore finds what an earlier cache stored, as after a
    // restart of the application.
    std::shared_ptr<CachedAudioManifestService> makeCache()
    {
        CachedAudioManifestService::Options o;
        o.now = [this] { return clock; };
        o.preferences = &preferences;
        return std::make_shared<CachedAudioManifestService>(
            std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(server.http.baseUrl())),
            "audio.inventory.v1." + server.http.baseUrl(), o);
    }
    // Puts a pack on the device without the server: the files go into a folder of the test home,
    // and a version row of type audio_pack points to it.
    void installLocally(const QString& id, const QList<test::PackFile>& files)
    {
        const QString folder = home.file("installed/" + id);
        test::writeAudioPack(folder, "bible", "hebrew", files);
        versions.saveResourceVersion({id, "1", "abc", folder, UtcTime::now(), {}}, "audio_pack");
    }
};

} // namespace

class TestBibleAudioService : public QObject {
    Q_OBJECT
private slots:
    void installedPackNeedsNoRequest();
    void localFilesAndAssets();
    void readyCoverage();
    void packRanks_data();
    void packRanks();
    void downloadsTheBestPack();
    void twoCallersOneDownload();
    void prefetchAsksForTheNextChapter();
    void hasAudioAsksTheManifestOnly();
    void cachedManifest();
    void failedFetchIsRemembered();
};

void TestBibleAudioService::installedPackNeedsNoRequest()
{
    Harness h;
    h.installLocally("audio-bible-hebrew-gen.zip", {verseFile("GEN", 1, 1, 3683)});
    const auto metadata = runTask(h.service->metadataForVerse(1, 1, 1));
    QVERIFY(metadata);
    QCOMPARE(metadata->id, QString("verse:heb:GEN:001:001"));
    QCOMPARE(metadata->durationMs, int64_t(3683));
    QVERIFY(runTask(h.service->hasAudioForVerse(1, 1, 1)));
    QCOMPARE(h.server.http.requestCount(), 0);
    // A book without a code: false at once.
    QVERIFY(!runTask(h.service->hasAudioForVerse(70, 1, 1)));
    QVERIFY(!runTask(h.service->metadataForVerse(70, 1, 1)));
    QCOMPARE(h.server.http.requestCount(), 0);
}

void TestBibleAudioService::localFilesAndAssets()
{
    test::TestHome home;
    AppPaths::setDataDirOverride(home.file("data"));   // no shipped audio but the test's own
    const QString relative = "server/content/audio/bible/hebrew/GEN/001/GEN_001_001_heb.mp3";
    test::writeAll(home.file(relative), test::mp3Clip(10));
    // Two folders above the base folder.
    const QString base = home.file("opt/bin");
    QDir().mkpath(base);
    LocalBibleAudioService local({home.file("elsewhere"), base});
    const auto found = runTask(local.metadataForVerse(1, 1, 1));
    QVERIFY(found);
    QCOMPARE(found->localPath, QDir::cleanPath(home.file(relative)));
    // No pack states a length here, so it has to come from the clip itself: 261 ms for this one
    // and 131 ms for the one made with 5 below.
    QCOMPARE(found->durationMs, int64_t(261));
    QVERIFY(!runTask(local.metadataForVerse(1, 1, 2)));
    QVERIFY(!runTask(local.metadataForVerse(67, 1, 1)));

    // Not on disk near the base folders: the application's asset.
    test::writeAll(home.file("data/server/content/audio/bible/hebrew/GEN/001/GEN_001_002_heb.mp3"), test::mp3Clip(5));
    const auto asset = runTask(local.metadataForVerse(1, 1, 2));
    AppPaths::setDataDirOverride({});
    QVERIFY(asset);
    // An asset is returned by its asset: name, while the file found near a base folder came back
    // as a cleaned path.
    QCOMPARE(asset->localPath, "asset:server/content/audio/bible/hebrew/GEN/001/GEN_001_002_heb.mp3");
    QCOMPARE(asset->durationMs, int64_t(131));
}

// What lies on the device, without a request: the installed packs, the files near the base
// folders and the application's assets; a file that names another book or chapter is no verse.
void TestBibleAudioService::readyCoverage()
{
    Harness h;
    h.installLocally("audio-bible-hebrew-exo.zip", {verseFile("EXO", 2, 4, 3000)});
    test::writeAll(h.home.file("data/server/content/audio/bible/hebrew/GEN/003/GEN_003_007_heb.mp3"), test::mp3Clip(5));
    test::writeAll(h.home.file("data/server/content/audio/bible/hebrew/GEN/003/EXO_003_008_heb.mp3"), test::mp3Clip(5));
    test::writeAll(h.home.file("nowhere/server/content/audio/bible/hebrew/RUT/001/RUT_001_016_heb.mp3"), test::mp3Clip(5));
    const auto coverage = runTask(h.service->readyCoverage());
    QVERIFY(coverage);
    QVERIFY(coverage->contains(2, 2, 4));
    QVERIFY(coverage->contains(1, 3, 7));
    // Books are numbered in the order of the Hebrew Bible, where Ruth is 31 and not 8 as in
    // Christian Bibles.
    QVERIFY(coverage->contains(31, 1, 16));
    QVERIFY(!coverage->contains(1, 3, 8));
    QVERIFY(!coverage->contains(2, 3, 8));
    // Exodus 2, Genesis 3 and Ruth 1. Counting the misplaced file as Exodus 3 would make four.
    QCOMPARE(coverage->chapters.size(), size_t(3));
    QCOMPARE(h.server.http.requestCount(), 0);
}

void TestBibleAudioService::packRanks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<json>("metadata");
    QTest::addColumn<bool>("withVerse");
    // The rank expected for Genesis 1. Lower is better, from 0 for a pack named after the chapter
    // to 3 for one of the whole Bible; an empty value means the pack is no candidate.
    QTest::addColumn<std::optional<int>>("rank");
    const json none = json::object();
    QTest::newRow("chapter id") << "audio-bible-hebrew-gen-001.zip" << none << false << std::optional<int>(0);
    QTest::newRow("book id") << "Audio-Bible-Hebrew-GEN.zip" << none << false << std::optional<int>(1);
    QTest::newRow("whole id") << "audio-bible-hebrew.zip" << none << false << std::optional<int>(3);
    // When a verse is wanted, a whole-Bible pack is a candidate only if it lists that verse; the
    // same pack ranks 3 when just the chapter is asked for.
    QTest::newRow("whole id, verse wanted, no verse list") << "audio-bible-hebrew.zip" << none << true << std::optional<int>();
    QTest::newRow("whole id, covered verse") << "audio-bible-hebrew.zip" << coverage({}, {}, {"GEN 1:1"}) << true
                                             << std::optional<int>(3);
    QTest::newRow("chapter listed") << "x" << coverage({}, {"GEN 001"}) << false << std::optional<int>(1);
    // The finer list decides: a chapter list without Genesis 1 rules the pack out although its
    // book is listed. A verse list without the wanted verse does the same two cases below.
    QTest::newRow("chapters lack it, books hold it") << "x" << coverage({"GEN"}, {"GEN 002"}) << false
                                                     << std::optional<int>();
    QTest::newRow("book listed") << "x" << coverage({"GEN"}) << false << std::optional<int>(2);
    QTest::newRow("verse list without the verse") << "x" << coverage({"GEN"}, {}, {"GEN 1:2"}) << true
                                                  << std::optional<int>();
    QTest::newRow("unlisted pack") << "x" << coverage({"EXO"}) << false << std::optional<int>();
    // A match by id isn't undone by metadata that names another language.
    QTest::newRow("another language, book id") << "audio-bible-hebrew-gen.zip"
                                               << json{{"scope", "bible"}, {"language", "greek"}} << false
                                               << std::optional<int>(1);
    QTest::newRow("audioScope and biblicalLanguage")
        << "x" << json{{"audioScope", "bible"}, {"biblicalLanguage", "hebrew"}, {"coverage", json{{"books", json::array({"GEN"})}}}}
        << false << std::optional<int>(2);
}

void TestBibleAudioService::packRanks()
{
    QFETCH(QString, id);
    QFETCH(json, metadata);
    QFETCH(bool, withVerse);
    QFETCH(std::optional<int>, rank);
    const auto verse = withVerse ? std::optional<int>(1) : std::nullopt;
    QCOMPARE(ResourceBackedBibleAudioService::packRank(entry(id, metadata), "GEN", 1, verse), rank);
    // The same entry with another resource type gets no rank, however well its id and coverage
    // fit.
    QCOMPARE(ResourceBackedBibleAudioService::packRank(entry(id, metadata, ResourceType::sqliteDatabase), "GEN", 1, verse),
             std::optional<int>());
}

void TestBibleAudioService::downloadsTheBestPack()
{
    Harness h;
    const QStringList verses{"GEN 1:1"};
    const json covered = coverage({"GEN"}, {"GEN 001"}, verses);
    h.server.addPack("audio-bible-hebrew.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)}, covered);
    h.server.addPack("audio-bible-hebrew-gen.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)}, covered);
    // The length is set explicitly for this pack, so finding 900 ms in the answer ties it to the
    // chapter pack, which ranks 0 against 1 for the book and 3 for the whole Bible.
    h.server.addPack("audio-bible-hebrew-gen-001.zip", "bible", "hebrew", {verseFile("GEN", 1, 1, 900)}, covered);
    // Covering the verse but not its chapter: no candidate.
    h.server.addPack("audio-bible-hebrew-extra.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)},
                     coverage({"GEN"}, {"GEN 002"}, verses));
    h.server.publish();
    const auto metadata = runTask(h.service->metadataForVerse(1, 1, 1));
    QVERIFY(metadata);
    QCOMPARE(metadata->durationMs, int64_t(900));
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-001.zip"), 1);
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen.zip") + h.server.downloads("audio-bible-hebrew.zip") +
                 h.server.downloads("audio-bible-hebrew-extra.zip"),
             0);
    const auto row = h.versions.resourceVersion("audio-bible-hebrew-gen-001.zip");
    QVERIFY(row);
    QVERIFY(metadata->localPath.startsWith(row->localPath));
    QCOMPARE(h.db->database().queryOne("SELECT resource_type FROM resource_versions")->text("resource_type"),
             QString("audio_pack"));
    // Installed and current: asked again, nothing more is downloaded, and the uncovered verse is none.
    QVERIFY(!runTask(h.service->metadataForVerse(1, 1, 2)));
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-001.zip"), 1);
}

void TestBibleAudioService::twoCallersOneDownload()
{
    Harness h;
    h.server.addPack("audio-bible-hebrew-gen-001.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)},
                     coverage({}, {"GEN 001"}, {"GEN 1:1"}));
    h.server.publish();
    // Both tasks are started before either is waited for, so the second caller has to share the
    // manifest fetch and the download of the first instead of repeating them.
    test::StartedTask<std::optional<VerseAudioMetadata>> first(h.service->metadataForVerse(1, 1, 1));
    test::StartedTask<std::optional<VerseAudioMetadata>> second(h.service->metadataForVerse(1, 1, 1));
    QVERIFY(first.finish());
    QVERIFY(second.finish());
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-001.zip"), 1);
    QCOMPARE(h.server.manifestRequests(), 1);
}

void TestBibleAudioService::prefetchAsksForTheNextChapter()
{
    Harness h;
    // These packs carry no coverage, so the chapter number in the id, padded to three digits as in
    // 049, is what selects them.
    for (int chapter : {49, 50, 51, 52})
        h.server.addPack(QString("audio-bible-hebrew-gen-%1.zip").arg(chapter, 3, 10, QChar('0')), "bible", "hebrew",
                         {verseFile("GEN", chapter, 1)}, json{{"scope", "bible"}});
    h.server.publish();
    // Genesis has 50 chapters, yet 51 is fetched: the next chapter is found by plain counting, and
    // the manifest decides whether there is a pack for it.
    runTask(h.service->prefetchAroundVerse(1, 50));
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-050.zip"), 1);
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-051.zip"), 1);
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-049.zip") + h.server.downloads("audio-bible-hebrew-gen-052.zip"),
             0);
    QVERIFY(runTask(h.packs.bibleAudioFor(1, 51, 1)));
}

void TestBibleAudioService::hasAudioAsksTheManifestOnly()
{
    Harness h;
    h.server.addPack("audio-bible-hebrew-gen-001.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)},
                     coverage({}, {}, {"GEN 1:1"}));
    h.server.publish();
    // The pack's verse list is enough to answer, so true means that the audio can be had, not that
    // it is already on the device.
    QVERIFY(runTask(h.service->hasAudioForVerse(1, 1, 1)));
    QVERIFY(!runTask(h.service->hasAudioForVerse(1, 1, 2)));
    QCOMPARE(h.server.downloads("audio-bible-hebrew-gen-001.zip"), 0);

    // A second Harness has its own server and preferences, so the manifest cached by the first
    // can't hide the failure.
    Harness down;
    down.server.failManifest();
    QVERIFY(!runTask(down.service->hasAudioForVerse(1, 1, 1)));   // a failure answers false
}

void TestBibleAudioService::cachedManifest()
{
    Harness h;
    h.server.addPack("audio-bible-hebrew-gen-001.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)}, json{{"scope", "bible"}});
    h.server.addPack("audio-lexicon-greek.zip", "lexicon", "greek", {}, json{{"scope", "lexicon"}});
    h.server.addPack("bible-db", "bible", "hebrew", {}, json{{"scope", "bible"}}, "sqlite_database");
    h.server.publish();
    const auto manifest = runTask(h.cache->fetchManifest());
    QCOMPARE(manifest.resources.size(), size_t(1));   // only verse-audio packs
    QCOMPARE(manifest.resources[0].id, QString("audio-bible-hebrew-gen-001.zip"));
    QCOMPARE(h.server.manifestRequests(), 1);

    // Stored: a new service within six hours asks nobody; after them it asks again.
    h.clock = h.clock.addSecs(3600);
    // This cache has nothing in memory, so the unchanged request count shows that the manifest
    // came from the preferences.
    auto second = h.makeCache();
    QCOMPARE(runTask(second->fetchManifest()).resources.size(), size_t(1));
    QCOMPARE(h.server.manifestRequests(), 1);
    // With the hour added above, this is 21601 seconds after the first fetch, one second past the
    // six hours.
    h.clock = h.clock.addSecs(5 * 3600 + 1);
    runTask(second->fetchManifest());
    QCOMPARE(h.server.manifestRequests(), 2);

    // A stored fetch time in the future is held but stale.
    auto stored = jsonutil::parse(*h.preferences.getString(h.cache->preferenceKey()));
    // The time is stored as text without a zone, here ten minutes ahead of the test's clock. Taken
    // as fresh, it would put off the next fetch beyond six hours.
    stored["fetchedAt"] = h.clock.addSecs(600).toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
    h.preferences.setString(h.cache->preferenceKey(), jsonutil::toQString(stored));
    // A new cache is needed to read the edited entry, since the two earlier ones already hold a
    // manifest in memory.
    runTask(h.makeCache()->fetchManifest());
    QCOMPARE(h.server.manifestRequests(), 3);

    // A malformed entry is ignored.
    h.preferences.setString(h.cache->preferenceKey(), "{not json");
    QCOMPARE(runTask(h.makeCache()->fetchManifest()).resources.size(), size_t(1));
    QCOMPARE(h.server.manifestRequests(), 4);
}

void TestBibleAudioService::failedFetchIsRemembered()
{
    Harness h;
    h.server.failManifest(503);
    auto failure = [&] { return test::errorOf([&] { runTask(h.cache->fetchManifest()); }); };
    const QString first = failure();
    QVERIFY2(first.contains("503"), qPrintable(first));
    h.clock = h.clock.addSecs(60);
    // One minute after the failure the same error comes back without a request; after the second
    // minute, below, the server is asked again.
    QCOMPARE(failure(), first);
    QCOMPARE(h.server.manifestRequests(), 1);
    h.clock = h.clock.addSecs(60);
    h.server.publish();
    // A manifest without resources is a valid answer, not a failure.
    QCOMPARE(runTask(h.cache->fetchManifest()).resources.size(), size_t(0));
    QCOMPARE(h.server.manifestRequests(), 2);

    // With a manifest held, a failure answers it (however old).
    h.server.addPack("audio-bible-hebrew-gen-001.zip", "bible", "hebrew", {verseFile("GEN", 1, 1)}, json{{"scope", "bible"}});
    h.server.publish();
    h.clock = h.clock.addSecs(7 * 3600);
    QCOMPARE(runTask(h.cache->fetchManifest()).resources.size(), size_t(1));
    h.server.failManifest();
    h.clock = h.clock.addSecs(7 * 3600);
    QCOMPARE(runTask(h.cache->fetchManifest()).resources.size(), size_t(1));
    // One request each for the first failure, the empty manifest, the manifest with the pack and
    // the last failure; the repeated error cost none.
    QCOMPARE(h.server.manifestRequests(), 4);
}

ZYV_TEST_MAIN(TestBibleAudioService)
} // namespace tst_bible_audio_service
#include "tst_bible_audio_service.moc"
