// Across processes under one home: a child process downloads and stages two resources from the
// fake server, then the real application starts and activates them before any screen exists.
#include "core/sync/pending_resource_store.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/crypto/crypto.h"
#include "platform/preferences/preferences.h"
#include "support/fake_http_server.h"
#include "support/fixture_corpus.h"
#include "support/resource_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace zyv;
using test::FakeHttpServer;
using test::runTask;

namespace {

// When this is set, main runs stageChild instead of the tests; its value is the path of the JSON
// list to stage.
const char* kStageVariable = "ZYV_E2E_STAGE";

// The child: downloads every entry of the list file and stages the results.
int stageChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        const json list = jsonutil::parse(test::readAll(qEnvironmentVariable(kStageVariable)));
        ResourceDownloadService service;
        std::vector<PendingResourceUpdate> staged;
        for (const auto& item : list) {
            PendingResourceUpdate update;
            update.remote = ResourceManifestEntry::fromJson(item);
            update.local = runTask(service.downloadAndVerify(update.remote));
            staged.push_back(update);
        }
        // Stored in one call after the loop, so a download that throws on any entry leaves none of
        // them staged.
        runTask(PendingResourceStore().putAll(staged));
        return 0;
    } catch (const std::exception& e) {
        qCritical().noquote() << "staging failed:" << errorText(e);
        return 2;
    }
}

// Checksum and size come from the same bytes the server will hand out, so the child's download
// passes verification.
ResourceManifestEntry entry(const QString& id, ResourceType type, const QString& url, const QByteArray& bytes)
{
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.version = QStringLiteral("2099.01.01.1");
    e.checksumSha256 = crypto::sha256Hex(bytes);
    e.url = url;
    e.sizeBytes = bytes.size();
    e.updatedAt = UtcTime::now();
    return e;
}

// The application is looked for beside the data folder: with ZYV_DATA_DIR at /b/data this gives
// /b/data/../zyv_bible_app.
QString appPath() { return QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath("../zyv_bible_app"); }

// Both processes get the same ZYV_HOME, which is how the application finds what the child staged.
// The stage variable is taken out here and put back for the child alone.
QProcessEnvironment environment(const QString& home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYV_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove(kStageVariable);
    return env;
}

} // namespace

class TestResourceActivationE2e : public QObject {
    Q_OBJECT
private slots:
    void stagedResourcesAreActivatedAtStart();
    void changedStagedFileKeepsTheWorkingVersions();

private:
    // What the application left behind after it exited, read from the user database and the
    // preferences file.
    struct Run {
        std::vector<LocalResourceVersion> rows;
        std::vector<PendingResourceUpdate> pending;
        QString preference;
    };
    // Stages both resources in `home`; `tamper` runs between staging and the application's start.
    Run stageAndStart(test::TestHome& home, const std::function<void(const std::vector<PendingResourceUpdate>&)>& tamper);
};

// Runs strictly in sequence: child, tamper, application, then reading the results. Failures end
// the process through qFatal, because QVERIFY expands to a plain return and cannot be used in a
// function that returns a value.
TestResourceActivationE2e::Run
TestResourceActivationE2e::stageAndStart(test::TestHome& home,
                                         const std::function<void(const std::vector<PendingResourceUpdate>&)>& tamper)
{
    // Lives until this function returns, so the addresses written into the list stay reachable
    // while the child downloads.
    FakeHttpServer server;
    test::writeFixtureCorpus(home.file("src.sqlite"));
    const QByteArray corpus = test::readAll(home.file("src.sqlite"));
    const QByteArray pack = test::buildZip({{"manifest.json", R"({"packKind":"audio","scope":"bible"})"}, {"gen/1.mp3", "mp3"}});
    server.serveFile("/files/zyv.sqlite", corpus);
    server.serveFile("/files/heb-audio.zip", pack);
    json list = json::array();
    list.push_back(entry("zyv.sqlite", ResourceType::sqliteDatabase, server.urlOf("/files/zyv.sqlite"), corpus).toJson());
    list.push_back(entry("heb-audio.zip", ResourceType::audioPack, server.urlOf("/files/heb-audio.zip"), pack).toJson());
    test::writeAll(home.file("stage.json"), jsonutil::compact(list));

    QProcess child;
    auto env = environment(home.path());
    env.insert(kStageVariable, home.file("stage.json"));
    child.setProcessEnvironment(env);
    // Starts this same test binary again without arguments; the environment alone turns it into
    // the stager.
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        qFatal("staging child failed: %s", child.readAllStandardError().constData());
    const QString prefsPath = QDir(home.path()).filePath("support/preferences.json");
    // Opened only after the child has exited, so it reads the finished preferences file.
    Preferences staged(prefsPath);
    tamper(PendingResourceStore(&staged).loadNow());

    QProcess app;
    env = environment(home.path());
    env.insert("ZYV_SCREENSHOT", home.file("shot.png"));
    env.insert("ZYV_SCREENSHOT_DELAY_MS", "200");
    app.setProcessEnvironment(env);
    app.start(appPath(), {});
    // The application has to end by itself within 90 seconds with code 0; a crash or a hang stops
    // the test here.
    if (!app.waitForFinished(90000) || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
        qFatal("the application did not start: %s", app.readAllStandardError().constData());
    if (!QFile::exists(home.file("shot.png")))
        qFatal("the application drew no window");

    Run run;
    // The user database may be missing when nothing at start wrote to it.
    const QString userDb = QDir(home.path()).filePath(QStringLiteral("documents/") + UserDatabase::kFileName);
    if (QFile::exists(userDb)) {
        auto db = UserDatabase::openAt(userDb);
        // The word audio and the VODAVU picture pack shipped in the data folder are recorded at
        // every start; only what this test staged matters here.
        for (auto& row : SqliteResourceVersionRepository(*db).resourceVersions())
            if (!row.resourceId.startsWith(QStringLiteral("audio-lexicon-"))
                && row.resourceId != QLatin1String("vodavu-image-pack.zip"))
                run.rows.push_back(std::move(row));
    }
    // A new object on the same path, so the checks see what the application wrote and not the
    // state loaded before it started.
    Preferences after(prefsPath);
    // A missing key gives an empty string, which stays distinct from a stored empty list, "[]".
    run.preference = after.getString(PendingResourceStore::kPreferenceKey).value_or(QString());
    run.pending = PendingResourceStore(&after).loadNow();
    return run;
}

void TestResourceActivationE2e::stagedResourcesAreActivatedAtStart()
{
    if (!QFile::exists(appPath()))
        QSKIP("the application is not built next to the data folder");
    test::TestHome home;
    // QCOMPARE in the lambda returns from the lambda only: a wrong count marks the test failed,
    // but the application is still started.
    const Run run = stageAndStart(home, [](const auto& staged) { QCOMPARE(staged.size(), size_t(2)); });
    QCOMPARE(run.rows.size(), size_t(2));
    // The database was staged first, yet the pack is expected first: the index checks rely on the
    // order in which the repository returns its rows.
    QCOMPARE(run.rows[0].resourceId, QStringLiteral("heb-audio.zip"));
    QVERIFY(run.rows[0].localPath.endsWith("/heb-audio.zip.dir"));
    QVERIFY(QFile::exists(run.rows[0].localPath + "/gen/1.mp3"));
    QCOMPARE(run.rows[1].resourceId, QStringLiteral("zyv.sqlite"));
    QVERIFY(QFile::exists(run.rows[1].localPath));
    // The key must still be there holding an empty list, which shows that the activated entries
    // were taken out.
    QCOMPARE(run.preference, QStringLiteral("[]"));
}

void TestResourceActivationE2e::changedStagedFileKeepsTheWorkingVersions()
{
    if (!QFile::exists(appPath()))
        QSKIP("the application is not built next to the data folder");
    test::TestHome home;
    const Run run = stageAndStart(home, [](const std::vector<PendingResourceUpdate>& staged) {
        for (const auto& u : staged) {
            if (u.remote.id != "heb-audio.zip")
                continue;
            // For the pack this path names the downloaded ZIP, not the unpacked folder.
            QByteArray bytes = test::readAll(*u.local.verificationPath);
            // Flipping one bit in the middle keeps the file's length, so only a check of the
            // content can notice the change.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            test::writeAll(*u.local.verificationPath, bytes);
        }
    });
    // The untouched database is not activated either: one bad file holds back the whole staged
    // set, and both entries stay pending.
    QVERIFY(run.rows.empty());
    QCOMPARE(run.pending.size(), size_t(2));
    // Only the entry whose file was changed carries an error; the other one waits without any.
    for (const auto& u : run.pending) {
        if (u.remote.id == "heb-audio.zip")
            QCOMPARE(u.error, std::optional<QString>("Bad state: Staged resource verification failed; keeping the working version."));
        else
            QCOMPARE(u.error, std::nullopt);
    }
}

int main(int argc, char** argv)
{
    // Decided before the QApplication is built, because stageChild creates its own
    // QCoreApplication and a process can have just one application object.
    if (qEnvironmentVariableIsSet(kStageVariable))
        return stageChild(argc, argv);
    zyv::test::prepareTestProcess();
    QApplication app(argc, argv);
    TestResourceActivationE2e tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_resource_activation_e2e.moc"
