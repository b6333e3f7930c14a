// Finding the card pack among the installed and offered resources, over a real user database and
// download service against a fake server on loopback.
#include "games/abagada/abagada_card_pack_repository.h"
#include "support/update_services_fixture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A small pack folder, zipped as the server would offer it: manifest, one band file.
QByteArray lookupPackZip(const QString& marker)
{
    // The marker is stored as the language name, where packMarker finds it again, so a test can
    // tell which pack was loaded. The band entry agrees with the card file below: count 3, ids 101
    // to 103.
    const QByteArray manifest = QStringLiteral(
        R"({"pack_kind":"abagada_card_pack","bands":[{"band":100,"language":"hebrew","manifest":"cards/100.json","card_count":3,"card_ids":[101,102,103]}],"languages":[{"language":"%1","enabled":true}]})")
                                    .arg(marker).toUtf8();
    const QByteArray cards = R"({"cards":[{"id":101,"display_text":"בַּ","transliteration":"ba"},{"id":102,"display_text":"בִּ","transliteration":"bi"},{"id":103,"display_text":"בֻּ","transliteration":"bu"}]})";
    // The folder entry comes before the file inside it and has no content.
    return buildZip({{"manifest.json", manifest}, {"cards/", {}}, {"cards/100.json", cards}});
}

// Writes a pack with no bands. Its language name "fallback" is all the tests need to recognize it.
void writeFallbackPack(const QString& folder)
{
    QDir().mkpath(folder);
    writeAll(QDir(folder).filePath("manifest.json"),
             R"({"pack_kind":"abagada_card_pack","bands":[],"languages":[{"language":"fallback","enabled":true}]})");
}

QString packMarker(const std::optional<AbagadaCardPack>& pack)
{
    // No pack, or one without languages, gives "(none)", so a failed load shows up as a readable
    // mismatch instead of a dereferenced empty optional.
    return pack && !pack->languages.empty() ? pack->languages.front().language : QStringLiteral("(none)");
}

} // namespace

class TestAbagadaPackLookup : public QObject {
    Q_OBJECT
private slots:
    void packRules_data();
    void packRules();
    void downloadsTheRankedPackOnce();
    void failedCheckKeepsTheInstalledPack();
    void failedDownloadKeepsTheFallback();
    void withoutResourcePacksUsesTheFallback();
    void shippedPackServedAsZip();
    void truncatedDownloadGivesWayToTheFallback();
};

// Each row is one offered resource: its id, type and metadata, and whether it counts as a card
// pack.
void TestAbagadaPackLookup::packRules_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<bool>("accepted");
    const int game = int(ResourceType::gameAssetPack);
    // Being listed in the game ids is enough; the file name need not mention the game, and other
    // games may be listed beside it.
    QTest::newRow("game ids, any id") << "letters.zip" << game << QByteArray(R"({"gameIds":["zadar","abagada"]})") << true;
    QTest::newRow("snake game ids") << "letters.zip" << game << QByteArray(R"({"game_ids":["abagada"]})") << true;
    // When the camel case key is present it decides alone, even with an empty list, so the
    // matching snake case list is not consulted.
    QTest::newRow("camel key wins") << "letters.zip" << game << QByteArray(R"({"gameIds":[],"game_ids":["abagada"]})") << false;
    // The category is the other way in, but it needs the game's name in the id as well. Both are
    // compared without regard to case; the next row drops the name and is refused.
    QTest::newRow("category with id") << "ABAGADA-extra.zip" << game << QByteArray(R"({"category":"AlphaBet"})") << true;
    QTest::newRow("category without id") << "letters.zip" << game << QByteArray(R"({"category":"alphabet"})") << false;
    // The type outweighs the rest: this row has the preferred id and a matching game id, yet an
    // audio pack is refused.
    QTest::newRow("other type") << "abagada-card-pack.zip" << int(ResourceType::audioPack)
                                << QByteArray(R"({"gameIds":["abagada"]})") << false;
}

void TestAbagadaPackLookup::packRules()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    QFETCH(QByteArray, metadata);
    QFETCH(bool, accepted);
    ResourceUpdateStatus status;
    status.remote.id = id;
    // The enum travels through the data table as an int and is turned back here.
    status.remote.type = ResourceType(type);
    status.remote.metadata = jsonutil::parse(metadata);
    QCOMPARE(AbagadaCardPackRepository::isAbagadaCardPack(status), accepted);
    // A lower rank is preferred: 0 for the exact pack name, 1 for a name containing the game's
    // name in whatever case, 2 for others. These checks don't depend on the row and simply repeat
    // with it.
    QCOMPARE(AbagadaCardPackRepository::abagadaPackRank(QStringLiteral("abagada-card-pack.zip")), 0);
    QCOMPARE(AbagadaCardPackRepository::abagadaPackRank(QStringLiteral("More-ABAGADA.zip")), 1);
    QCOMPARE(AbagadaCardPackRepository::abagadaPackRank(QStringLiteral("letters.zip")), 2);
}

// Offers two acceptable packs and checks which is chosen, how often the server is asked, and that
// a later repository reuses the installation.
void TestAbagadaPackLookup::downloadsTheRankedPackOnce()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    const json meta = {{"gameIds", {"abagada"}}};
    const auto merely = f.file("abagada-more.zip", "1", ResourceType::gameAssetPack, meta, lookupPackZip("merely"));
    const auto main = f.file("abagada-card-pack.zip", "1", ResourceType::gameAssetPack, meta, lookupPackZip("main"));
    // The less preferred pack is offered first, so taking the first match would give "merely".
    // Rank 0 against rank 1 must decide for "main".
    f.offer({merely, main});
    const QString fallback = f.home.file("fallback");
    writeFallbackPack(fallback);
    // The arguments are the fallback folder, the update services and the switch that allows
    // resource packs. The fallback is written beforehand, so a lookup that gave up would show as
    // "fallback".
    AbagadaCardPackRepository repository(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    // Two loads share one lookup: one manifest fetch, one download.
    const auto first = runTask(repository.loadPack());
    const auto second = runTask(repository.loadPack());
    QCOMPARE(packMarker(first), QStringLiteral("main"));
    QCOMPARE(packMarker(second), QStringLiteral("main"));
    QCOMPARE(f.fileFetches("abagada-card-pack.zip"), 1);
    // The pack that lost on rank must not be fetched at all.
    QCOMPARE(f.fileFetches("abagada-more.zip"), 0);
    QCOMPARE(f.server.requestsTo(kUpdateManifestPath), 1);
    const auto saved = f.versions->resourceVersion("abagada-card-pack.zip");
    QVERIFY(saved);
    // The loaded pack's root is the local path recorded for the download, which ties the result to
    // the installed copy.
    QCOMPARE(first->rootPath, saved->localPath);
    const auto deck = runTask(repository.loadBand(first->bands.at(0)));
    QCOMPARE(deck.cards.size(), size_t(3));

    // A new repository finds it installed and current: nothing is fetched again.
    AbagadaCardPackRepository later(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    QCOMPARE(packMarker(runTask(later.loadPack())), QStringLiteral("main"));
    // The counter belongs to the fixture's server and runs on from above, so 1 still means the
    // first repository's download alone.
    QCOMPARE(f.fileFetches("abagada-card-pack.zip"), 1);
}

// Three outcomes can be told apart here: the installed pack, the fallback and none. A failed
// update check must not cost the user the pack already installed.
void TestAbagadaPackLookup::failedCheckKeepsTheInstalledPack()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    const QString installed = f.home.file("installed-pack");
    QDir().mkpath(installed);
    writeAll(QDir(installed).filePath("manifest.json"),
             R"({"pack_kind":"abagada_card_pack","bands":[],"languages":[{"language":"installed","enabled":true}]})");
    // Registers the folder as version 1 without a download, leaving the state an earlier
    // installation would leave.
    f.versions->saveResourceVersion({"abagada-card-pack.zip", "1", "x", installed, f.now, std::nullopt}, "game_pack");
    f.server.respond("GET", kUpdateManifestPath, 503, R"({"detail":"down"})");
    const QString fallback = f.home.file("fallback");
    writeFallbackPack(fallback);
    AbagadaCardPackRepository repository(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    QCOMPARE(packMarker(runTask(repository.loadPack())), QStringLiteral("installed"));
}

void TestAbagadaPackLookup::failedDownloadKeepsTheFallback()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    // This entry qualifies through its category together with the name in its id, not through game
    // ids.
    const json meta = {{"category", "Alphabet"}};
    auto entry = f.file("abagada-card-pack.zip", "1", ResourceType::gameAssetPack, meta, lookupPackZip("main"));
    // 64 zeros have the length of a SHA-256 digest in hex but don't match the zip.
    entry.checksumSha256 = QString(64, QLatin1Char('0'));   // the download fails its check
    f.offer({entry});
    const QString fallback = f.home.file("fallback");
    writeFallbackPack(fallback);
    AbagadaCardPackRepository repository(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    QCOMPARE(packMarker(runTask(repository.loadPack())), QStringLiteral("fallback"));
    // Mended on the server: this repository keeps its answer, a new one downloads.
    const auto good = f.file("abagada-card-pack.zip", "1", ResourceType::gameAssetPack, meta, lookupPackZip("main"));
    f.offer({good});
    QCOMPARE(packMarker(runTask(repository.loadPack())), QStringLiteral("fallback"));
    // Still one manifest request after two loads: the second load used the remembered answer, even
    // though that answer was the fallback. Only a new repository looks again.
    QCOMPARE(f.server.requestsTo(kUpdateManifestPath), 1);
    AbagadaCardPackRepository fresh(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    QCOMPARE(packMarker(runTask(fresh.loadPack())), QStringLiteral("main"));
}

// Covers two ways to have no resource packs: the switch is off, or the download service is null.
// In both cases the fallback is used.
void TestAbagadaPackLookup::withoutResourcePacksUsesTheFallback()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    const QString fallback = f.home.file("fallback");
    writeFallbackPack(fallback);
    AbagadaCardPackRepository off(fallback, {f.updateCheck, f.downloads, f.versions}, false);
    QCOMPARE(packMarker(runTask(off.loadPack())), QStringLiteral("fallback"));
    AbagadaCardPackRepository missing(fallback, {f.updateCheck, nullptr, f.versions}, true);
    QCOMPARE(packMarker(runTask(missing.loadPack())), QStringLiteral("fallback"));
    // Checked after both loads, so neither repository contacted the server, not even to read the
    // manifest.
    QCOMPARE(f.server.requestsTo(kUpdateManifestPath), 0);
}

// A downloaded pack cut off mid-file plays the shipped cards (not the parser's text and a Retry
// that fails again); the download is set aside.
void TestAbagadaPackLookup::truncatedDownloadGivesWayToTheFallback()
{
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    const QString installed = f.home.file("abagada-card-pack.zip.dir");
    QDir().mkpath(installed);
    // The text stops in the middle of a key, so parsing the manifest fails although the file
    // exists and the version record is valid.
    writeAll(QDir(installed).filePath("manifest.json"), R"({"pack_kind":"abagada_card_pack","bands":[{"ba)");
    f.versions->saveResourceVersion({"abagada-card-pack.zip", "1", "x", installed, f.now, std::nullopt}, "game_pack");
    // The update check fails as well, so no fresh download can replace the damaged folder and hide
    // how it is handled.
    f.server.respond("GET", kUpdateManifestPath, 503, R"({"detail":"down"})");
    const QString fallback = f.home.file("fallback");
    writeFallbackPack(fallback);
    AbagadaCardPackRepository repository(fallback, {f.updateCheck, f.downloads, f.versions}, true);
    QCOMPARE(packMarker(runTask(repository.loadPack())), QStringLiteral("fallback"));
    // The folder is moved rather than deleted: its old path is free again, and the contents remain
    // under the same name with ".damaged" added.
    QVERIFY(!QFileInfo::exists(installed));
    QVERIFY(QFileInfo::exists(installed + ".damaged/manifest.json"));
}

// Sends the real pack through zip, download, unpacking and loading, where the other tests use a
// tiny one.
void TestAbagadaPackLookup::shippedPackServedAsZip()
{
    // The tool's own pack, zipped as a server would offer it, unpacks and loads whole.
    const QString shipped = AbagadaCardPackRepository::defaultFallbackDirectory();
    // The folder entries are added before the files in them, as in the small test zip.
    QList<QPair<QString, QByteArray>> files{{"manifest.json", readAll(QDir(shipped).filePath("manifest.json"))},
                                            {"cards/", {}},
                                            {"audio/", {}}};
    // Lists only files directly inside cards, sorted by name; subfolders would not be packed. The
    // audio folder below is handled the same way.
    for (const auto& name : QDir(QDir(shipped).filePath("cards")).entryList(QDir::Files, QDir::Name))
        files.append({"cards/" + name, readAll(QDir(shipped).filePath("cards/" + name))});
    for (const auto& name : QDir(QDir(shipped).filePath("audio")).entryList(QDir::Files, QDir::Name))
        files.append({"audio/" + name, readAll(QDir(shipped).filePath("audio/" + name))});
    UpdateServicesFixture f(UpdateServicesFixture::Options::with(false));
    f.offer({f.file("abagada-card-pack.zip", "2", ResourceType::gameAssetPack, {{"gameIds", {"abagada"}}}, buildZip(files))});
    // The fallback folder is never created, so a pack that loads can't have come from there.
    AbagadaCardPackRepository repository(f.home.file("no-fallback"), {f.updateCheck, f.downloads, f.versions}, true);
    const auto pack = runTask(repository.loadPack());
    QVERIFY(pack);
    // Confirms that the pack was read from the unpacked copy and not from the shipped folder the
    // zip was made from.
    QVERIFY(pack->rootPath != shipped);
    QCOMPARE(pack->bands.size(), size_t(16));
    const auto all = runTask(repository.loadAllCards(*pack));
    QCOMPARE(all.cards.size(), size_t(234));
    // Loading cards proves only that the JSON arrived. The last card's recording on disk shows
    // that the audio entries were unpacked too.
    QVERIFY(QFileInfo(repository.audioFilePath(all.cards.back())).isFile());
}

ZYV_TEST_MAIN(TestAbagadaPackLookup)
#include "tst_abagada_pack_lookup.moc"
