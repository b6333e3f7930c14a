/*
 * Checks the list of staged resource updates, which is kept as JSON in one text preference, and
 * the activation that turns this list into version records in the user database. A test stages
 * files through the fixture, stores their records, runs the activation, and then reads either the
 * version records or the errors left in the list. The rule behind most cases is all or nothing: a
 * single entry that fails its check keeps the others from becoming active. Other cases cover the
 * stored form, replacement by id, and failing reads and writes.
 */
#include "core/sync/pending_resource_activation.h"
#include "core/sync/pending_resource_store.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/crypto/crypto.h"
#include "platform/preferences/preferences.h"
#include "support/fixture_corpus.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace zyv;
using test::runTask;

namespace tst_pending_resources {

namespace {

const QString kKey = QLatin1String(PendingResourceStore::kPreferenceKey);

// The order of the members matters, as they are built from top to bottom and destroyed in reverse.
// The folder comes first because the paths of the preferences and the database lie in it; the
// database comes before the repository that is built on it, and the preferences before the store
// that is given their address.
struct Fixture {
    test::TestHome home;
    Preferences prefs{home.file("prefs/preferences.json")};
    std::unique_ptr<UserDatabase> db = UserDatabase::openAt(home.file("user.sqlite"));
    SqliteResourceVersionRepository versions{*db};
    PendingResourceStore store{&prefs};

    // A staged file of `bytes` at `name` under the home; the record points at it.
    PendingResourceUpdate staged(const QString& id, ResourceType type, const QString& name, const QByteArray& bytes,
                                 json metadata = json::object())
    {
        // The file and the digest below come from the same bytes, so the record is valid until a
        // test changes the file or the record.
        test::writeAll(home.file(name), bytes);
        PendingResourceUpdate u;
        u.remote.id = id;
        u.remote.type = type;
        u.remote.version = QStringLiteral("2.0.0");
        u.remote.checksumSha256 = crypto::sha256Hex(bytes);
        u.remote.updatedAt = *UtcTime::parse("2024-05-01T00:00:00Z");
        u.remote.metadata = std::move(metadata);
        // The usable path and the path for the digest check start out as the same file. Tests for
        // unpacked archives then point localPath at a folder and leave the other path on the
        // archive.
        u.local = {id, u.remote.version, u.remote.checksumSha256, home.file(name), UtcTime::now(), home.file(name)};
        return u;
    }
    PendingResourceUpdate stagedDatabase(const QString& id, bool damaged)
    {
        const QString path = home.file(id);
        if (damaged)
            test::writeDamagedCorpus(path);
        else
            test::writeFixtureCorpus(path);
        // The finished database is read back and staged under its own name, so its digest matches
        // even when it is damaged. That way the digest check passes and the integrity check is the
        // one that has to catch it.
        return staged(id, ResourceType::sqliteDatabase, id, test::readAll(path));
    }
    void activate() { runTask(activatePendingResourceUpdates({&prefs, &versions, {}})); }
    std::vector<PendingResourceUpdate> pending() { return store.loadNow(); }
};

// Tells three cases apart in one text: the stored error, "<ready>" for an entry without one, and
// "<absent>" if the id is not in the list.
QString errorOf(const std::vector<PendingResourceUpdate>& list, const QString& id)
{
    for (const auto& u : list) {
        if (u.remote.id == id)
            return u.error.value_or(QStringLiteral("<ready>"));
    }
    return QStringLiteral("<absent>");
}

} // namespace

class TestPendingResources : public QObject {
    Q_OBJECT
private slots:
    void storedFormReadsBack();
    void putReplacesTheSameId();
    void putAllKeepsANewerStagedRevision_data();
    void putAllKeepsANewerStagedRevision();
    void failedWriteFailsOnlyThatChange();
    void unreadableListFailsToLoad();
    void nothingStagedWritesNothing();
    void allPassingAreActivatedTogether();
    void oneFailureActivatesNothing_data();
    void oneFailureActivatesNothing();
    void digestWithoutVerificationPathUsesThePath();
};

void TestPendingResources::storedFormReadsBack()
{
    Fixture f;
    auto u = f.staged("heb.zip", ResourceType::audioPack, "heb.zip", "zip");
    // The two paths are made different so that a mix-up between "path" and "verificationPath"
    // would show.
    u.local.localPath = f.home.file("heb.zip.dir");
    u.error = QStringLiteral("Bad state: x");
    const json stored = u.toJson();
    QVERIFY(stored["path"] == f.home.file("heb.zip.dir").toStdString());
    QVERIFY(stored["verificationPath"] == f.home.file("heb.zip").toStdString());
    const auto back = PendingResourceUpdate::fromJson(stored);
    QCOMPARE(back.local.localPath, u.local.localPath);
    QCOMPARE(back.local.verificationPath, u.local.verificationPath);
    QCOMPARE(back.local.checksum, u.remote.checksumSha256);
    QCOMPARE(back.error, u.error);
    QVERIFY(back.toJson() == stored);
    // A key that is left out reads as no verification path, and a null error must not stop the
    // reading.
    json noVerification = stored;
    noVerification.erase("verificationPath");
    noVerification["error"] = nullptr;
    QCOMPARE(PendingResourceUpdate::fromJson(noVerification).local.verificationPath, std::nullopt);
    json badPath = stored;
    // A path of the wrong type has to throw; it may not turn into an empty path.
    badPath["path"] = 3;
    QVERIFY_THROWS_EXCEPTION(std::exception, PendingResourceUpdate::fromJson(badPath));
}

void TestPendingResources::putReplacesTheSameId()
{
    Fixture f;
    runTask(f.store.put(f.staged("a", ResourceType::audioPack, "a", "1")));
    runTask(f.store.put(f.staged("b", ResourceType::audioPack, "b", "2")));
    // Replacing takes the old entry out and puts the new one at the end: a, b and again a leave b
    // first and then the a that points at a2.
    runTask(f.store.put(f.staged("a", ResourceType::audioPack, "a2", "3")));
    const auto list = runTask(f.store.load());
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list[0].remote.id, QStringLiteral("b"));
    QCOMPARE(list[1].local.localPath, f.home.file("a2"));
    // Stored as one compact JSON array in a text preference.
    QVERIFY(f.prefs.getString(kKey)->startsWith(QStringLiteral("[{\"remote\":{\"id\":\"b\"")));
    runTask(f.store.remove("b"));
    QCOMPARE(runTask(f.store.load()).size(), size_t(1));
}

// The staged entry has revision 5. A lower revision is turned away, while an equal one still
// replaces it.
void TestPendingResources::putAllKeepsANewerStagedRevision_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("lower") << 4 << false;
    QTest::newRow("equal") << 5 << true;
    QTest::newRow("higher") << 6 << true;
}

void TestPendingResources::putAllKeepsANewerStagedRevision()
{
    QFETCH(int, given);
    QFETCH(bool, replaced);
    Fixture f;
    auto stagedOne = f.staged("a", ResourceType::audioPack, "a", "1", {{"resourceRevision", 5}});
    // The error marks the old entry. If the new one takes its place, the list shows "<ready>"; if
    // the old one is kept, its error is still there.
    stagedOne.error = QStringLiteral("Bad state: Staged resource files are missing.");
    runTask(f.store.put(stagedOne));
    auto fresh = f.staged("a", ResourceType::audioPack, "a-new", "2", {{"resourceRevision", given}});
    // "b" is in the same batch and must be stored in each row, so turning "a" away may not drop
    // the rest of the batch.
    runTask(f.store.putAll({fresh, f.staged("b", ResourceType::audioPack, "b", "3")}));
    const auto list = f.pending();
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(errorOf(list, "a"), replaced ? QStringLiteral("<ready>") : *stagedOne.error);
    QCOMPARE(list[0].local.localPath, f.home.file(replaced ? "a-new" : "a"));
}

void TestPendingResources::failedWriteFailsOnlyThatChange()
{
    Fixture f;
    runTask(f.store.put(f.staged("a", ResourceType::audioPack, "a", "1")));
    // The preferences folder becomes a regular file: writes fail (a permission would not stop root).
    QVERIFY(QDir(f.home.file("prefs")).removeRecursively());
    // A regular file with the folder's name keeps anything from being written below it.
    test::writeAll(f.home.file("prefs"), "not a folder");
    try {
        runTask(f.store.put(f.staged("b", ResourceType::audioPack, "b", "2")));
        QFAIL("the change should have failed");
    } catch (const ResourceStateError& e) {
        QCOMPARE(e.message(), QStringLiteral("Could not record the staged resource update."));
    }
    QCOMPARE(f.pending().size(), size_t(1));   // the failed write does not look saved
    // With the obstacle gone, the same store object must work again: an earlier failure may not
    // block later changes.
    QVERIFY(QFile::remove(f.home.file("prefs")));
    runTask(f.store.remove("a"));
    QVERIFY(f.pending().empty());
}

void TestPendingResources::unreadableListFailsToLoad()
{
    Fixture f;
    // This is valid JSON but an object, not a list. Loading passes the failure on to the caller,
    // whereas the activation ends without throwing and leaves the text as it was.
    f.prefs.setString(kKey, QStringLiteral("{\"not\":\"a list\"}"));
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(f.store.load()));
    f.activate();   // does nothing and keeps the list
    QCOMPARE(f.prefs.getString(kKey), std::optional<QString>(QStringLiteral("{\"not\":\"a list\"}")));
    QVERIFY(f.versions.resourceVersions().empty());
}

void TestPendingResources::nothingStagedWritesNothing()
{
    Fixture f;
    // Without a stored list the activation may not create the key; with an empty list the text
    // stays "[]".
    f.activate();
    QVERIFY(!f.prefs.contains(kKey));
    f.prefs.setString(kKey, QStringLiteral("[]"));
    f.activate();
    QCOMPARE(f.prefs.getString(kKey), std::optional<QString>(QStringLiteral("[]")));
    QVERIFY(f.versions.resourceVersions().empty());
}

void TestPendingResources::allPassingAreActivatedTogether()
{
    Fixture f;
    auto pack = f.staged("heb.zip", ResourceType::audioPack, "v/heb.zip", "zip bytes");
    QVERIFY(QDir().mkpath(f.home.file("v/heb.zip.dir")));
    // The digest still covers the archive, while the version record must get the unpacked folder
    // as its path.
    pack.local.localPath = f.home.file("v/heb.zip.dir");
    runTask(f.store.putAll({f.stagedDatabase("zyv.sqlite", false), pack}));
    f.activate();
    const auto rows = f.versions.resourceVersions();
    QCOMPARE(rows.size(), size_t(2));
    // The database was staged first, yet heb.zip is the first row, so these indexes do not follow
    // the order of staging.
    QCOMPARE(rows[0].resourceId, QStringLiteral("heb.zip"));
    QCOMPARE(rows[0].localPath, f.home.file("v/heb.zip.dir"));
    QCOMPARE(rows[1].localPath, f.home.file("zyv.sqlite"));
    // The type is read straight from the table to check its stored spelling.
    const auto type = f.db->database().queryOne(QStringLiteral("SELECT resource_type FROM resource_versions WHERE resource_id = ?"),
                                                {QStringLiteral("zyv.sqlite")});
    QCOMPARE(type->text(QStringLiteral("resource_type")), QStringLiteral("sqlite_database"));
    // After success the list is left empty as "[]"; the key itself is not removed.
    QCOMPARE(f.prefs.getString(kKey), std::optional<QString>(QStringLiteral("[]")));
}

// The first column names the single fault put into the bad entry, the second the error that must
// be recorded for it. A changed archive and a missing one give the same error, while a missing
// unpacked folder has its own.
void TestPendingResources::oneFailureActivatesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("changed file") << "digest" << "Bad state: Staged resource verification failed; keeping the working version.";
    QTest::newRow("missing check file") << "no-file" << "Bad state: Staged resource verification failed; keeping the working version.";
    QTest::newRow("unpacked folder gone") << "folder" << "Bad state: Staged resource files are missing.";
    QTest::newRow("damaged database") << "database" << "Bad state: Staged database integrity check failed.";
    QTest::newRow("app too old") << "app" << "Bad state: Install the compatible app update before activating this resource.";
}

void TestPendingResources::oneFailureActivatesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Fixture f;
    // This entry is valid in each row. It must stay inactive because of the other one, and it must
    // not pick up an error itself.
    const auto good = f.staged("quiz.zip", ResourceType::gameAssetPack, "quiz.zip", "quiz");
    PendingResourceUpdate bad;
    if (fault == "database") {
        bad = f.stagedDatabase("maps.sqlite", true);
    } else {
        bad = f.staged("heb.zip", ResourceType::audioPack, "heb.zip", "zip");
        // The folder exists and the archive matches its digest at this point, so the fault chosen
        // below is the only thing wrong with the entry.
        QVERIFY(QDir().mkpath(f.home.file("heb.zip.dir")));
        bad.local.localPath = f.home.file("heb.zip.dir");
        if (fault == "digest")
            test::writeAll(f.home.file("heb.zip"), "zip changed");
        else if (fault == "no-file")
            QFile::remove(f.home.file("heb.zip"));
        else if (fault == "folder")
            QDir(f.home.file("heb.zip.dir")).removeRecursively();
        else if (fault == "app")
            bad.remote.minAppVersion = QStringLiteral("99.0.0");
    }
    // The valid entry comes first in the list, so it would already have a version record if
    // entries were activated one by one before all were checked.
    runTask(f.store.putAll({good, bad}));
    f.activate();
    QVERIFY(f.versions.resourceVersions().empty());
    auto list = f.pending();
    QCOMPARE(errorOf(list, bad.remote.id), error);
    QCOMPARE(errorOf(list, "quiz.zip"), QStringLiteral("<ready>"));
    // The next start checks both again, with the same outcome.
    f.activate();
    QVERIFY(f.versions.resourceVersions().empty());
    QCOMPARE(errorOf(f.pending(), bad.remote.id), error);
}

void TestPendingResources::digestWithoutVerificationPathUsesThePath()
{
    Fixture f;
    auto u = f.staged("quiz.zip", ResourceType::gameAssetPack, "quiz.zip", "quiz");
    // Without a verification path the digest is taken from localPath. That works here because
    // localPath is the staged file itself and not an unpacked folder.
    u.local.verificationPath.reset();
    runTask(f.store.put(u));
    f.activate();
    QCOMPARE(f.versions.resourceVersions().size(), size_t(1));
}

ZYV_TEST_MAIN(TestPendingResources)
} // namespace tst_pending_resources
#include "tst_pending_resources.moc"
