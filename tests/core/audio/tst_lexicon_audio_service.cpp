/*
 * Drives PackLexiconAudioService over real repositories, download and update services, with a
 * local test server in place of the network. The tests check which pack is chosen for a word or
 * for a whole language, how often the manifest and the packs are fetched, and which failures reach
 * the caller. The request and download counters of the server are the main evidence, so a test
 * that counts starts with a fresh Harness. Packs have to be added and then published before the
 * service is asked.
 */
#include "core/audio/installed_audio_pack_repository.h"
#include "core/audio/pack_lexicon_audio_service.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "support/audio_pack_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using test::runTask;
using test::wordFile;

namespace tst_lexicon_audio_service {

namespace {

// Metadata of a pack that names its words. The keys go in as given, so a test can list the short
// "G25" while the file in the pack is called G0025.mp3, and the service has to match the two.
json listing(const QString& language, const QStringList& keys)
{
    json strongs = json::array();
    for (const auto& k : keys)
        strongs.push_back(k.toStdString());
    return {{"scope", "lexicon"}, {"language", language.toStdString()}, {"coverage", json{{"strongs", strongs}}}};
}

// Members are built in the order written and destroyed in reverse. The service comes last because
// it is constructed from the four objects before it, and the database comes after the folder that
// holds its file.
struct Harness {
    test::TestHome home;
    test::AudioPackServer server;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};
    // Nothing in the harness creates this folder, so it adds no packs of its own to a test.
    InstalledAudioPackRepository packs{versions, {home.file("nowhere")}};
    UpdateCheckService updates{std::make_shared<RemoteDuvManifestService>(ZYVApiConfig::forBaseUrl(server.http.baseUrl()))};
    ResourceDownloadService downloads{[this] {
        ResourceDownloadService::Options o;
        o.supportDir = home.file("support");
        // With a single attempt a failed download is not repeated, which keeps the counts on the
        // server exact.
        o.attempts = 1;
        return o;
    }()};
    PackLexiconAudioService service{packs, updates, downloads, versions};

    // Makes a pack look installed by an earlier run: the files are written first, then a version
    // row that points to their folder. The server is never told about it.
    void installLocally(const QString& id, const QString& language, const QList<test::PackFile>& files,
                        const QString& checksum = "abc")
    {
        const QString folder = home.file("installed/" + id);
        test::writeAudioPack(folder, "lexicon", language, files);
        versions.saveResourceVersion({id, "1", checksum, folder, UtcTime::now(), {}}, "audio_pack");
    }
};

// Sets just the three fields the ranking tests vary; everything else in the entry keeps its
// default.
ResourceManifestEntry entry(const QString& id, const json& metadata, ResourceType type = ResourceType::audioPack)
{
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.metadata = metadata;
    return e;
}

} // namespace

class TestLexiconAudioService : public QObject {
    Q_OBJECT
private slots:
    void installedWordNeedsNoRequest();
    void packRanks_data();
    void packRanks();
    void wordAndLanguageChoosePacks();
    void currentBestCandidateIsNotDownloadedAgain();
    void twoCallersOneDownload();
    void prefetchTakesTheFirstKeys();
    void failuresPassOnExceptInPrefetch();
};

void TestLexiconAudioService::installedWordNeedsNoRequest()
{
    Harness h;
    h.installLocally("audio-lexicon-hebrew", "hebrew", {wordFile("H0430.mp3")});
    // Aramaic words are answered from the Hebrew pack, and " H430 " is trimmed and padded to H0430
    // before the lookup.
    const auto source = runTask(h.service.audioFor(BiblicalLanguage::aramaic, " H430 "));
    QVERIFY(source);
    QCOMPARE(source->id, QString("lexicon.hebrew.H0430"));
    // Installed coverage answers even though words are missing.
    QCOMPARE(runTask(h.service.coverage(BiblicalLanguage::hebrew)), QSet<QString>{"H0430"});
    // A blank key gives no source, and an empty one lets ensureStrongPack end quietly. The request
    // count below covers these calls too.
    QVERIFY(!runTask(h.service.audioFor(BiblicalLanguage::hebrew, "  ")));
    runTask(h.service.ensureStrongPack(BiblicalLanguage::hebrew, ""));
    QCOMPARE(h.server.http.requestCount(), 0);
}

// A lower rank wins and an empty rank means that the pack is no candidate. Rows with `none` ask
// for a whole language, rows with `g25` for one word.
void TestLexiconAudioService::packRanks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<json>("metadata");
    QTest::addColumn<std::optional<QString>>("word");
    QTest::addColumn<std::optional<int>>("rank");
    const std::optional<QString> none;
    const std::optional<QString> g25("G0025");
    QTest::newRow("whole, language job") << "audio-lexicon-greek.zip" << json::object() << none << std::optional<int>(0);
    // The id matches in capitals and without ".zip". For a word the whole pack gets 2, behind the
    // 0 of a pack that lists the word, since it does not say whether it holds it.
    QTest::newRow("whole without .zip, word job") << "AUDIO-LEXICON-GREEK" << json::object() << g25 << std::optional<int>(2);
    QTest::newRow("listing pack, word job") << "w1" << listing("greek", {"G25"}) << g25 << std::optional<int>(0);
    QTest::newRow("listing pack, language job") << "w1" << listing("greek", {"G25"}) << none << std::optional<int>(1);
    // A listing that lacks the word rules the pack out instead of ranking it low.
    QTest::newRow("pack lacking the word") << "w2" << listing("greek", {"G26"}) << g25 << std::optional<int>();
    QTest::newRow("other language") << "w1" << listing("hebrew", {"G25"}) << g25 << std::optional<int>();
    // The scope is "bible", yet the id contains "lexicon-greek". That is enough for rank 4 in a
    // language job, but not for a word job, as the next row shows.
    QTest::newRow("id naming the language, language job")
        << "extra-lexicon-greek-2.zip" << json{{"scope", "bible"}} << none << std::optional<int>(4);
    QTest::newRow("id naming the language, word job")
        << "extra-lexicon-greek-2.zip" << json{{"scope", "bible"}} << g25 << std::optional<int>();
}

void TestLexiconAudioService::packRanks()
{
    QFETCH(QString, id);
    QFETCH(json, metadata);
    QFETCH(std::optional<QString>, word);
    QFETCH(std::optional<int>, rank);
    QCOMPARE(PackLexiconAudioService::packRank(entry(id, metadata), "greek", word), rank);
    // The same id and metadata under another resource type never rank.
    QCOMPARE(PackLexiconAudioService::packRank(entry(id, metadata, ResourceType::gameAssetPack), "greek", word),
             std::optional<int>());
}

void TestLexiconAudioService::wordAndLanguageChoosePacks()
{
    {
        Harness h;
        h.server.addPack("audio-lexicon-greek.zip", "lexicon", "greek", {wordFile("G0001.mp3")}, json{{"scope", "lexicon"}});
        // The wanted pack is added second here, and again in the other half of the test, so taking
        // the first one added would fail both times.
        h.server.addPack("greek-words-1.zip", "lexicon", "greek", {wordFile("G0025.mp3")}, listing("greek", {"G25"}));
        h.server.publish();
        const auto source = runTask(h.service.audioFor(BiblicalLanguage::greek, "G25"));
        QVERIFY(source);
        QCOMPARE(h.server.downloads("greek-words-1.zip"), 1);
        QCOMPARE(h.server.downloads("audio-lexicon-greek.zip"), 0);
    }
    // A new harness, because the pack installed in the first half would already answer for Greek.
    Harness h;
    h.server.addPack("greek-words-1.zip", "lexicon", "greek", {wordFile("G0025.mp3")}, listing("greek", {"G25"}));
    h.server.addPack("audio-lexicon-greek.zip", "lexicon", "greek", {wordFile("G0001.mp3")}, json{{"scope", "lexicon"}});
    h.server.publish();
    // G0025 is missing from the result because only the whole pack was fetched and coverage counts
    // installed words.
    QCOMPARE(runTask(h.service.coverage(BiblicalLanguage::greek)), QSet<QString>{"G0001"});
    QCOMPARE(h.server.downloads("audio-lexicon-greek.zip"), 1);
    QCOMPARE(h.server.downloads("greek-words-1.zip"), 0);
}

void TestLexiconAudioService::currentBestCandidateIsNotDownloadedAgain()
{
    Harness h;
    h.server.addPack("audio-lexicon-hebrew.zip", "lexicon", "hebrew", {wordFile("H0001.mp3")}, json::object());
    h.server.publish();
    runTask(h.service.ensureLanguagePack(BiblicalLanguage::hebrew));
    QCOMPARE(h.server.downloads("audio-lexicon-hebrew.zip"), 1);
    // H0002 is in no pack: the best candidate is the current whole pack, so nothing downloads.
    QVERIFY(!runTask(h.service.audioFor(BiblicalLanguage::hebrew, "H2")));
    QCOMPARE(h.server.downloads("audio-lexicon-hebrew.zip"), 1);
    // One request comes from ensureLanguagePack and one from the lookup of H0002, which has to
    // consult the manifest before it can give up.
    QCOMPARE(h.server.manifestRequests(), 2);
}

void TestLexiconAudioService::twoCallersOneDownload()
{
    Harness h;
    h.server.addPack("audio-lexicon-greek.zip", "lexicon", "greek", {wordFile("G0025.mp3")}, json::object());
    h.server.publish();
    // Both tasks are started before either is finished, and they spell the same word differently.
    // The second must join the work of the first, which the counts of one below show.
    test::StartedTask<std::optional<LexiconAudioSource>> first(h.service.audioFor(BiblicalLanguage::greek, "G25"));
    test::StartedTask<std::optional<LexiconAudioSource>> second(h.service.audioFor(BiblicalLanguage::greek, "G0025"));
    QVERIFY(first.finish());
    QVERIFY(second.finish());
    QCOMPARE(h.server.manifestRequests(), 1);
    QCOMPARE(h.server.downloads("audio-lexicon-greek.zip"), 1);
}

void TestLexiconAudioService::prefetchTakesTheFirstKeys()
{
    Harness h;
    // One pack for each word, so the download counts tell which keys were taken.
    for (const QString& key : QStringList{"H0001", "H0002", "H0003"})
        h.server.addPack("words-" + key, "lexicon", "hebrew", {wordFile(key + ".mp3")}, listing("hebrew", {key}));
    h.server.publish();
    // The limit is 2. The blank key is skipped without using a place, but "x" takes the second one
    // although no pack has it, so H2 and H3 are not reached.
    runTask(h.service.prefetchForStrongKeys(BiblicalLanguage::hebrew, 2, {"H1", "  ", "x", "H2", "H3"}));
    QCOMPARE(h.server.downloads("words-H0001"), 1);
    QCOMPARE(h.server.downloads("words-H0002") + h.server.downloads("words-H0003"), 0);
    QCOMPARE(h.server.manifestRequests(), 2);   // H0001, then x
}

void TestLexiconAudioService::failuresPassOnExceptInPrefetch()
{
    Harness h;
    h.server.failManifest();
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(h.service.audioFor(BiblicalLanguage::greek, "G1")));
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(h.service.coverage(BiblicalLanguage::greek)));
    // The failure for G1 is swallowed and G2 is still tried.
    runTask(h.service.prefetchForStrongKeys(BiblicalLanguage::greek, 5, {"G1", "G2"}));
    // One request from audioFor, one from coverage and two from the prefetch.
    QCOMPARE(h.server.manifestRequests(), 4);
}

ZYV_TEST_MAIN(TestLexiconAudioService)
} // namespace tst_lexicon_audio_service
#include "tst_lexicon_audio_service.moc"
