/*
 * Checks the update status page, and the model functions that sort resources into features and
 * label file sizes, against a fixture with a fake server, a coordinator and installed-version
 * records. A page test shapes its resources and offers them in a manifest before it opens the
 * page, because the page reads the manifest while it loads. Widgets are found by object name or by
 * their resourceId property, so renaming either breaks these tests. Most downloads are started by
 * calling the screen's own methods, and the outcome is read from the snack, the cards, the version
 * records and the number of file requests.
 */
#include "screens/update_status_model.h"
#include "screens/update_status_screen.h"
#include "support/fixture_corpus.h"
#include "support/fixture_maps.h"
#include "platform/paths/app_paths.h"
#include "support/update_services_fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using test::UpdateServicesFixture;
using test::runTask;
using test::waitUntil;

namespace {

using Options = UpdateServicesFixture::Options;

// Opens the page and spins until its first load has ended, for at most 20 seconds. It ends the
// whole run on a timeout, since a helper that returns a value has no use for the bare return of a
// failed QVERIFY.
UpdateStatusScreen* openLoaded(UpdateServicesFixture& f)
{
    auto* screen = f.open<UpdateStatusScreen>();
    if (!waitUntil([screen] { return !screen->isLoading(); }, std::chrono::seconds(20)))
        qFatal("the update status page did not load");
    return screen;
}

// Gives null when no card carries the id. textOf() and buttonOf() accept that null, so a lookup
// can be repeated inside waitUntil() while the card is not there yet.
QWidget* cardOf(UpdateStatusScreen* screen, const QString& id)
{
    for (auto* frame : screen->findChildren<QFrame*>()) {
        if (frame->property("resourceId").toString() == id)
            return frame;
    }
    return nullptr;
}

QString textOf(QWidget* root, const QString& objectName)
{
    auto* label = root ? root->findChild<QLabel*>(objectName) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// Null means that either the button or the whole card is absent. A check that a button is missing
// therefore proves something only beside a check that finds a text on the same card, as the
// resource card test does with the chip.
QPushButton* buttonOf(QWidget* root, const QString& objectName)
{
    return root ? root->findChild<QPushButton*>(objectName) : nullptr;
}

} // namespace

class TestUpdateStatusScreen : public QObject {
    Q_OBJECT
private slots:
    void errorPanelAlone_data();
    void errorPanelAlone();
    void emptyManifest();
    void featureOfResource_data();
    void featureOfResource();
    void sizeLabels_data();
    void sizeLabels();
    void mapsDownloadClosesTheMapsDatabase();
    void resourceCardsFollowTheCoordinator();
    void featureInstallNamesItsCount();
    void singleCorpusDownloadAsksForARestart();
    void missingMapDependenciesDownloadNothing();
    void forgetRemovesTheRecordAndKeepsFiles();
};

void TestUpdateStatusScreen::errorPanelAlone_data()
{
    // The row names are more than labels here: the test body compares the current one with "no
    // server" to set up an unconfigured fixture, so renaming that row changes what it tests.
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("server error") << false << "Could not load update status." << "Manifest request failed with status 503";
    QTest::newRow("no connection") << true << "No Internet Access." << "No Internet Access.";
    // The title names the cause; the message under it would only repeat it.
    QTest::newRow("no server") << false << "No server is configured for this build." << "";
}

void TestUpdateStatusScreen::errorPanelAlone()
{
    QFETCH(bool, offline);
    QFETCH(QString, title);
    QFETCH(QString, message);
    auto options = Options::with(false, false, offline ? test::FakeHttpServer::refusedBaseUrl() : QString());
    options.unconfigured = QByteArray(QTest::currentDataTag()) == "no server";
    UpdateServicesFixture f(options);
    // Must be set before the page opens, as the first load starts there. Only the "server error"
    // row gets as far as this answer; the other two fail before they reach the fake server.
    f.server.respond("GET", test::kUpdateManifestPath, 503, "{}");
    auto* screen = openLoaded(f);
    QCOMPARE(textOf(screen, "updateStatusErrorTitle"), title);
    QCOMPARE(textOf(screen, "updateStatusErrorMessage"), message);
    // An empty message hides its label but leaves it in the page, so findChild still finds it.
    QCOMPARE(screen->findChild<QWidget*>("updateStatusErrorMessage")->isVisible(), !message.isEmpty());
    QVERIFY(screen->findChild<QWidget*>("updateStatusError")->isVisible());
    // On a failed load the diagnostics cards are not created at all, rather than created and
    // hidden.
    QVERIFY(!screen->findChild<QWidget*>("duvDiagnosticsCard"));
    QVERIFY(!screen->findChild<QWidget*>("syncDiagnosticsCard"));

    // Retry loads again; with the manifest back the cards appear.
    f.offer({});
    // A manifest on the fake server cannot help a page whose address refuses connections or that
    // has no address, so only the "server error" row goes on to Retry.
    if (offline || options.unconfigured)
        return;
    buttonOf(screen, "updateStatusRetry")->click();
    QVERIFY(waitUntil([&] { return screen->findChild<QWidget*>("duvDiagnosticsCard") != nullptr; }));
}

void TestUpdateStatusScreen::emptyManifest()
{
    // Nothing is offered here, so the page sees the fixture's default answer, a manifest without
    // resources. That counts as all current, with 0/0 installed, and not as an error.
    UpdateServicesFixture f(Options{});
    auto* screen = openLoaded(f);
    QCOMPARE(textOf(screen, "updateSummaryTitle"), QStringLiteral("All resources current"));
    QCOMPARE(textOf(screen, "duvTitle"), QStringLiteral("Local DUV"));
    QCOMPARE(textOf(screen, "duvChip"), QStringLiteral("Reachable"));
    QCOMPARE(textOf(screen, "endpointLine0Value"), QStringLiteral("HTTP 200 - ok - ") + f.config.healthUri().toString());
    auto* sync = screen->findChild<QWidget*>("syncDiagnosticsCard");
    QVERIFY(sync);
    const auto labels = sync->findChildren<QLabel*>();
    // Counts the lines of the sync card by their ending alone, so the wording in front of it may
    // change, but adding or removing a retryable line changes the 7.
    QCOMPARE(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text().endsWith(", retryable"); }), 7);
    QCOMPARE(textOf(screen, "coverageCounts"), QStringLiteral("0/0 installed, 0 pending download or verification."));
    auto* install = screen->findChild<QWidget*>("featureInstallCard");
    QVERIFY(install);
    // Without resources there must be no per-feature or coverage widgets left over, not even
    // hidden ones; a failure prints the name of the one that was found.
    for (auto* w : screen->findChildren<QWidget*>()) {
        QVERIFY2(!w->objectName().startsWith("featureLine_") && !w->objectName().startsWith("coverageChip_")
                     && !w->objectName().startsWith("featureSection_"),
                 qPrintable(w->objectName()));
    }
}

void TestUpdateStatusScreen::featureOfResource_data()
{
    QTest::addColumn<QString>("id");
    // The type travels as an int and is cast back in the test, so the enum itself need not be a
    // test data type.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("feature");
    // The id alone is enough here, since the type is unknown. The next row is the reverse: an
    // unfamiliar id is placed by its database type.
    QTest::newRow("corpus") << "zyv.sqlite" << int(ResourceType::unknown) << "{}" << "bibleDatabase";
    QTest::newRow("any database") << "other.sqlite" << int(ResourceType::sqliteDatabase) << "{}" << "bibleDatabase";
    QTest::newRow("maps database") << "zyv_maps.sqlite" << int(ResourceType::unknown) << "{}" << "maps";
    // The role is written in mixed case on purpose: it has to match whatever its case. The
    // metadata decides here, as neither "x.png" nor the web asset type points to maps.
    QTest::newRow("map role") << "x.png" << int(ResourceType::webAsset) << R"({"assetRole":"Historical_Map_Base"})" << "maps";
    QTest::newRow("course by id") << "greek-course-1" << int(ResourceType::unknown) << "{}" << "learn";
    QTest::newRow("audio-bible without scope") << "audio-bible-heb" << int(ResourceType::audioPack) << "{}" << "bibleAudio";
    // This row and the next share the id "heb-pack" and the type, so only the scope can separate
    // them. It may stand inside "coverage" or at the top level, and "Bible" with a capital counts
    // too.
    QTest::newRow("bible scope in coverage") << "heb-pack" << int(ResourceType::audioPack)
                                             << R"({"coverage":{"scope":"Bible"}})" << "bibleAudio";
    QTest::newRow("lexicon scope") << "heb-pack" << int(ResourceType::audioPack) << R"({"scope":"lexicon"})"
                                   << "lexiconAudio";
    QTest::newRow("unknown type named game") << "zidiz-game-assets" << int(ResourceType::unknown) << "{}" << "games";
    QTest::newRow("anything else") << "links.json" << int(ResourceType::globalLinkRegistry) << "{}" << "other";
}

void TestUpdateStatusScreen::featureOfResource()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    QFETCH(QString, metadata);
    QFETCH(QString, feature);
    ResourceManifestEntry e;
    e.id = id;
    e.type = ResourceType(type);
    e.metadata = jsonutil::parse(metadata);
    QCOMPARE(featureInfo(featureFor(e)).id, feature);
}

void TestUpdateStatusScreen::sizeLabels_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("label");
    // The last value below the first step: plain bytes are shown without a decimal, and 1024 is
    // the first to become "1.0 KB".
    QTest::newRow("bytes") << qint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
    QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
    // The unit is chosen from the byte count before rounding: 1048575 is still below 1048576, so
    // it stays in KB, and 1048575 / 1024 = 1023.999 then rounds to "1024.0".
    QTest::newRow("just under a megabyte") << qint64(1048575) << "1024.0 KB";
}

void TestUpdateStatusScreen::sizeLabels()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, label);
    QCOMPARE(fileSizeLabel(bytes), label);
}

// A current, a missing and a blocked resource, the last two in front of a coordinator; also the
// page's pictures.
void TestUpdateStatusScreen::resourceCardsFollowTheCoordinator()
{
    UpdateServicesFixture f(Options{}, QSize(900, 1600));
    // Under the manual policy the check below leaves the audio pack alone, so its card can still
    // say "Missing" with a download button when the page opens.
    f.prefs.setString(ResourceUpdateCoordinator::kPolicyKey, "manual");
    auto corpus = f.file("zyv.sqlite", "2026.12.15", ResourceType::sqliteDatabase);
    // The content is a proper zip with its own manifest, because the coordinator installs this
    // pack further down.
    const QByteArray pack = test::buildZip({{"manifest.json", R"({"packKind":"audio","scope":"bible"})"}, {"gen/1.mp3", "mp3"}});
    auto audio = f.file("audio-bible-heb.zip", "3", ResourceType::audioPack, json{{"scope", "bible"}, {"language", "hebrew"}}, pack);
    auto map = f.file("exodus.map", "2", ResourceType::mapTimelinePack);
    // A minimum above the version of the running app is what blocks the map, although it is
    // otherwise offered like the others.
    map.minAppVersion = QStringLiteral("9.0.0");
    f.install(corpus);
    f.install(map, false);
    f.offer({corpus, audio, map});
    // The check runs before the page opens, so that the coordinator already holds the reason for
    // the block when the map's card is built.
    runTask(f.coordinator->check(true));
    QCOMPARE(f.coordinator->blockedResources().at("exodus.map"), QStringLiteral("Install app 9.0.0 or newer first."));

    auto* screen = openLoaded(f);
    // The two are the missing audio pack and the blocked map; the current corpus is not counted.
    QCOMPARE(textOf(screen, "updateSummaryTitle"), QStringLiteral("2 resources need attention"));
    QCOMPARE(textOf(cardOf(screen, "zyv.sqlite"), "resourceChip"), QStringLiteral("Current"));
    QVERIFY(!buttonOf(cardOf(screen, "zyv.sqlite"), "resourceDownload"));
    QCOMPARE(textOf(cardOf(screen, "exodus.map"), "resourceBlocked"), QStringLiteral("Install app 9.0.0 or newer first."));
    QCOMPARE(textOf(cardOf(screen, "audio-bible-heb.zip"), "resourceChip"), QStringLiteral("Missing"));
    QCOMPARE(textOf(cardOf(screen, "audio-bible-heb.zip"), "resourceLine_PackValue"), QStringLiteral("hebrew"));
    QCOMPARE(textOf(cardOf(screen, "audio-bible-heb.zip"), "resourceLine_Installed pathValue"),
             QStringLiteral("Bundled/fallback until downloaded"));
    QCOMPARE(buttonOf(cardOf(screen, "audio-bible-heb.zip"), "resourceDownload")->text(), QStringLiteral("Download and Verify"));
    test::saveThemeShots(*f.harness, "update-status", [] {});

    // Staged by the coordinator: ready after a restart, nothing more to download.
    runTask(f.coordinator->install(audio, {corpus, audio, map}));
    // The card is looked up and read again on each poll: the page follows the coordinator here
    // without a new load, and the change may show only after install() has returned.
    QVERIFY(waitUntil([&] { return textOf(cardOf(screen, "audio-bible-heb.zip"), "resourceChip") == "Ready after restart"; }));
    QVERIFY(!buttonOf(cardOf(screen, "audio-bible-heb.zip"), "resourceDownload"));
    // Counts come from the last load only.
    QCOMPARE(textOf(screen, "updateSummaryTitle"), QStringLiteral("2 resources need attention"));
}

void TestUpdateStatusScreen::featureInstallNamesItsCount()
{
    UpdateServicesFixture f(Options::with(false));
    std::vector<ResourceManifestEntry> courses;
    for (const char* id : {"course-a.json", "course-b.json", "course-c.json"})
        courses.push_back(f.file(id, "1", ResourceType::courseMetadata));
    f.offer(courses);
    auto* screen = openLoaded(f);
    // The first 27 characters end with the "C" of the next sentence, so the counts are checked
    // exactly and the remaining text is left open.
    QCOMPARE(textOf(screen, "featureCounts_learn").left(27), QStringLiteral("0/3 installed, 3 pending. C"));
    runTask(screen->downloadFeature("learn"));
    QCOMPARE(f.harness->snackText(), QStringLiteral("Learn (3 resources) downloaded and verified."));
    QCOMPARE(f.versions->resourceVersions().size(), size_t(3));
    // The page loads again after the download; the summary is counted during a load, so reading it
    // earlier could still show the old state.
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    QCOMPARE(textOf(screen, "updateSummaryTitle"), QStringLiteral("All resources current"));

    // Nothing left: the feature is already current.
    runTask(screen->downloadFeature("learn"));
    // Polled because the snack of the first download may still be standing when this call returns.
    QTRY_COMPARE_WITH_TIMEOUT(f.harness->snackText(), QStringLiteral("Learn is already current."), 3000);
}

void TestUpdateStatusScreen::singleCorpusDownloadAsksForARestart()
{
    UpdateServicesFixture f(Options::with(false));
    // The served file is a proper SQLite corpus, written first and then read back as the bytes to
    // download.
    test::writeFixtureCorpus(f.home.file("corpus.sqlite"));
    auto corpus = f.file("zyv.sqlite", "2026.12.20", ResourceType::sqliteDatabase, json::object(),
                         test::readAll(f.home.file("corpus.sqlite")));
    f.offer({corpus});
    auto* screen = openLoaded(f);
    // compare() with no installed versions turns the one manifest entry into the status object
    // that downloadResource() takes, so index 0 is this corpus.
    runTask(screen->downloadResource(UpdateCheckService::compare({UtcTime(), {corpus}}, {})[0]));
    // The corpus is the database that asks for a restart; the maps database below is closed and
    // opened again in place, and its message leaves that sentence out.
    QCOMPARE(f.harness->snackText(), QStringLiteral("zyv.sqlite downloaded and verified. Fully close and reopen the app "
                                                    "to use the updated Bible and lexicon data."));
    QCOMPARE(f.versions->resourceVersion("zyv.sqlite")->version, QStringLiteral("2026.12.20"));
}

// A download of the maps database closes the open one, so the file may be replaced and the next
// reader opens the new copy; a query object of the old connection fails instead of reading on.
void TestUpdateStatusScreen::mapsDownloadClosesTheMapsDatabase()
{
    Options options = Options::with(false);
    options.mapsDatabase = true;
    UpdateServicesFixture f(options);
    QTemporaryDir data;
    // The maps database is looked up in the data folder, so the folder is redirected before the
    // first call of f.maps->database().
    AppPaths::setDataDirOverride(data.path());
    test::writeFixtureMapsDatabase(data.filePath("assets/db/zyv_maps.sqlite"));
    test::writeAll(data.filePath("assets/db/zyv_maps.metadata.json"), test::fixtureMapsMetadata());
    // The served copy carries the revision "dl-7" and the one in the data folder "rev-1", so a
    // single query tells which file a connection is reading.
    test::writeFixtureMapsDatabase(f.home.file("download.sqlite"), {QStringLiteral("1"), QStringLiteral("dl-7")});
    auto entry = f.file("zyv_maps.sqlite", "2026.12.20", ResourceType::sqliteDatabase, json::object(),
                        test::readAll(f.home.file("download.sqlite")));
    f.offer({entry});
    // Takes the connection as a parameter, so the same query can be put to the one from before the
    // download and to the one opened after it.
    const auto revision = [](const MapsConnection& c) {
        return runTask(c->run([](sql::Database& db) {
            return db.queryOne("SELECT value FROM map_metadata WHERE key = 'content_revision'")->text("value");
        }));
    };
    // Held across the download on purpose: a caller that keeps its handle must get an SqliteError
    // afterwards, not rows from the replaced file.
    const MapsConnection before = runTask(f.maps->database());
    QCOMPARE(revision(before), QStringLiteral("rev-1"));

    auto* screen = openLoaded(f);
    runTask(screen->downloadResource(UpdateCheckService::compare({UtcTime(), {entry}}, {})[0]));
    QCOMPARE(f.harness->snackText(), QStringLiteral("zyv_maps.sqlite downloaded and verified."));
    // The download closes the database but does not open the new copy; that is left to the next
    // database() call, two lines down.
    QVERIFY(!f.maps->isOpen());
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, revision(before));
    QCOMPARE(revision(runTask(f.maps->database())), QStringLiteral("dl-7"));
    // The override is process-wide and points into a temporary folder that is deleted when this
    // test returns.
    AppPaths::setDataDirOverride({});
}

void TestUpdateStatusScreen::missingMapDependenciesDownloadNothing()
{
    UpdateServicesFixture f(Options{});
    // The pack names two assets, but the manifest below offers only route.png, so ghost.png is the
    // one reported as missing.
    auto map = f.file("exodus.map", "2", ResourceType::mapTimelinePack, json{{"assetIds", {"route.png", "ghost.png"}}});
    auto route = f.file("route.png", "1", ResourceType::webAsset);
    f.offer({map, route});
    auto* screen = openLoaded(f);
    runTask(screen->downloadResource(UpdateCheckService::compare({UtcTime(), {map, route}}, {})[0]));
    const QString text = QStringLiteral("Map timeline pack exodus.map is missing manifest dependencies: ghost.png.");
    QCOMPARE(f.harness->snackText(), QStringLiteral("Download failed: ") + text);
    QCOMPARE(screen->downloadErrors().at("exodus.map"), text);
    // The dependencies are checked before the first fetch, so not even the available route.png is
    // requested. Counts cannot be negative, so a sum of 0 means none for either file.
    QCOMPARE(f.fileFetches("exodus.map") + f.fileFetches("route.png"), 0);
    // The page keeps the failure under the resource's id, which lets the card show it, and relabel
    // its button, after the snack has gone.
    QCOMPARE(textOf(cardOf(screen, "exodus.map"), "resourceError"), QStringLiteral("Last download failed: ") + text);
    QCOMPARE(buttonOf(cardOf(screen, "exodus.map"), "resourceDownload")->text(), QStringLiteral("Retry Download"));
}

void TestUpdateStatusScreen::forgetRemovesTheRecordAndKeepsFiles()
{
    UpdateServicesFixture f(Options{});
    auto course = f.file("course-a.json", "1", ResourceType::courseMetadata);
    f.install(course);
    f.offer({course});
    auto* screen = openLoaded(f);
    auto* forget = buttonOf(cardOf(screen, "course-a.json"), "resourceForget");
    QVERIFY(forget && forget->isEnabled());
    // The path has to be read now, because the record that holds it is gone after the call below.
    const QString path = f.versions->resourceVersion("course-a.json")->localPath;
    // Compared against the installed versions this time, so that the status passed in describes an
    // installed resource.
    runTask(screen->forgetResource(UpdateCheckService::compare({UtcTime(), {course}}, f.versions->resourceVersions())[0]));
    QCOMPARE(f.harness->snackText(), QStringLiteral("course-a.json will use bundled/fallback content."));
    QVERIFY(!f.versions->resourceVersion("course-a.json"));
    QVERIFY(QFile::exists(path));
    QVERIFY(waitUntil([&] { return !screen->isLoading(); }));
    // The file is still on disk, yet the card says "Missing": the page goes by the version record,
    // not by what lies in the folder.
    QCOMPARE(textOf(cardOf(screen, "course-a.json"), "resourceChip"), QStringLiteral("Missing"));
}

ZYV_TEST_MAIN(TestUpdateStatusScreen)
#include "tst_update_status_screen.moc"
