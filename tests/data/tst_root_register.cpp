/*
 * Exercises the root register: building search keys, parsing root queries, assembling the details
 * of an entry from its tables, and tying a register to one open connection. The slots that need
 * register data read one SQLite file, filled once with a small register at the start, while the
 * search test builds its entries in memory. Register contents are checked first directly through
 * RootRegister, then through BibleRepository and AppDatabase, where details appear only once a
 * register is attached to the connection in use.
 */
#include "data/bible_repository.h"
#include "data/root_register.h"
#include "platform/paths/app_paths.h"
#include "platform/assets/asset_bundle.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zyv;
using zyv::test::runTask;

namespace {

// The six register tables with: entry 10 (two component roots sharing evidence e1, one alternative
// with its own evidence), entry 11 (an old alternatives display: r2 uncertain historically, part 3
// marked uncertain), entry 12 (display version 2), entry 13 (no display, a display of another
// kind is not read), entry 14 (missing root row), entry 15 (two projections).
const char* const kRegister = R"SQL(
CREATE TABLE root_register_projections (lexicon_id INTEGER, analysis_id TEXT, display_root TEXT, latin_root TEXT);
CREATE TABLE root_register_analyses (analysis_id TEXT PRIMARY KEY, record_json TEXT);
CREATE TABLE root_register_analysis_displays (analysis_id TEXT PRIMARY KEY, record_json TEXT);
CREATE TABLE root_register_roots (root_id TEXT PRIMARY KEY, record_json TEXT);
CREATE TABLE root_register_alternatives (alternative_id TEXT PRIMARY KEY, parent_analysis_id TEXT, record_json TEXT);
CREATE TABLE root_register_evidence (evidence_id TEXT PRIMARY KEY, record_json TEXT);
INSERT INTO root_register_projections VALUES
  (10, 'a10', 'ב-ר-א', 'brʾ'), (11, 'a11', 'א / ב', 'a / b'), (12, 'a12', 'x', 'x'), (13, 'a13', 'y', 'y'),
  (14, 'a14', 'z', 'z'), (15, 'a10', 'p', 'p'), (15, 'a12', 'q', 'q');
INSERT INTO root_register_analyses VALUES
  ('a10', '{"analysis_id":"a10","status":"accepted","components":[{"root_id":"r1"},{"label":"none"},{"root_id":"r2"},{"root_id":"r1"}],"evidence_ids":["e1"]}'),
  ('a11', '{"analysis_id":"a11","components":[],"evidence_ids":[]}'),
  ('a12', '{"analysis_id":"a12","components":[]}'),
  ('a13', '{"analysis_id":"a13","components":[]}'),
  ('a14', '{"analysis_id":"a14","components":[{"root_id":"gone"}]}');
INSERT INTO root_register_analysis_displays VALUES
  ('a10', '{"kind":"single_root","version":1,"label":"L","hebrew":"ברא?","alternative_root_ids":["r2","r3"]}'),
  ('a11', '{"kind":"root_alternatives","version":1,"label":"old","parts":[{"root_id":"r1","hebrew":"א?","latin":"a?"},{"root_id":"r2","hebrew":"ב?","latin":"b?"},{"root_id":"r3","hebrew":"ג?","uncertain":true}],"alternative_root_ids":["r1","r2","r3"]}'),
  ('a12', '{"kind":"root_alternatives","version":2,"label":"kept","parts":[{"root_id":"r1","hebrew":"א?"}]}');
INSERT INTO root_register_roots VALUES
  ('r1', '{"root_sense":"create","evidence_ids":["e1","e2"]}'),
  ('r2', '{"root_sense":"fat","historical_assignment_uncertain":true,"evidence_ids":["e2"]}'),
  ('r3', '{"root_sense":"cut"}');
INSERT INTO root_register_alternatives VALUES
  ('alt2', 'a10', '{"record_kind":"policy_note","detail":{"evidence_ids":["e3","e1"],"note":"second"}}'),
  ('alt1', 'a10', '{"record_kind":"candidate","detail":{"note":"first"}}'),
  ('alt9', 'a12', '{"record_kind":"candidate","detail":{}}');
INSERT INTO root_register_evidence VALUES
  ('e1', '{"source_id":"s1","claim":"one"}'), ('e2', '{"source_id":"s2","claim":"two"}'), ('e3', '{"source_id":"s3","claim":"three"}');
)SQL";

// Wraps a connection that is already open in the pending form BibleRepository takes, so a test can
// build a repository without going through AppDatabase.
PendingCorpusConnection ready(CorpusConnection worker)
{
    // The connection goes in as a coroutine parameter, which is copied into the coroutine frame. A
    // capture would live in the temporary lambda instead and could dangle if the coroutine
    // outlived it.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

// A missing key reads as an empty string, so comparing with "" also accepts an absent field. A
// value that is present but not a string makes json throw.
QString text(const json& obj, const char* key) { return QString::fromStdString(obj.value(key, std::string())); }

// Keeps the order and length of the records, so one list comparison checks order, repeats and
// omissions together. A record without the key still adds an empty entry.
QStringList texts(const std::vector<json>& records, const char* key)
{
    QStringList out;
    for (const auto& r : records)
        out << text(r, key);
    return out;
}

} // namespace

class TestRootRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void searchKey_data();
    void searchKey();
    void parseQuery_data();
    void parseQuery();
    void searchKeepsFirstFoundOrder();

    void detailsGathersRootsAlternativesAndEvidenceOnce();
    void presentationRewrite_data();
    void presentationRewrite();
    void brokenRegisterFails();
    void registerGoesWithItsConnection();
    void attachHookGetsTheOpenConnection();
    void realCorpusHasNoRegister();

private:
    // Declared before m_worker, so it is destroyed after it: members go in reverse order, and the
    // test's own hold on the connection is released before the directory is removed.
    QTemporaryDir m_dir;
    QString m_path;
    CorpusConnection m_worker;
};

void TestRootRegister::initTestCase()
{
    m_path = QDir(m_dir.path()).filePath(QStringLiteral("register.sqlite"));
    zyv::test::writeFixtureCorpus(m_path);
    // The tables are written through a separate read-write handle before the shared connection
    // opens, because m_worker is read-only and could not create them.
    sql::Database::open(m_path, {sql::OpenMode::ReadWrite})->execScript(QString::fromUtf8(kRegister));
    m_worker = std::make_shared<DbWorker>(sql::Database::open(m_path, {sql::OpenMode::ReadOnly}));
    // The returned register is not kept here; later tests find it again with
    // forDatabase(m_worker), which works as long as m_worker stays alive. The empty list means
    // this register has no search entries, only the details read from the tables.
    RootRegister::attach(m_worker, {});
}

// Each row gives two spellings, the key mode, and whether their keys must be equal. Alias mode
// ignores Hebrew points, accents and outer spaces; exact mode keeps points but treats composed and
// decomposed Latin letters, and upper and lower case, as the same.
void TestRootRegister::searchKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("alias");
    QTest::addColumn<bool>("same");
    QTest::newRow("pointed and unpointed alias") << QStringLiteral("בָּרָא") << QStringLiteral(" ברא ") << true << true;
    QTest::newRow("accent dropped") << QStringLiteral("בּ֑רא") << QStringLiteral("ברא") << true << true;
    // The maqaf is punctuation, yet its code point lies among those of the Hebrew points and
    // accents. Stripping that whole range would make these two keys equal and fail the row.
    QTest::newRow("maqaf kept") << QStringLiteral("כָּל־") << QStringLiteral("כל") << true << false;
    QTest::newRow("caron composed") << QStringLiteral("s\u030Cmr") << QStringLiteral("\u0161mr") << false << true;
    QTest::newRow("upper case folds") << QStringLiteral("S\u030CMR") << QStringLiteral("\u0161mr") << false << true;
    QTest::newRow("dot below h") << QStringLiteral("h\u0323ml") << QStringLiteral("\u1E25ml") << false << true;
    QTest::newRow("macron below d") << QStringLiteral("d\u0331hb") << QStringLiteral("\u1E0Fhb") << false << true;
    QTest::newRow("exact keeps points") << QStringLiteral("בָּרָא") << QStringLiteral("ברא") << false << false;
    // The same pair as in "caron composed", but in alias mode: there s plus a combining caron and
    // the single letter š must stay different.
    QTest::newRow("alias keeps marks") << QStringLiteral("s\u030Cmr") << QStringLiteral("\u0161mr") << true << false;
}

void TestRootRegister::searchKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, alias);
    QFETCH(bool, same);
    QCOMPARE(RootRegister::rootSearchKey(a, alias) == RootRegister::rootSearchKey(b, alias), same);
}

void TestRootRegister::parseQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("alias");
    QTest::addColumn<QString>("term");
    QTest::newRow("alias quoted") << QStringLiteral("  root-alias:   \"ברא\" ") << true << true << QStringLiteral("ברא");
    QTest::newRow("exact") << QStringLiteral("root-exact:šmr") << true << false << QStringLiteral("šmr");
    QTest::newRow("capitals") << QStringLiteral("ROOT-ALIAS: x") << true << true << QStringLiteral("x");
    // A prefix with only spaces after it is no query at all, rather than a query with an empty
    // term.
    QTest::newRow("nothing after colon") << QStringLiteral("root-alias:   ") << false << false << QString();
    // A lone quote is both the first and the last character of the term. Quotes come off only as a
    // pair, so it stays as the term itself.
    QTest::newRow("single quote stays") << QStringLiteral("root-exact: \"") << true << false << QStringLiteral("\"");
    QTest::newRow("other prefix") << QStringLiteral("root-other: x") << false << false << QString();
    QTest::newRow("not at start") << QStringLiteral("a root-exact: x") << false << false << QString();
}

void TestRootRegister::parseQuery()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    const auto parsed = RootRegister::parseRootRegisterQuery(query);
    QCOMPARE(parsed.has_value(), matches);
    // The comparison above has already passed, so an empty result here is the expected one and
    // there is nothing to unpack.
    if (!parsed)
        return;
    QFETCH(bool, alias);
    QFETCH(QString, term);
    QCOMPARE(parsed->first, alias);
    QCOMPARE(parsed->second, term);
}

// The alias entries for 7, 3 and 7 again share one key once their points are gone, so the result
// is 7, 3: an id keeps its first position and is not repeated. Entry 8 is found only by an exact
// search, and 9, of another kind, by neither.
void TestRootRegister::searchKeepsFirstFoundOrder()
{
    auto worker = std::make_shared<DbWorker>(sql::Database::openInMemory());
    auto reg = RootRegister::attach(worker, {{QStringLiteral("hebrew_alias"), QStringLiteral("בָּרָא"), 7},
                                             {QStringLiteral("historical_exact"), QStringLiteral("ברא"), 8},
                                             {QStringLiteral("hebrew_alias"), QStringLiteral("ברא"), 3},
                                             {QStringLiteral("hebrew_alias"), QStringLiteral("בְּרָא"), 7},
                                             {QStringLiteral("other"), QStringLiteral("ברא"), 9}});
    QCOMPARE(reg->search(QStringLiteral("ברא"), true), (std::vector<int64_t>{7, 3}));
    QCOMPARE(reg->search(QStringLiteral("ברא"), false), (std::vector<int64_t>{8}));
    QVERIFY(reg->search(QStringLiteral("xyz"), true).empty());
}

void TestRootRegister::detailsGathersRootsAlternativesAndEvidenceOnce()
{
    auto reg = RootRegister::forDatabase(m_worker);
    QVERIFY(reg);
    // Entry 10 leads to a10. Its components give r1, skip the one without a root_id, then give r2
    // and drop the second r1; the display adds r3, as r2 is already there. Evidence runs e1 from
    // the analysis, e2 from r1, then e3 from the alt2 detail, whose e1 is a repeat.
    const auto d = runTask(reg->details(10));
    QVERIFY(d);
    QCOMPARE(d->displayRoot, QStringLiteral("ב-ר-א"));
    QCOMPARE(d->latinRoot, QStringLiteral("brʾ"));
    QCOMPARE(text(d->analysis, "status"), QStringLiteral("accepted"));
    // components' roots without repeats, then the display's alternative roots
    QCOMPARE(texts(d->roots, "root_sense"), (QStringList{"create", "fat", "cut"}));
    // alt2 is inserted before alt1 but must come after it, so the order does not follow insertion.
    // alt9 belongs to a12 and must not appear.
    QCOMPARE(texts(d->alternatives, "record_kind"), (QStringList{"candidate", "policy_note"}));
    // analysis, then roots in order, then alternatives' details; each once
    QCOMPARE(texts(d->evidence, "claim"), (QStringList{"one", "two", "three"}));
    // another kind is kept as stored, whatever its version
    QVERIFY(d->presentation);
    QCOMPARE(text(*d->presentation, "hebrew"), QStringLiteral("ברא?"));
    QCOMPARE(d->presentation->value("version", 0), 1);

    // An unknown id gives an empty result, not an exception; RootRegisterError is for entries that
    // exist but are inconsistent.
    QVERIFY(!runTask(reg->details(999)));
    // Entry 13 has an analysis with no components, evidence or display. That is valid: details
    // come back with empty lists and no presentation.
    const auto bare = runTask(reg->details(13));
    QVERIFY(bare && !bare->presentation && bare->roots.empty() && bare->evidence.empty());
}

// In the version 1 row the first part loses its "?" because neither r1 nor the part is marked
// uncertain. The third part has no Latin form, so the Latin text ends with the separator and
// nothing after it.
void TestRootRegister::presentationRewrite_data()
{
    QTest::addColumn<qint64>("lexiconId");
    QTest::addColumn<QString>("hebrew");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("label");
    // r2's historical assignment is uncertain and part 3 is marked uncertain: both keep their "?"
    QTest::newRow("version 1 rebuilt") << qint64(11) << QStringLiteral("א / ב? / ג?") << QStringLiteral("a / b? / ")
                                       << QStringLiteral("Alternative roots — no preferred candidate");
    QTest::newRow("version 2 kept") << qint64(12) << QStringLiteral("") << QStringLiteral("") << QStringLiteral("kept");
}

void TestRootRegister::presentationRewrite()
{
    QFETCH(qint64, lexiconId);
    QFETCH(QString, hebrew);
    QFETCH(QString, latin);
    QFETCH(QString, label);
    const auto d = runTask(RootRegister::forDatabase(m_worker)->details(lexiconId));
    QVERIFY(d && d->presentation);
    QCOMPARE(text(*d->presentation, "hebrew"), hebrew);
    QCOMPARE(text(*d->presentation, "latin"), latin);
    QCOMPARE(text(*d->presentation, "label"), label);
    // Both rows end at version 2: entry 11 is raised from 1 by the rebuild, entry 12 is stored
    // that way.
    QCOMPARE(d->presentation->value("version", 0), 2);
    // r1 is not uncertain, so a rebuild would strip this "?". Its presence shows that the parts of
    // a version 2 display are left as stored.
    if (lexiconId == 12)
        QCOMPARE(text(d->presentation->at("parts").at(0), "hebrew"), QStringLiteral("א?"));
}

// Entry 13 also lacks a display and evidence yet loads, so what fails entry 14 is its component
// naming the root "gone". Entry 15 points to a10 and a12, both present, so having two projections
// is enough to fail.
void TestRootRegister::brokenRegisterFails()
{
    auto reg = RootRegister::forDatabase(m_worker);
    QVERIFY_THROWS_EXCEPTION(RootRegisterError, runTask(reg->details(14)));   // missing root row
    QVERIFY_THROWS_EXCEPTION(RootRegisterError, runTask(reg->details(15)));   // two projections
}

void TestRootRegister::registerGoesWithItsConnection()
{
    std::weak_ptr<RootRegister> gone;
    {
        auto worker = std::make_shared<DbWorker>(sql::Database::open(m_path, {sql::OpenMode::ReadOnly}));
        BibleRepository repo(ready(worker));
        // The file already holds the register tables, but details stay empty until a register is
        // attached to this connection.
        QVERIFY(!runTask(repo.rootDetails(10)));
        // Only a weak pointer is kept, so the lookup further down succeeds only if something other
        // than this test owns the register.
        gone = RootRegister::attach(worker, {});
        // The same repository now finds the details, so the register is looked up on each call and
        // not fixed when the repository is built.
        QVERIFY(runTask(repo.rootDetails(10)));
        QCOMPARE(RootRegister::forDatabase(worker), gone.lock());
    }
    // The next call drops the closed connection's register, even if a new connection reuses its address.
    auto other = std::make_shared<DbWorker>(sql::Database::openInMemory());
    // This call must come before the expiry check, since it is the lookup that clears out
    // registers of closed connections. It must also return nothing for a connection that never had
    // one attached.
    QVERIFY(!RootRegister::forDatabase(other));
    QVERIFY(gone.expired());
    // The cleanup must spare registers whose connection is still open.
    QVERIFY(RootRegister::forDatabase(m_worker));
}

void TestRootRegister::attachHookGetsTheOpenConnection()
{
    zyv::test::TestHome home;
    const QString dataDir = home.file(QStringLiteral("data"));
    // QFile::copy does not create missing directories, so the target folder has to exist before
    // the database is copied.
    QDir().mkpath(QDir(dataDir).filePath(QStringLiteral("assets/db")));
    AppPaths::setDataDirOverride(dataDir);
    QFile::copy(m_path, AssetBundle::pathOf(QLatin1String(AppDatabase::kAssetDatabase)));
    zyv::test::writeFixtureCorpusMetadata(AssetBundle::pathOf(QLatin1String(AppDatabase::kAssetMetadata)));
    const auto noDownload = [] { return std::optional<LocalResourceVersion>(); };

    {   // as in the application: nothing attached, no details
        AppDatabase app(AppDatabase::Options{noDownload, {}});
        BibleRepository repo(app.pendingDatabase());
        QVERIFY(!runTask(repo.rootDetails(10)));
    }
    {
        // The hook has to run before the connection reaches the repository, otherwise this first
        // details call would find no register.
        AppDatabase app(AppDatabase::Options{noDownload, [](const CorpusConnection& c) { RootRegister::attach(c, {}); }});
        BibleRepository repo(app.pendingDatabase());
        const auto d = runTask(repo.rootDetails(10));
        QVERIFY(d);
        QCOMPARE(d->displayRoot, QStringLiteral("ב-ר-א"));
    }
    {   // a failing hook fails the opening
        AppDatabase app(AppDatabase::Options{noDownload, [](const CorpusConnection&) { throw RootRegisterError("bad"); }});
        QVERIFY_THROWS_EXCEPTION(RootRegisterError, runTask(app.database()));
    }
    // The override is static and outlives this function, so it is reset before the next slot runs.
    AppPaths::setDataDirOverride(QString());
}

void TestRootRegister::realCorpusHasNoRegister()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    // The built corpus is optional: without the file the test is skipped, not failed.
    if (!QFileInfo(path).isFile())
        QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    BibleRepository repo(ready(worker));
    QVERIFY(!runTask(repo.rootDetails(1)));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class definition.
ZYV_TEST_MAIN(TestRootRegister)
#include "tst_root_register.moc"
