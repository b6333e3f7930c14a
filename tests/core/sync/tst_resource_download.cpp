/*
 * Runs the download service against a scripted local HTTP server and checks the files, requests,
 * waits and messages that result. Most tests build a Fixture, describe some bytes with entryFor,
 * serve them and call download, which blocks until the coroutine ends. Interrupted transfers are
 * imitated by writing the partial file under the name the service uses before the call. Failing
 * runs go through messageOf, which turns the exception into text that can be compared. The last
 * test leaves out server and service and measures the memory used by the unpacker alone.
 */
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_pack_unpacker.h"
#include "platform/crypto/crypto.h"
#include "support/fake_http_server.h"
#include "support/fixture_corpus.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include <zip.h>

using namespace zyv;
using test::FakeFileScript;
using test::FakeHttpServer;
using test::runTask;

namespace tst_resource_download {

namespace {

// The checksum is taken from the bytes, so an entry matches its content until a test changes one
// side. A size given explicitly wins over the real one, even 0, which stands for an unknown size.
ResourceManifestEntry entryFor(const QString& id, ResourceType type, const QString& url, const QByteArray& bytes,
                               std::optional<int64_t> size = std::nullopt)
{
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.version = QStringLiteral("1.0.0");
    e.checksumSha256 = crypto::sha256Hex(bytes);
    e.url = url;
    e.sizeBytes = size.value_or(bytes.size());
    e.updatedAt = UtcTime::now();
    return e;
}

FakeFileScript scripted(const std::function<void(FakeFileScript&)>& set)
{
    FakeFileScript s;
    set(s);
    return s;
}

// Repeatable content that starts "ahov": 7 and 26 share no factor, so all letters appear before
// the pattern repeats. A shorter filler is a prefix of a longer one, so filler(4999) plus another
// character differs from filler(5000) in the last byte only.
QByteArray filler(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char('a' + (i * 7) % 26);
    return out;
}

// A ZIP holding two entries of one name: libzip will not write that, so the archive is written with
// a stand-in name of the same length that is then renamed in the local and central headers.
QByteArray renamedEntries(QByteArray zip, const QByteArray& standIn, const QByteArray& name)
{
    Q_ASSERT(standIn.size() == name.size());
    return zip.replace(standIn, name);
}

// The ZIP with the uncompressed size that its local and central headers declare for `name` set to
// `size`, the compressed bytes unchanged.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    // ZIP stores numbers with the low byte first: 1000, or 0x3E8, is written as E8 03 00 00.
    const auto patch = [&zip, size](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xff);
    };
    // The name follows the fixed part of its header, 30 bytes in a local header and 46 in a
    // central one, so stepping back from a match finds the signature. The uncompressed size sits
    // at offset 22 or 24 from there. Matches without a signature in that place are left alone, and
    // the bounds checks keep the index from going negative.
    for (qsizetype at = zip.indexOf(name); at >= 0; at = zip.indexOf(name, at + 1)) {
        if (at >= 30 && zip.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4))
            patch(at - 30 + 22);
        else if (at >= 46 && zip.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4))
            patch(at - 46 + 24);
    }
    return zip;
}

// Only a ResourceDownloadException becomes text; any other exception passes through and fails the
// test. A run that succeeds gives a marker that matches no expected message.
QString messageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ResourceDownloadException& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// One service per test: its own folder, waits recorded instead of slept, and a clock that moves
// one second on at every reading.
struct Fixture {
    // The order of the members matters: the service is built last from options(), which already
    // reads home and waits, and it is destroyed first, while the server and the folder still
    // exist.
    test::TestHome home;
    FakeHttpServer server;
    // Shared with the sleep function inside the options, so a test can read the waits that the
    // service asked for.
    std::shared_ptr<std::vector<int>> waits = std::make_shared<std::vector<int>>();
    ResourceDownloadService service;

    explicit Fixture(std::chrono::milliseconds timeout = std::chrono::seconds(20), std::function<qint64()> clock = {})
        : service(options(timeout, std::move(clock)))
    {
    }
    ResourceDownloadService::Options options(std::chrono::milliseconds timeout, std::function<qint64()> clock)
    {
        ResourceDownloadService::Options o;
        o.timeout = timeout;
        o.supportDir = home.file("support");
        o.monotonicMillis = std::move(clock);
        // The counter is held by pointer, so copies of this function go on from one count and no
        // two readings are equal. The first reading is already one second past the base.
        o.now = [seconds = std::make_shared<int64_t>(0)] { return UtcTime::fromMillis(1700000000000).addSeconds(++*seconds); };
        // Finishes at once, so tests with several retries take no real waiting time.
        o.sleep = [waits = waits](std::chrono::milliseconds wait) -> QCoro::Task<> {
            waits->push_back(int(wait.count()));
            co_return;
        };
        return o;
    }
    LocalResourceVersion download(const ResourceManifestEntry& e, NetworkAllowed allowed = {})
    {
        return runTask(service.downloadAndVerify(e, std::move(allowed)));
    }
    // Has to give the same path the service writes to, for instance quiz.zip.download in the
    // version folder. Otherwise a partial file placed by a test would never be found.
    QString partialOf(const ResourceManifestEntry& e) const
    {
        return QDir(service.versionDir(e)).filePath(ResourceDownloadService::installFileName(e)) + ".download";
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestResourceDownload : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data();
    void fileNames();
    void downloadsAndVerifiesTheCorpus();
    void concurrentCallsShareOneTransfer();
    void completePartialFileIsUsedOrReplaced();
    void partialFileResumes_data();
    void partialFileResumes();
    void unknownSizeNeverResumes();
    void retriesAfterEarlyStopsWithGrowingWaits();
    void permissionTurningFalseStopsTheTransfer();
    void failures_data();
    void failures();
    void damagedDatabasesAreRejected_data();
    void damagedDatabasesAreRejected();
    void unsafeOrIncompletePacksAreRejected_data();
    void unsafeOrIncompletePacksAreRejected();
    void packsThatWouldOverwriteOrFloodAreRefused_data();
    void packsThatWouldOverwriteOrFloodAreRefused();
    void gamePacksUnpackOnlyForTheirGames();
    void completeRunIsReusedWithoutTransfer();
    void fileUrlIsCopied();
    void largePackUnpacksWithoutHoldingTheArchive();
};

void TestResourceDownload::fileNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    // The first 12 digits of the checksum go before the extension, so two versions of a database
    // get different file names.
    QTest::newRow("corpus") << "zyv.sqlite" << int(ResourceType::sqliteDatabase) << "zyv.abcdef012345.sqlite";
    QTest::newRow("map pack, no extension") << "maps" << int(ResourceType::mapTimelinePack) << "maps.abcdef012345";
    // Audio packs get no checksum in the name; the space, however, is replaced.
    QTest::newRow("audio keeps its id") << "heb audio.zip" << int(ResourceType::audioPack) << "heb_audio.zip";
    // An id of dots would name the folder itself or its parent and an empty one would name
    // nothing, so both fall back to a fixed name.
    QTest::newRow("dots only") << ".." << int(ResourceType::gameAssetPack) << "resource";
    QTest::newRow("empty") << "" << int(ResourceType::gameAssetPack) << "resource";
}

void TestResourceDownload::fileNames()
{
    QFETCH(QString, id);
    QFETCH(int, type);
    QFETCH(QString, fileName);
    ResourceManifestEntry e;
    e.id = id;
    e.type = ResourceType(type);
    e.checksumSha256 = QStringLiteral("abcdef0123456789");
    QCOMPARE(ResourceDownloadService::installFileName(e), fileName);
    ResourceDownloadService service;
    const QString dir = service.versionDir(e);
    // Joining the name to the version folder must stay directly inside that folder, which would
    // fail for a name such as "..".
    QCOMPARE(QFileInfo(QDir(dir).filePath(fileName)).absolutePath(), QFileInfo(dir).absoluteFilePath());
}

void TestResourceDownload::downloadsAndVerifiesTheCorpus()
{
    Fixture f;
    test::writeFixtureCorpus(f.home.file("src.sqlite"));
    const QByteArray bytes = test::readAll(f.home.file("src.sqlite"));
    f.server.serveFile("/files/zyv.sqlite", bytes);
    auto e = entryFor("zyv.sqlite", ResourceType::sqliteDatabase, f.server.urlOf("/files/zyv.sqlite"), bytes);
    e.checksumSha256 = e.checksumSha256.toUpper();   // compared without letter case
    const auto local = f.download(e);
    QCOMPARE(local.resourceId, QStringLiteral("zyv.sqlite"));
    QCOMPARE(local.checksum, e.checksumSha256);   // as the manifest gave it
    // The digits in the name keep the upper case of the manifest; only the comparison of checksums
    // ignores case.
    QCOMPARE(QFileInfo(local.localPath).fileName(), "zyv." + e.checksumSha256.left(12) + ".sqlite");
    QCOMPARE(local.verificationPath, std::optional<QString>(local.localPath));
    QCOMPARE(test::readAll(local.localPath), bytes);
    // After success just the final file remains, so a later run cannot mistake a leftover for an
    // interrupted transfer.
    QVERIFY(!QFile::exists(local.localPath + ".download"));
    QVERIFY(local.localPath.startsWith(f.home.file("support/zyv_resources/sqlite_database/")));
    // With a compressed transfer the byte counts would no longer match the size in the manifest or
    // the offsets used for resuming.
    QCOMPARE(f.server.lastRequest("/files/zyv.sqlite").header("accept-encoding"), QStringLiteral("identity"));
}

void TestResourceDownload::concurrentCallsShareOneTransfer()
{
    Fixture f;
    const QByteArray bytes = filler(300000);
    // 300000 bytes in pieces of 8192 make 37 pieces, so the body does not arrive in one go.
    f.server.serveFile("/f", bytes, scripted([](auto& s) { s.pieceBytes = 8192; }));
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    // The entry is taken by value so that it lives in the coroutine's frame; the service is a
    // reference and has to outlive runTask.
    auto both = [](ResourceDownloadService& s, ResourceManifestEntry e) -> QCoro::Task<std::pair<LocalResourceVersion, LocalResourceVersion>> {
        // A QCoro task starts running when it is called, not when it is awaited, so the first
        // download is under way when the second call comes in.
        auto first = s.downloadAndVerify(e);
        auto second = s.downloadAndVerify(e);
        auto a = co_await std::move(first);
        auto b = co_await std::move(second);
        co_return std::make_pair(a, b);
    };
    const auto [a, b] = runTask(both(f.service, e));
    QCOMPARE(f.server.requestsTo("/f"), 1);
    QCOMPARE(a.localPath, b.localPath);
    // The fixture's clock moves at every reading, so equal times show that both callers got the
    // result of one run.
    QCOMPARE(a.updatedAt, b.updatedAt);
    // The run is forgotten when it ends: a later call runs anew (and reuses the verified file).
    f.download(e);
    QCOMPARE(f.server.requestsTo("/f"), 1);
}

void TestResourceDownload::completePartialFileIsUsedOrReplaced()
{
    Fixture f;
    const QByteArray bytes = filler(5000);
    f.server.serveFile("/f", bytes);
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    // A partial file with the full size and the right checksum is simply put in place, without a
    // request.
    test::writeAll(f.partialOf(e), bytes);
    QCOMPARE(test::readAll(f.download(e).localPath), bytes);
    QCOMPARE(f.server.requestsTo("/f"), 0);

    const auto other = entryFor("other.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    // Same length but a wrong last byte: the size alone would accept it, the checksum does not.
    // The file is dropped and fetched from the start, hence no Range header.
    test::writeAll(f.partialOf(other), filler(4999) + "!");
    QCOMPARE(test::readAll(f.download(other).localPath), bytes);
    QCOMPARE(f.server.requestsTo("/f"), 1);
    QVERIFY(f.server.lastRequest("/f").header("range").isEmpty());
}

void TestResourceDownload::partialFileResumes_data()
{
    QTest::addColumn<bool>("honourRanges");
    QTest::newRow("206 appends") << true;
    QTest::newRow("200 restarts") << false;
}

void TestResourceDownload::partialFileResumes()
{
    QFETCH(bool, honourRanges);
    Fixture f;
    const QByteArray bytes = filler(10000);
    // A server that ignores the range answers 200 with all 10000 bytes. Appending those to the
    // 4000 already there would give 14000, so the service has to start the file over.
    f.server.serveFile("/f", bytes, scripted([&](auto& s) { s.honourRanges = honourRanges; }));
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    test::writeAll(f.partialOf(e), bytes.left(4000));
    QCOMPARE(test::readAll(f.download(e).localPath), bytes);
    // The offset is the size of the partial file: bytes 0 to 3999 are present, so the request
    // begins at 4000.
    QCOMPARE(f.server.lastRequest("/f").header("range"), QStringLiteral("bytes=4000-"));
    QCOMPARE(f.server.requestsTo("/f"), 1);
}

void TestResourceDownload::unknownSizeNeverResumes()
{
    Fixture f;
    const QByteArray bytes = filler(3000);
    f.server.serveFile("/f", bytes);
    // The explicit 0 makes the size unknown. The 1000 bytes on disk then cannot be judged as part
    // of a known whole, so the service asks for the full file again.
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes, 0);
    test::writeAll(f.partialOf(e), bytes.left(1000));
    QCOMPARE(test::readAll(f.download(e).localPath), bytes);
    QVERIFY(f.server.lastRequest("/f").header("range").isEmpty());
}

void TestResourceDownload::retriesAfterEarlyStopsWithGrowingWaits()
{
    Fixture f;
    const QByteArray bytes = filler(20000);
    // The first three answers break off after 1500 bytes each, leaving 1500, 3000 and then 4500
    // bytes on disk; the fourth delivers the remaining 15500.
    f.server.serveFile("/f", bytes, scripted([](auto& s) { s.stopEarlyTimes = 3; s.stopAfterBytes = 1500; }));
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    QCOMPARE(test::readAll(f.download(e).localPath), bytes);
    QCOMPARE(f.server.requestsTo("/f"), 4);
    // The wait grows by 250 ms with each failed attempt, and there is none after the attempt that
    // succeeds.
    QCOMPARE(*f.waits, (std::vector<int>{250, 500, 750}));
    // Each retry resumed where the broken one stopped.
    QCOMPARE(f.server.lastRequest("/f").header("range"), QStringLiteral("bytes=4500-"));
}

void TestResourceDownload::permissionTurningFalseStopsTheTransfer()
{
    // Every read of the clock moves it 700 ms on: a new ask is due every third piece.
    auto now = std::make_shared<qint64>(0);
    Fixture f(std::chrono::seconds(20), [now] { return *now += 700; });
    const QByteArray bytes = filler(4 * 1024 * 1024);
    // 4 MB in pieces of 4096 bytes are 1024 pieces, so the refusal comes long before the transfer
    // could finish.
    f.server.serveFile("/f", bytes, scripted([](auto& s) { s.pieceBytes = 4096; }));
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    auto asks = std::make_shared<int>(0);
    // Agrees four times and refuses from the fifth ask on. The count is shared, so the test can
    // read it after the function has been passed along by value.
    NetworkAllowed allowed = [asks]() -> QCoro::Task<bool> { co_return ++*asks <= 4; };
    const QString message = messageOf([&] { f.download(e, allowed); });
    QCOMPARE(message, QStringLiteral("Automatic download paused because the network or download preference changed."));
    QCOMPARE(*asks, 5);   // before the run, before the attempt, first piece, then twice on cadence
    QCOMPARE(f.server.requestsTo("/f"), 1);   // not retried
    // The bytes received before the pause stay in the partial file, where a later run can pick
    // them up.
    const qint64 kept = QFileInfo(f.partialOf(e)).size();
    QVERIFY2(kept > 0 && kept < bytes.size(), qPrintable(QString::number(kept)));
    QVERIFY(f.waits->empty());

    // Refused at the very first ask: the message is the same, but no request goes out.
    NetworkAllowed refused = []() -> QCoro::Task<bool> { co_return false; };
    QCOMPARE(messageOf([&] { f.download(e, refused); }), message);
    QCOMPARE(f.server.requestsTo("/f"), 1);
}

void TestResourceDownload::failures_data()
{
    // The script selects a branch in failures(), which changes either the entry or the server's
    // answer.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::newRow("no url") << "no-url" << "Resource has no download URL.";
    QTest::newRow("no checksum") << "no-checksum" << "Resource has no checksum.";
    QTest::newRow("needs newer app") << "incompatible" << "Update the app before downloading quiz.zip (requires 99.0.0).";
    QTest::newRow("other scheme") << "ftp" << "Unsupported resource URL scheme: ftp.";
    QTest::newRow("missing local file") << "file-missing" << "Resource file does not exist: file:///nonexistent/quiz.zip";
    QTest::newRow("bad status") << "404" << "Resource request failed with status 404.";
    QTest::newRow("redirect not followed") << "301" << "Resource request failed with status 301.";
    QTest::newRow("one byte too many") << "extra" << "Resource download exceeded expected size of 4000 bytes.";
    QTest::newRow("wrong bytes") << "wrong" << "Checksum mismatch for quiz.zip.";
    QTest::newRow("server file shorter") << "short" << "Resource download ended early (1000 of 4000 bytes).";
    QTest::newRow("stalled body") << "stall" << "No Internet Access.";
    QTest::newRow("refused connection") << "refused" << "No Internet Access.";
}

void TestResourceDownload::failures()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    // Only the stalled body meets the limit between pieces; a busy machine must not trip the others.
    Fixture f(script == "stall" ? std::chrono::milliseconds(400) : std::chrono::milliseconds(20000));
    // The entry describes these 4000 bytes correctly, so whatever fails is due to the one change
    // made by the branch below.
    const QByteArray bytes = filler(4000);
    auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/f"), bytes);
    if (script == "no-url")
        e.url.clear();
    else if (script == "no-checksum")
        e.checksumSha256.clear();
    else if (script == "incompatible")
        e.minAppVersion = QStringLiteral("99.0.0");
    else if (script == "ftp")
        e.url = QStringLiteral("ftp://host/quiz.zip");
    else if (script == "file-missing")
        e.url = QStringLiteral("file:///nonexistent/quiz.zip");
    else if (script == "404")
        f.server.respond("GET", "/f", 404, "{}");
    else if (script == "301")
        f.server.serveFile("/f", bytes, scripted([&](auto& s) { s.redirectStatus = 301; s.location = f.server.urlOf("/g"); }));
    else if (script == "extra")
        f.server.serveFile("/f", bytes, scripted([](auto& s) { s.extra = "x"; }));
    else if (script == "wrong")
        f.server.serveFile("/f", filler(3999) + "?");
    else if (script == "short")
        f.server.serveFile("/f", bytes.left(1000));
    else if (script == "stall")
        f.server.serveFile("/f", bytes, scripted([](auto& s) { s.stall = std::chrono::seconds(3); s.pieceBytes = 1000; }));
    else if (script == "refused")
        e.url = FakeHttpServer::refusedBaseUrl() + "/f";
    QCOMPARE(messageOf([&] { f.download(e); }), message);
    // One attempt and four retries. A redirect is treated like any other bad status, and its
    // target is never asked for.
    if (script == "404" || script == "301")
        QCOMPARE(f.server.requestsTo("/f"), 5);
    if (script == "301")
        QCOMPARE(f.server.requestsTo("/g"), 0);
    // The served file has the right length, so it gets as far as the checksum. Its partial file
    // must then go, or the next run would meet the same wrong bytes again.
    if (script == "wrong")
        QVERIFY(!QFile::exists(f.partialOf(e)));
    // Five attempts have four waits between them; the last failure is reported without another
    // wait.
    if (script == "extra")
        QCOMPARE(*f.waits, (std::vector<int>{250, 500, 750, 1000}));
}

void TestResourceDownload::damagedDatabasesAreRejected_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("damaged page") << "damaged";
    QTest::newRow("no lexicon table") << "no-lexicon";
    QTest::newRow("not a database") << "text";
}

void TestResourceDownload::damagedDatabasesAreRejected()
{
    QFETCH(QString, kind);
    Fixture f;
    const QString source = f.home.file("src.sqlite");
    if (kind == "damaged")
        test::writeDamagedCorpus(source);
    else if (kind == "no-lexicon")
        test::writeCorpusWithoutLexicon(source);
    else
        test::writeAll(source, filler(8192));
    const QByteArray bytes = test::readAll(source);
    f.server.serveFile("/db", bytes);
    // The checksum is computed from the bad file itself, so it matches and only the check of the
    // database content can refuse the download.
    const auto e = entryFor("zyv.sqlite", ResourceType::sqliteDatabase, f.server.urlOf("/db"), bytes);
    QCOMPARE(messageOf([&] { f.download(e); }),
             QStringLiteral("Database verification failed for zyv.sqlite; the installed database was preserved."));
    // Neither the partial nor the rejected file may stay behind in the version folder.
    QVERIFY(QDir(f.service.versionDir(e)).entryList(QDir::Files).isEmpty());
}

void TestResourceDownload::unsafeOrIncompletePacksAreRejected_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("message");
    const QByteArray good = R"({"packKind":"audio","scope":"bible"})";
    const QString unsafe = QStringLiteral("Audio pack contains an unsafe file path.");
    QTest::newRow("parent") << "../x" << good << unsafe;
    QTest::newRow("absolute") << "/x" << good << unsafe;
    // Backslashes count as separators here: from a, two steps up leave the target folder, although
    // the name contains no forward slash.
    QTest::newRow("backslashes") << "a\\..\\..\\x" << good << unsafe;
    // The empty manifest tells the test to add one only below sub/, which does not count as the
    // pack's own.
    QTest::newRow("manifest in a subfolder") << "sub/manifest.json" << QByteArray() << "Audio pack does not contain manifest.json.";
    QTest::newRow("wrong kind") << "a.mp3" << QByteArray(R"({"packKind":"game","scope":"bible"})")
                                << "Resource pack manifest has the wrong pack kind.";
    QTest::newRow("no scope") << "a.mp3" << QByteArray(R"({"packKind":"audio"})") << "Audio pack manifest does not include a scope.";
    QTest::newRow("not an object") << "a.mp3" << QByteArray("[1]") << "Resource pack manifest is not a JSON object.";
}

void TestResourceDownload::unsafeOrIncompletePacksAreRejected()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, message);
    Fixture f;
    QList<QPair<QString, QByteArray>> entries{{"a/", {}}, {name, "bytes"}};
    if (!manifest.isEmpty())
        entries.append(qMakePair(QStringLiteral("manifest.json"), manifest));
    else
        entries.append(qMakePair(QStringLiteral("sub/manifest.json"), QByteArray(R"({"scope":"bible"})")));
    const QByteArray zip = test::buildZip(entries);
    f.server.serveFile("/p", zip);
    const auto e = entryFor("heb.zip", ResourceType::audioPack, f.server.urlOf("/p"), zip);
    QCOMPARE(messageOf([&] { f.download(e); }), message);
    const QDir version(f.service.versionDir(e));
    QVERIFY(!version.exists("heb.zip.dir.extract"));
    QVERIFY(!version.exists("heb.zip.dir"));
    QVERIFY(version.exists("heb.zip"));   // the verified ZIP stays; the next run unpacks again
    // The unpack folder lies directly in the version folder, so "../x" and its backslash form
    // would have landed exactly here.
    QVERIFY(!version.exists("x"));
}

void TestResourceDownload::packsThatWouldOverwriteOrFloodAreRefused_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<QString>("message");
    const QByteArray audio = R"({"packKind":"audio","scope":"bible"})";
    const QByteArray game = R"({"packKind":"game"})";
    // The first manifest passes as audio, and writing the second over it would leave a game
    // manifest in a pack that was already accepted.
    QTest::newRow("second manifest after the checked one")
        << renamedEntries(test::buildZip({{"manifest.json", audio}, {"a.mp3", "mp3"}, {"manifest.jsoX", game}}),
                          "manifest.jsoX", "manifest.json")
        << "Resource pack contains a duplicate entry: manifest.json.";
    // The names differ as text, but gen/../manifest.json resolves to manifest.json, so duplicates
    // have to be compared by resolved path.
    QTest::newRow("manifest again under another spelling")
        << test::buildZip({{"manifest.json", audio}, {"gen/", {}}, {"gen/../manifest.json", game}})
        << "Resource pack contains a duplicate entry: manifest.json.";
    QTest::newRow("file twice")
        << renamedEntries(test::buildZip({{"manifest.json", audio}, {"gen/1.mp3", "one"}, {"gen/1.mpX", "two"}}),
                          "gen/1.mpX", "gen/1.mp3")
        << "Resource pack contains a duplicate entry: gen/1.mp3.";
    // 4 MB of zeros deflate to a few kilobytes: far beyond 8 times the archive.
    QTest::newRow("more than 8 times the archive")
        << test::buildZip({{"manifest.json", audio}, {"gen/1.mp3", QByteArray(4 * 1024 * 1024, '\0')}})
        << "Resource pack is larger than expected.";
    // The headers promise 1000 bytes while the data still inflates to 4 MB. A limit checked on
    // declared sizes alone would let this through, so the bytes really produced have to count.
    QTest::newRow("declared sizes that lie")
        << withDeclaredSize(test::buildZip({{"manifest.json", audio}, {"gen/1.mp3", QByteArray(4 * 1024 * 1024, '\0')}}),
                            "gen/1.mp3", 1000)
        << "Resource pack is larger than expected.";
}

void TestResourceDownload::packsThatWouldOverwriteOrFloodAreRefused()
{
    QFETCH(QByteArray, zip);
    QFETCH(QString, message);
    Fixture f;
    f.server.serveFile("/p", zip);
    const auto e = entryFor("heb.zip", ResourceType::audioPack, f.server.urlOf("/p"), zip);
    QCOMPARE(messageOf([&] { f.download(e); }), message);
    // A refused pack leaves neither a finished folder nor a half-filled one that a later run could
    // take for a complete pack.
    const QDir version(f.service.versionDir(e));
    QVERIFY(!version.exists("heb.zip.dir"));
    QVERIFY(!version.exists("heb.zip.dir.extract"));
}

void TestResourceDownload::gamePacksUnpackOnlyForTheirGames()
{
    Fixture f;
    // This manifest has neither a pack kind nor a scope, which an audio pack would not get away
    // with; for a game pack it is enough.
    const QByteArray zip = test::buildZip({{"images/", {}}, {"images/a.png", "png"}, {"manifest.json", R"({"id":"p"})"}});
    f.server.serveFile("/p", zip);
    auto vodavu = entryFor("pictures.zip", ResourceType::gameAssetPack, f.server.urlOf("/p"), zip);
    // The game list in the metadata is what gets this pack unpacked; the quiz entry below uses the
    // same ZIP and type without it and stays a file.
    vodavu.metadata = {{"gameIds", {"vodavu"}}};
    const auto unpacked = f.download(vodavu);
    QCOMPARE(QFileInfo(unpacked.localPath).fileName(), QStringLiteral("pictures.zip.dir"));
    QCOMPARE(test::readAll(unpacked.localPath + "/images/a.png"), QByteArray("png"));
    // An unpacked pack has two paths: localPath is the folder to use, verificationPath the ZIP
    // that the checksum belongs to.
    QCOMPARE(QFileInfo(*unpacked.verificationPath).fileName(), QStringLiteral("pictures.zip"));

    const auto quiz = f.download(entryFor("quiz.zip", ResourceType::gameAssetPack, f.server.urlOf("/p"), zip));
    QVERIFY(QFileInfo(quiz.localPath).isFile());
    QCOMPARE(quiz.verificationPath, std::optional<QString>(quiz.localPath));
    // This entry has no game list, yet it counts as extractable, so the metadata is not the only
    // thing that decides.
    QVERIFY(ResourceDownloadService::isExtractable(entryFor("zadar-songs.zip", ResourceType::gameAssetPack, "", {})));
}

void TestResourceDownload::completeRunIsReusedWithoutTransfer()
{
    Fixture f;
    const QByteArray zip = test::buildZip({{"manifest.json", R"({"scope":"bible"})"}, {"a.mp3", "mp3"}});
    f.server.serveFile("/p", zip);
    const auto e = entryFor("heb.zip", ResourceType::audioPack, f.server.urlOf("/p"), zip);
    const auto first = f.download(e);
    const auto second = f.download(e);
    QCOMPARE(f.server.requestsTo("/p"), 1);
    QCOMPARE(second.localPath, first.localPath);
    QCOMPARE(second.verificationPath, first.verificationPath);
    // The second result is made anew with a later time, although the ZIP and its folder are
    // reused.
    QVERIFY(second.updatedAt > first.updatedAt);
}

void TestResourceDownload::fileUrlIsCopied()
{
    Fixture f;
    const QByteArray bytes = filler(2048);
    test::writeAll(f.home.file("mirror/quiz.zip"), bytes);
    // A file URL takes the place of the server; size and checksum are still those of the source.
    const auto e = entryFor("quiz.zip", ResourceType::gameAssetPack, QUrl::fromLocalFile(f.home.file("mirror/quiz.zip")).toString(), bytes);
    QCOMPARE(test::readAll(f.download(e).localPath), bytes);
    auto wrong = e;
    wrong.checksumSha256 = crypto::sha256Hex("other");
    // The new id gives the entry a file name of its own, so the copy made above cannot be reused
    // and the source is really checked against the wrong checksum.
    wrong.id = QStringLiteral("quiz2.zip");
    QCOMPARE(messageOf([&] { f.download(wrong); }), QStringLiteral("Checksum mismatch for quiz2.zip."));
}

namespace {

// The process's peak resident memory since the last reset, in bytes; none where it cannot be read.
std::optional<qint64> peakResidentBytes()
{
    // The kernel reports the peak in a line such as "VmHWM: 20480 kB"; the label is cut off and
    // the number multiplied by 1024, here 20971520 bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return std::nullopt;
}

// On Linux, writing 5 to this file sets the recorded peak back to the current resident size. Where
// the file cannot be opened the result is false and the test is skipped.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// A pack of 96 MB (a recording that does not compress) unpacks entry by entry from its file: the
// archive is never held in memory whole.
void TestResourceDownload::largePackUnpacksWithoutHoldingTheArchive()
{
    // The unpacker is called directly, so the memory used by a server or a download cannot blur
    // the measurement.
    test::TestHome home;
    const QString recording = home.file(QStringLiteral("big.mp3"));
    {
        // The inner block closes the file, and so flushes it, before libzip reads it.
        QFile out(recording);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 96; ++i) {
            // Random words cannot be compressed: 1 MB holds 262144 of them, and a new set is drawn
            // for each of the 96 chunks.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            QCOMPARE(out.write(chunk), chunk.size());
        }
    }
    const QString zipPath = home.file(QStringLiteral("heb.zip"));
    {
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(archive);
        // libzip does not copy this buffer and is told not to free it, so the bytes have to stay
        // valid until zip_close.
        static const QByteArray manifest = R"({"packKind":"audio","scope":"bible"})";
        zip_source_t* m = zip_source_buffer(archive, manifest.constData(), zip_uint64_t(manifest.size()), 0);
        QVERIFY(zip_file_add(archive, "manifest.json", m, ZIP_FL_ENC_UTF_8) >= 0);
        // Length -1 means up to the end of the file. The recording is streamed from disk, so
        // building the archive does not load it whole either.
        zip_source_t* r = zip_source_file(archive, QFile::encodeName(recording).constData(), 0, -1);
        const zip_int64_t index = zip_file_add(archive, "gen/1.mp3", r, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        // Stored without compression, the archive is as large as the recording, so holding it in
        // memory would show clearly.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // The entries are read and written only now, which is why the recording may be deleted
        // after this call and not before.
        QCOMPARE(zip_close(archive), 0);
    }
    QFile::remove(recording);
    // Reset after the archive is built, so that the peak reached while building it does not hide
    // the growth caused by unpacking.
    if (!resetPeakResident() || !peakResidentBytes())
        QSKIP("the peak resident memory cannot be measured here");
    const qint64 before = *peakResidentBytes();
    ResourceManifestEntry e;
    e.id = QStringLiteral("heb.zip");
    e.type = ResourceType::audioPack;
    const QString folder = unpackResourcePack(zipPath, e, home.path());
    const qint64 grown = *peakResidentBytes() - before;
    QCOMPARE(QFileInfo(folder + QStringLiteral("/gen/1.mp3")).size(), qint64(96) * 1024 * 1024);
    // The limit is a third of the archive's 96 MB: it leaves room for buffers but not for the
    // whole file. The shift by 20 turns bytes into megabytes for the message.
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QStringLiteral("the peak grew by %1 MB").arg(grown >> 20)));
}

ZYV_TEST_MAIN(TestResourceDownload)
} // namespace tst_resource_download
#include "tst_resource_download.moc"
