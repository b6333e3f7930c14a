/*
 * Tests how audio for a dictionary word or a Bible verse is found among installed packs, loose
 * development files and word audio shipped with the program. Most tests record a pack through
 * PackHome, write its files into the folder it returns, then ask a repository taken from the same
 * PackHome. The resource rows in that home's user database connect the packs on disk to the
 * repository. Lookups are tasks, which runTask drives to their result, passing a failure on as an
 * exception.
 */
#include "core/audio/bundled_word_audio.h"
#include "core/audio/installed_audio_pack_repository.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/sqlite/database.h"
#include "support/audio_pack_fixtures.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <limits>

using namespace zyv;
using test::runTask;
using test::wordFile;
using test::verseFile;

// addColumn and QFETCH need a type known to Qt's meta-type system. The macro must stand outside
// any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(QList<zyv::test::PackFile>)

namespace {

// A home with a user database and packs recorded as installed.
struct PackHome {
    // The order of these three members matters: the database file lies in the home and the
    // versions repository works on the database. They are built in this order and destroyed in
    // reverse, so nothing outlives what it rests on.
    test::TestHome home;
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};

    // Only writes the database row; the folder is returned for the caller to fill, usually with
    // writeAudioPack.
    QString install(const QString& id)
    {
        const QString folder = home.file("packs/" + id);
        versions.saveResourceVersion({id, "1", "abc", folder, UtcTime::now(), {}}, "audio_pack");
        return folder;
    }
    InstalledAudioPackRepository repository(QStringList developmentRoots = {})
    {
        // An empty list is replaced by a folder that no test creates, so such a repository can
        // answer from installed packs only and no loose file can make a test pass by accident.
        if (developmentRoots.isEmpty())
            developmentRoots = {home.file("nowhere")};
        return InstalledAudioPackRepository(versions, developmentRoots);
    }
};

// Turns "no audio" into an empty string, so a data row can expect it with "". QCOMPARE treats a
// null QString and an empty one as equal.
QString fileName(const std::optional<LexiconAudioSource>& source)
{
    return source ? QFileInfo(source->filePath).fileName() : QString();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Tests that need a home build their own PackHome, so
// no rows or files carry over from one test or data row to the next.
class TestAudioPacks : public QObject {
    Q_OBJECT
private slots:
    void normalisesKeys_data();
    void normalisesKeys();
    void bookCodesAndNumbers();
    void wordLookups_data();
    void wordLookups();
    void smallerResourceIdWins();
    void packLevelChecks_data();
    void packLevelChecks();
    void verseEntries();
    void wholeBibleKeepsTheFirstPlayableEntry();
    void developmentFolder();
    void failedBuildStaysUntilClearCache();
    void shippedWordAudioIsRecorded();
};

void TestAudioPacks::normalisesKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("padded") << "H1" << std::optional<QString>("H0001");
    QTest::newRow("suffix upper-cased") << "G25a" << std::optional<QString>("G0025A");
    // Zeros go before padding: 00012 becomes 12, then 0012. Padding alone would leave five digits
    // and miss the key H0012.
    QTest::newRow("leading zeros dropped first") << "H00012" << std::optional<QString>("H0012");
    QTest::newRow("five digits stay") << "H12345" << std::optional<QString>("H12345");
    QTest::newRow("trimmed") << "  G3056 " << std::optional<QString>("G3056");
    QTest::newRow("lower-case letter is no key") << "h1" << std::optional<QString>("h1");
    QTest::newRow("other text unchanged") << " x-1 " << std::optional<QString>("x-1");
    // The expected value is an optional without a value, which is not the same as one holding an
    // empty string.
    QTest::newRow("blank") << "   " << std::optional<QString>();
}

void TestAudioPacks::normalisesKeys()
{
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(normalizedLexiconAudioKey(key), expected);
}

void TestAudioPacks::bookCodesAndNumbers()
{
    QCOMPARE(bibleAudioBookCode(1), std::optional<QString>("GEN"));
    // Ruth at 31 shows that books are numbered in the order of the Hebrew Bible; in the usual
    // English order Ruth is eighth.
    QCOMPARE(bibleAudioBookCode(31), std::optional<QString>("RUT"));
    QCOMPARE(bibleAudioBookCode(43), std::optional<QString>("JHN"));
    QCOMPARE(bibleAudioBookCode(66), std::optional<QString>("REV"));
    QVERIFY(!bibleAudioBookCode(0));
    QVERIFY(!bibleAudioBookCode(67));
    QCOMPARE(bibleAudioNumber(1), QString("001"));
    QCOMPARE(bibleAudioNumber(150), QString("150"));
    // Three digits is a minimum width: longer numbers are kept whole, not cut.
    QCOMPARE(bibleAudioNumber(1234), QString("1234"));
}

void TestAudioPacks::wordLookups_data()
{
    QTest::addColumn<QList<test::PackFile>>("files");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");   // file name, empty for none
    QTest::newRow("exact") << QList{wordFile("a/H0001.mp3")} << "H1" << "H0001.mp3";
    // The entry's own key is normalised too, so H7 in the list answers a lookup for H0007,
    // whatever the file is called.
    QTest::newRow("strongs wins over the name") << QList{wordFile("x.mp3", "H7")} << "H0007" << "x.mp3";
    QTest::newRow("base name that is no key") << QList{wordFile("audio/h1.mp3")} << "h1" << "h1.mp3";
    // Variant B is listed before A, yet A is expected: the variants are taken in key order, not in
    // list order.
    QTest::newRow("base key finds first variant")
        << QList{wordFile("b.mp3", "H0001B"), wordFile("a.mp3", "H0001A")} << "H0001" << "a.mp3";
    QTest::newRow("variant has no fallback") << QList{wordFile("a.mp3", "H0001")} << "H0001A" << "";
    QTest::newRow("1,023 bytes is too short") << QList{wordFile("H0002.mp3", {}, 1023)} << "H2" << "";
    QTest::newRow("1,024 bytes plays") << QList{wordFile("H0002.mp3", {}, 1024)} << "H2" << "H0002.mp3";
    QTest::newRow("upper-case extension is skipped") << QList{wordFile("H0003.MP3")} << "H3" << "";
    QTest::newRow("listed but missing") << QList{test::PackFile{json{{"path", "H0004.mp3"}}, {}}} << "H4" << "";
    // H5 and H0005 normalise to the same key, so these two entries compete, and here list order
    // decides.
    QTest::newRow("first entry of a key wins")
        << QList{wordFile("one.mp3", "H5"), wordFile("two.mp3", "H0005")} << "H5" << "one.mp3";
}

void TestAudioPacks::wordLookups()
{
    QFETCH(QList<test::PackFile>, files);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    PackHome h;
    test::writeAudioPack(h.install("audio-lexicon-hebrew.zip"), "lexicon", "hebrew", files);
    auto repo = h.repository();
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::hebrew, key))), expected);
    // Aramaic shares the Hebrew folder; Greek does not.
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::aramaic, key))), expected);
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::greek, key))), QString());
}

void TestAudioPacks::smallerResourceIdWins()
{
    PackHome h;
    test::writeAudioPack(h.install("b-pack"), "lexicon", "hebrew", {wordFile("H0001.mp3")});
    // Recorded after b-pack, so a-pack can win only by its id, not by order of installation.
    test::writeAudioPack(h.install("a-pack"), "lexicon", "hebrew", {wordFile("H0001.mp3")});
    auto repo = h.repository();
    const auto source = runTask(repo.lexiconAudioFor(BiblicalLanguage::hebrew, "H1"));
    // A failed QVERIFY returns from the test at once, which keeps the lines below from reading an
    // empty optional.
    QVERIFY(source);
    QCOMPARE(source->filePath, QDir::cleanPath(h.home.file("packs/a-pack/H0001.mp3")));
    QCOMPARE(source->id, QString("lexicon.hebrew.H0001"));
    QCOMPARE(source->strongsKey, QString("H0001"));
}

void TestAudioPacks::packLevelChecks_data()
{
    QTest::addColumn<json>("extra");
    QTest::addColumn<bool>("read");
    QTest::newRow("kind audio") << json::object() << true;
    // A pack may leave out its kind and still be read, whereas the last row shows that a missing
    // language rules it out.
    QTest::newRow("no kind") << json{{"packKind", nullptr}} << true;
    QTest::newRow("snake-case kind") << json{{"packKind", nullptr}, {"pack_kind", "audio"}} << true;
    QTest::newRow("another kind") << json{{"packKind", "songs"}} << false;
    QTest::newRow("another scope") << json{{"scope", "bible"}} << false;
    QTest::newRow("another language") << json{{"language", "greek"}} << false;
    QTest::newRow("no language") << json{{"language", nullptr}} << false;
}

void TestAudioPacks::packLevelChecks()
{
    QFETCH(json, extra);
    QFETCH(bool, read);
    PackHome h;
    test::writeAudioPack(h.install("p"), "lexicon", "hebrew", {wordFile("H0001.mp3")}, extra);
    auto repo = h.repository();
    // Coverage lists the keys that packs supply, so a pack turned away as a whole leaves H0001
    // out.
    QCOMPARE(runTask(repo.lexiconCoverage(BiblicalLanguage::hebrew)).contains("H0001"), read);
}

void TestAudioPacks::verseEntries()
{
    PackHome h;
    const QString folder = h.install("audio-bible-hebrew-gen.zip");
    auto text = verseFile("GEN", 3, 1);
    // Chapter and verse may come as text, even with a space around the number; the id checked
    // below shows them read as 3 and 1.
    text.entry["chapter"] = "3";
    text.entry["verse"] = " 1";
    auto noVerse = verseFile("GEN", 3, 2);
    noVerse.entry.erase("verse");
    auto snake = verseFile("gen", 3, 4);
    snake.entry["duration_ms"] = "1500";
    auto escaping = verseFile("GEN", 3, 5);
    escaping.entry["path"] = "../x.mp3";
    // A playable clip really lies at the place the path climbs to, so the lookup must fail because
    // of the path and not because the file is missing.
    test::writeAll(h.home.file("packs/x.mp3"), test::mp3Clip());
    auto linked = verseFile("GEN", 3, 6);
    linked.entry["path"] = "out.mp3";
    // Without bytes no clip is written under this name, which leaves it free for the link made
    // after the pack is written.
    linked.bytes = {};
    auto negative = verseFile("GEN", 3, 8);
    negative.entry["durationMs"] = -1000;
    auto endless = verseFile("GEN", 3, 9);
    endless.entry["durationMs"] = std::numeric_limits<int64_t>::max();
    auto wrapping = verseFile("GEN", 1, 10);
    // This is 2^32 + 1, which cut to 32 bits would become 1. The entry would then wrongly answer
    // for Genesis 1:10, the verse asked for at the end.
    wrapping.entry["chapter"] = "4294967297";
    test::writeAudioPack(folder, "bible", "hebrew",
                         {text, noVerse, verseFile("GEN", 3, 3, 0), snake, escaping, linked, verseFile("GEN", 3, 7),
                          negative, endless, wrapping});
    QVERIFY(QFile::link(h.home.file("packs/x.mp3"), folder + "/out.mp3"));
    auto repo = h.repository();
    auto at = [&](int verse) { return runTask(repo.bibleAudioFor(1, 3, verse)); };
    const auto first = at(1);
    QVERIFY(first);
    QCOMPARE(first->id, QString("verse:heb:GEN:003:001"));
    // 8 × 576 / 22,050 is 0.20898 s, or 208.98 ms; cutting off the fraction would give 208.
    QCOMPARE(first->durationMs, int64_t(209));   // estimated: 8 frames of 576 samples at 22.05 kHz
    QVERIFY(first->remoteUrl.isEmpty());
    QVERIFY(!at(2));
    QCOMPARE(at(3)->durationMs, int64_t(0));   // given as 0: not estimated
    QCOMPARE(at(4)->durationMs, int64_t(1500));
    QVERIFY(!at(5));   // climbs out of the pack
    QVERIFY(!at(6));   // a link that leaves the pack
    QVERIFY(at(7));
    QVERIFY(!runTask(repo.bibleAudioFor(0, 3, 7)));
    // Durations no recording has are estimated from the file; a chapter past any book's is left out.
    QCOMPARE(at(8)->durationMs, int64_t(209));
    QCOMPARE(at(9)->durationMs, int64_t(209));
    QVERIFY(!runTask(repo.bibleAudioFor(1, 1, 10)));
}

// A whole Bible's list is judged in stretches at once: the first playable entry of a verse still
// wins, wherever in the list it and the entries before it stand.
void TestAudioPacks::wholeBibleKeepsTheFirstPlayableEntry()
{
    PackHome h;
    const QString folder = h.install("audio-bible-hebrew.zip");
    QList<test::PackFile> files;
    // Each index gets a verse of its own: 0 is Exodus 1:1, 150 is 2:1 and 8999 is 60:150. The
    // entries planted below therefore compete only with each other.
    for (int i = 0; i < 9000; ++i)
        files.push_back(verseFile("EXO", 1 + i / 150, 1 + i % 150, 1000));
    const auto at = [](const QString& book, int chapter, int verse, const QString& path, std::optional<int64_t> ms) {
        auto file = verseFile(book, chapter, verse, ms);
        file.entry["path"] = path.toStdString();
        return file;
    };
    auto missing = at("GEN", 1, 1, "dup/missing.mp3", 1);
    missing.bytes = {};
    files[0] = missing;                                  // no file: not playable
    files[5000] = at("GEN", 1, 1, "dup/a.mp3", 1111);    // the first playable one, a later stretch
    files[8000] = at("GEN", 1, 1, "dup/b.mp3", 2222);
    files[100] = at("GEN", 2, 2, "dup/c.mp3", 333);
    files[6000] = at("GEN", 2, 2, "dup/d.mp3", 444);
    files[4499] = at("GEN", 3, 3, "dup/e.mp3", 555);     // the last of the first stretch
    files[4500] = at("GEN", 3, 3, "dup/f.mp3", 666);     // the first of the next
    test::writeAudioPack(folder, "bible", "hebrew", files);
    auto repo = h.repository();
    // The planted entries have different durations, so the number returned tells which one won; -1
    // stands for no audio found.
    const auto duration = [&](int book, int chapter, int verse) {
        const auto found = runTask(repo.bibleAudioFor(book, chapter, verse));
        return found ? found->durationMs : int64_t(-1);
    };
    QCOMPARE(duration(1, 1, 1), int64_t(1111));
    QCOMPARE(duration(1, 2, 2), int64_t(333));
    QCOMPARE(duration(1, 3, 3), int64_t(555));
    QCOMPARE(duration(2, 1, 2), int64_t(1000));
    QCOMPARE(duration(2, 60, 150), int64_t(1000));
    QCOMPARE(duration(2, 1, 1), int64_t(-1));   // its entry's place went to Genesis 1:1
}

void TestAudioPacks::developmentFolder()
{
    PackHome h;
    const QString root = h.home.file("dev");
    const QString loose = root + "/server/content/audio/lexicon/greek";
    test::writeAll(loose + "/G25.mp3", "tiny");           // listed whatever its size
    test::writeAll(loose + "/G0026B.mp3", test::mp3Clip());
    test::writeAll(loose + "/notes.txt", test::mp3Clip());
    {
        // The first root does not exist and must be passed over for the second to be used.
        auto repo = h.repository({h.home.file("missing"), root});
        QCOMPARE(runTask(repo.lexiconCoverage(BiblicalLanguage::greek)), (QSet<QString>{"G0025", "G0026B"}));
        QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::greek, "G25"))), QString("G25.mp3"));
        QCOMPARE(repo.developmentFolder("greek"), QDir::cleanPath(loose));
    }
    // Once a pack supplies word audio, loose files are consulted one by one, and must be playable.
    test::writeAudioPack(h.install("p"), "lexicon", "greek", {wordFile("G0001.mp3")});
    // Now G0001 alone counts as covered, though the loose files are still there. G0026 still
    // reaches the loose variant G0026B, while the four-byte G25.mp3 found earlier is refused as
    // too short.
    auto repo = h.repository({root});
    QCOMPARE(runTask(repo.lexiconCoverage(BiblicalLanguage::greek)), (QSet<QString>{"G0001"}));
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::greek, "G0026"))), QString("G0026B.mp3"));
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::greek, "G0025"))), QString());
}

void TestAudioPacks::failedBuildStaysUntilClearCache()
{
    PackHome h;
    test::writeAudioPack(h.install("p"), "lexicon", "hebrew", {wordFile("H0001.mp3")});
    // Plain SQL is used because saveResourceVersion takes a time value and could not store such
    // text.
    h.db->database().exec("UPDATE resource_versions SET updated_at = 'not a time'");
    auto repo = h.repository();
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(repo.lexiconCoverage(BiblicalLanguage::hebrew)));
    h.db->database().exec("UPDATE resource_versions SET updated_at = '2026-01-01T00:00:00.000Z'");
    // The row is sound again, yet the call still throws: the repository keeps the failed build,
    // and coverage and lookup share it. Only after clearCache are the rows read anew.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(repo.lexiconAudioFor(BiblicalLanguage::hebrew, "H1")));
    repo.clearCache();
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::hebrew, "H1"))), QString("H0001.mp3"));
}

void TestAudioPacks::shippedWordAudioIsRecorded()
{
    PackHome h;
    const QString data = h.home.file("data");
    const QString shipped = QDir::cleanPath(data + "/server/content/audio/lexicon/greek");
    test::writeAudioPack(shipped, "lexicon", "greek", {wordFile("G3056.mp3")});
    recordBundledWordAudio(h.versions, data);
    const auto first = h.versions.resourceVersion("audio-lexicon-greek");
    QVERIFY(first);
    QCOMPARE(first->localPath, shipped);
    QVERIFY(!h.versions.resourceVersion("audio-lexicon-hebrew"));   // nothing shipped for it
    // This repository gets no development root that exists, so the clip can be found only through
    // the row just recorded.
    auto repo = h.repository();
    QCOMPARE(fileName(runTask(repo.lexiconAudioFor(BiblicalLanguage::greek, "G3056"))), QString("G3056.mp3"));

    // A pack downloaded since stays while its folder exists.
    const QString downloaded = h.home.file("packs/greek");
    // The folder stays empty: its existence alone is enough to keep the downloaded row.
    QDir().mkpath(downloaded);
    // The same id is used as for the shipped audio, so this replaces that row, and the next call
    // has to decide whether to put the shipped path back.
    h.versions.saveResourceVersion({"audio-lexicon-greek", "7", "d", downloaded, UtcTime::now(), {}}, "audio_pack");
    recordBundledWordAudio(h.versions, data);
    QCOMPARE(h.versions.resourceVersion("audio-lexicon-greek")->localPath, downloaded);
    // With the folder gone the row leads nowhere, so the next call points it back to the shipped
    // audio.
    QDir(downloaded).removeRecursively();
    recordBundledWordAudio(h.versions, data);
    QCOMPARE(h.versions.resourceVersion("audio-lexicon-greek")->localPath, shipped);
}

// The Q_OBJECT class stands in a source file, so its moc output has to be included here, after the
// class.
ZYV_TEST_MAIN(TestAudioPacks)
#include "tst_audio_packs.moc"
