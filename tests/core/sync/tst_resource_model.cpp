/*
 * Checks how resource manifest entries are read, written back and judged: which key wins, what
 * makes reading fail, whether an entry suits the installed app and which of two entries is newer.
 * Single entries are mainly built by laying a test's JSON over a minimal valid object, so a row
 * states just the keys it is about. Rows carry that JSON as bytes, and the slot that runs them
 * parses it. The last test leaves JSON behind: it saves version records in a database under a
 * temporary home and asks the resolver which of them lead to a file.
 */
#include "core/sync/resource_model.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace zyv;
using test::runTask;

namespace {

// Gives the two values an entry cannot be read without, then lets the caller's keys replace or
// extend them: {"id":"only"} replaces "x" and keeps the time. The argument has to be a JSON
// object, since the loop asks its iterator for keys.
json entryJson(json extra)
{
    json e = {{"id", "x"}, {"updated_at", "2024-01-15T08:30:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e[it.key()] = it.value();
    return e;
}

ResourceManifestEntry entry(json extra) { return ResourceManifestEntry::fromJson(entryJson(std::move(extra))); }

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies rows, and the
// slot of the same name without that ending runs once per row, so the two names must stay in step.
class TestResourceModel : public QObject {
    Q_OBJECT
private slots:
    void readsKeysInOrderOfPreference();
    void readsConvertedValues_data();
    void readsConvertedValues();
    void typeNames();
    void writtenEntryReadsBackUnchanged();
    void manifestDocument();
    void compatibility_data();
    void compatibility();
    void ordering_data();
    void ordering();
    void mapPackDependencies();
    void resolver();
};

void TestResourceModel::readsKeysInOrderOfPreference()
{
    // Both id keys are present, so this shows that resource_id wins over id. The numeric version
    // is expected back as text.
    const auto both = ResourceManifestEntry::fromJson(
        {{"resource_id", "a"}, {"id", "b"}, {"version", 3}, {"download_url", "https://h/f"}, {"updated_at", "2024-01-15T08:30:00Z"}});
    QCOMPARE(both.id, QStringLiteral("a"));
    QCOMPARE(both.version, QStringLiteral("3"));
    QCOMPARE(both.localPath, QStringLiteral("https://h/f"));   // no local_path: the URL
    QCOMPARE(both.minAppVersion, QStringLiteral("0.1.0"));
    QVERIFY(!both.required);
    QCOMPARE(both.sizeBytes, int64_t(0));
    QCOMPARE(entry({{"id", "only"}}).id, QStringLiteral("only"));
    // A null value counts as absent, so the next key is read.
    QCOMPARE(entry({{"checksum", nullptr}, {"checksumSha256", "ab"}}).checksumSha256, QStringLiteral("ab"));
    // Read on its own, an entry without updated_at is an error. Inside a manifest the document's
    // generated_at can stand in for it, as manifestDocument shows.
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError, ResourceManifestEntry::fromJson({{"id", "x"}}));
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError,
                             ResourceManifestEntry::fromJson({{"id", "x"}, {"updated_at", "yesterday"}}));
}

void TestResourceModel::readsConvertedValues_data()
{
    // Each row states both expected values although it sets one key, so the field left out is
    // checked for its default of false or 0.
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("required");
    QTest::addColumn<qint64>("size");
    QTest::newRow("is_required TRUE") << QByteArray(R"({"is_required":"TRUE"})") << true << qint64(0);
    // Text counts as true when it spells "true" in capitals, but "yes" does not, and it gives
    // false instead of an error.
    QTest::newRow("is_required yes") << QByteArray(R"({"is_required":"yes"})") << false << qint64(0);
    QTest::newRow("required true") << QByteArray(R"({"required":true})") << true << qint64(0);
    QTest::newRow("file_size text") << QByteArray(R"({"file_size":"1024"})") << false << qint64(1024);
    // The whole text has to be a number: "1 KB" gives 0, not 1.
    QTest::newRow("file_size 1 KB") << QByteArray(R"({"file_size":"1 KB"})") << false << qint64(0);
    QTest::newRow("sizeBytes number") << QByteArray(R"({"sizeBytes":77})") << false << qint64(77);
}

void TestResourceModel::readsConvertedValues()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, required);
    QFETCH(qint64, size);
    const auto e = entry(jsonutil::parse(extra));
    QCOMPARE(e.required, required);
    // QCOMPARE wants the same type on both sides, and qint64 and int64_t can be different types of
    // the same width, hence the cast.
    QCOMPARE(e.sizeBytes, int64_t(size));
}

void TestResourceModel::typeNames()
{
    // Several names may be read for one type, but a single name is written: game_asset_pack goes
    // in and game_pack comes out.
    QVERIFY(entry({{"type", "game_asset_pack"}}).toJson()["type"] == "game_pack");
    const auto map = entry({{"resource_type", "historical_map_pack"}});
    QCOMPARE(map.type, ResourceType::mapTimelinePack);
    QVERIFY(map.toJson()["type"] == "map_timeline_pack");
    // Type names are case-sensitive, and a name that is not recognised becomes unknown instead of
    // failing the entry.
    QCOMPARE(entry({{"type", "Audio_pack"}}).type, ResourceType::unknown);
    QCOMPARE(fromWireName(std::nullopt), ResourceType::unknown);
}

void TestResourceModel::writtenEntryReadsBackUnchanged()
{
    const auto e = entry({{"type", "sqlite_database"}, {"version", "2024.01.15.1"}, {"checksum", "AB"},
                          {"download_url", "https://h/zyv.sqlite"}, {"local_path", "/srv/zyv.sqlite"},
                          {"required_app_version", "1.2.3+4"}, {"is_required", true}, {"file_size", 9},
                          {"metadata", {{"resourceRevision", 7}, {"k", {1, 2}}}}});
    const json written = e.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The lists are compared in sequence, so the order of the written keys counts as well as their
    // names. A json type that sorted its keys would put checksumSha256 first and fail here.
    QCOMPARE(keys, (std::vector<std::string>{"id", "type", "version", "checksumSha256", "url", "minAppVersion",
                                             "required", "sizeBytes", "local_path", "updated_at", "metadata"}));
    QVERIFY(written["updated_at"] == "2024-01-15T08:30:00.000Z");
    // Reading must accept the names that writing uses. Comparing the two JSON forms covers the
    // metadata and the optional fields in one step.
    QVERIFY(ResourceManifestEntry::fromJson(written).toJson() == written);
}

void TestResourceModel::manifestDocument()
{
    // Entry "a" has no time and takes generated_at, 1 February; entry "b" keeps its own, 1 March.
    const auto manifest = ResourceManifest::fromJson(jsonutil::parse(QByteArray(
        R"({"generated_at":"2024-02-01T00:00:00Z","resources":[{"id":"a"},{"id":"b","updated_at":"2024-03-01T00:00:00Z"}]})")));
    QCOMPARE(manifest.resources.size(), size_t(2));
    QCOMPARE(manifest.resources[0].updatedAt, *UtcTime::parse("2024-02-01T00:00:00Z"));
    QCOMPARE(manifest.resources[1].updatedAt, *UtcTime::parse("2024-03-01T00:00:00Z"));
    // Missing keys are allowed and give an empty manifest, whereas a key that is present with the
    // wrong type throws, as the next checks show.
    QVERIFY(ResourceManifest::fromJson(json::object()).resources.empty());
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError, ResourceManifest::fromJson({{"resources", "none"}}));
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError, ResourceManifest::fromJson({{"generated_at", 5}}));
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError, ResourceManifest::fromJson({{"resources", {1}}}));
    // One unreadable entry fails the whole manifest.
    QVERIFY_THROWS_EXCEPTION(ResourceManifestFormatError,
                             ResourceManifest::fromJson({{"generated_at", "2024-02-01T00:00:00Z"},
                                                         {"resources", {{{"id", "a"}, {"updated_at", "bad"}}}}}));
}

void TestResourceModel::compatibility_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("compatible");
    // The slot pairs this version with build 12, so a requirement of 1.4.2+13 fails and 1.4.2+12
    // passes.
    const QString v = QStringLiteral("1.4.2");
    QTest::newRow("same version") << v << QByteArray(R"({"minAppVersion":"1.4.2"})") << true;
    QTest::newRow("build too low") << v << QByteArray(R"({"minAppVersion":"1.4.2+13"})") << false;
    QTest::newRow("build enough") << v << QByteArray(R"({"minAppVersion":"1.4.2+12"})") << true;
    QTest::newRow("older required") << v << QByteArray(R"({"minAppVersion":"1.4.1"})") << true;
    // Parts compare as numbers: 10 is above 4, so 1.10.0 is too new. Compared as text it would
    // sort below 1.4.2 and pass.
    QTest::newRow("numbers not text") << v << QByteArray(R"({"minAppVersion":"1.10.0"})") << false;
    // A version without three parts gives false on either side; the next row has it in the
    // installed version.
    QTest::newRow("two parts") << v << QByteArray(R"({"minAppVersion":"1.4"})") << false;
    QTest::newRow("installed two parts") << QStringLiteral("1.4") << QByteArray(R"({})") << false;
    // The entry's own minimum falls back to 0.1.0 and is met, so it is the metadata's 1.5.0 that
    // refuses. Both minimums have to hold.
    QTest::newRow("metadata version too") << v << QByteArray(R"({"metadata":{"minAppVersion":"1.5.0"}})") << false;
    QTest::newRow("min build") << v << QByteArray(R"({"metadata":{"minimumAppBuild":13}})") << false;
    QTest::newRow("min build met") << v << QByteArray(R"({"metadata":{"minAppBuild":"12"}})") << true;
    // A build minimum that cannot be read as a number refuses the entry; it is not ignored.
    QTest::newRow("min build text") << v << QByteArray(R"({"metadata":{"minAppBuild":"abc"}})") << false;
    // The schema limit applies to databases, here told by the id's ending as no type is given.
    // Schema 2 is refused for zyv.sqlite but accepted for a.zip, and the text "1" is refused where
    // the number 1 passes.
    QTest::newRow("schema 2 db") << v << QByteArray(R"({"id":"zyv.sqlite","metadata":{"schemaVersion":2}})") << false;
    QTest::newRow("schema text db") << v << QByteArray(R"({"id":"m.db","metadata":{"schemaVersion":"1"}})") << false;
    QTest::newRow("schema 1 db") << v << QByteArray(R"({"type":"sqlite_database","metadata":{"schemaVersion":1}})") << true;
    QTest::newRow("schema 2 pack") << v << QByteArray(R"({"id":"a.zip","metadata":{"schemaVersion":2}})") << true;
}

void TestResourceModel::compatibility()
{
    QFETCH(QString, installed);
    QFETCH(QByteArray, extra);
    QFETCH(bool, compatible);
    QCOMPARE(resourceIsCompatible(entry(jsonutil::parse(extra)), InstalledAppVersion{installed, 12}), compatible);
}

void TestResourceModel::ordering_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("sign");
    // Revision 7 beats "5" although version 9.0.0 is higher, so versions count only once revisions
    // do not decide. A revision given as text is compared as a number.
    QTest::newRow("revision wins") << QByteArray(R"({"version":"1.0.0","metadata":{"resourceRevision":7}})")
                                   << QByteArray(R"({"version":"9.0.0","metadata":{"resourceRevision":"5"}})") << 1;
    QTest::newRow("equal revisions, versions") << QByteArray(R"({"version":"1.2.0","metadata":{"resourceRevision":5}})")
                                               << QByteArray(R"({"version":"1.10.0","metadata":{"resourceRevision":5}})") << -1;
    QTest::newRow("dated revisions") << QByteArray(R"({"version":"2024.02.01.1"})")
                                     << QByteArray(R"({"version":"2024.01.15.9"})") << 1;
    // Both versions reduce to 1.0.0, so the later updated_at decides: 16 January against the
    // default 15 January.
    QTest::newRow("same numbers, times") << QByteArray(R"({"version":"1.0.0-a","updated_at":"2024-01-16T00:00:00Z"})")
                                         << QByteArray(R"({"version":"1.0.0-b"})") << 1;
    QTest::newRow("no numbers, same time") << QByteArray(R"({"version":"x"})") << QByteArray(R"({"version":"y"})") << 0;
}

void TestResourceModel::ordering()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, sign);
    const int result = compareResourceUpdates(entry(jsonutil::parse(a)), entry(jsonutil::parse(b)));
    // Reduces the result to -1, 0 or 1, because the size of the number carries no meaning.
    // Swapping the arguments must then flip the sign, which sorting relies on.
    QCOMPARE((result > 0) - (result < 0), sign);
    const int reverse = compareResourceUpdates(entry(jsonutil::parse(b)), entry(jsonutil::parse(a)));
    QCOMPARE((reverse > 0) - (reverse < 0), -sign);
}

void TestResourceModel::mapPackDependencies()
{
    // Entries are trimmed, and blanks, non-text values and the pack's own id are dropped. " x "
    // gives x, "y " is the pack itself, "" and 4 go, and the text "y, z" is split at the comma and
    // adds z.
    const auto pack = entry({{"id", "y"}, {"type", "map_timeline_pack"},
                             {"metadata", {{"assetIds", {" x ", "y ", "", 4}}, {"asset_ids", "y, z"}, {"svgResourceIds", "  "}}}});
    QCOMPARE(pack.mapTimelineDependencyResourceIds(), (QStringList{"x", "z"}));
    // With another id, y is a real dependency; it stands in both lists but is returned once.
    const auto other = entry({{"id", "q"}, {"type", "map_timeline_pack"}, {"metadata", {{"assetIds", {"x", "y"}}, {"asset_ids", "y, z"}}}});
    QCOMPARE(other.mapTimelineDependencyResourceIds(), (QStringList{"x", "y", "z"}));
    QVERIFY(entry({{"type", "audio_pack"}, {"metadata", {{"assetIds", {"x"}}}}}).mapTimelineDependencyResourceIds().isEmpty());
}

void TestResourceModel::resolver()
{
    test::TestHome home;
    auto db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions(*db);
    const QString file = home.file("zyv.sqlite");
    QFile f(file);
    // An empty file is enough, as the resolver is asked about the path and not the content.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(QDir().mkpath(home.file("pack.dir")));
    const UtcTime now = UtcTime::now();
    versions.saveResourceVersion({"db", "1", "c", file, now, {}}, "sqlite_database");
    versions.saveResourceVersion({"pack", "1", "c", home.file("pack.dir"), now, {}}, "audio_pack");
    versions.saveResourceVersion({"blank", "1", "c", "  ", now, {}}, "audio_pack");
    versions.saveResourceVersion({"gone", "1", "c", home.file("gone.sqlite"), now, {}}, "sqlite_database");

    ResourceResolver resolver(versions);
    QCOMPARE(runTask(resolver.resolvedLocalPath("db")), std::optional<QString>(file));
    QCOMPARE(runTask(resolver.resolvedLocalPath("pack")), std::nullopt);   // a folder never resolves
    QCOMPARE(runTask(resolver.resolvedLocalPath("blank")), std::nullopt);
    QCOMPARE(runTask(resolver.resolvedLocalPath("gone")), std::nullopt);
    QCOMPARE(runTask(resolver.resolvedLocalPath("none")), std::nullopt);
    // A folder counts as existing here although the resolver refuses it, so the two checks cannot
    // replace each other.
    QVERIFY(runTask(resourcePathExists(home.file("pack.dir"))));
    QVERIFY(!runTask(resourcePathExists(home.file("gone.sqlite"))));
}

ZYV_TEST_MAIN(TestResourceModel)
#include "tst_resource_model.moc"
