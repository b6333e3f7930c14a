/*
 * Drives the device sync panel and the lesson progress panel through their buttons, with the
 * application's services wired to a local fake HTTP server. A panel test builds one Panels, sets
 * what the import question or the server will answer, clicks, and then polls the snack or status
 * text, because the work behind a click runs on as a coroutine. The process-wide database,
 * credential store and token store are replaced or reset before a test starts, so a sign-in in one
 * test does not carry into the next. The import dialog and the two formatting functions are tested
 * directly, without Panels.
 */
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/http/zyv_api_config.h"
#include "screens/sync_panels.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <ctime>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

// One word note and no preferences, so the answer hands the sync a row to bring in as well as the
// accepted count.
QByteArray userDataAnswer()
{
    return QByteArray(R"({"accepted":1,"document":{"kind":"zyv.user-data-backup","schemaVersion":1,)"
                      R"("exportedAt":"2024-05-01T10:00:00.000Z","app":{"userDatabaseSchemaVersion":27},)"
                      R"("tables":{"word_notes":[{"word_id":7,"corpus_id":1,"book_id":1,"chapter":1,"verse":1,)"
                      R"("word_num":1,"note":"from the server","updated_at":"2024-05-01T10:00:00.000Z"}]},)"
                      R"("preferences":{}}})");
}

// The application's services over a fake server (or none), and both panels on a frame.
struct Panels {
    // With false, config is built from an empty string in place of a server address, which the
    // panels report as no server configured. The fake server still exists then, because accounts
    // takes it in either case.
    explicit Panels(bool withServer = true)
        : config(withServer ? ZYVApiConfig::forBaseUrl(server.baseUrl())
                            : ZYVApiConfig(ZYVApiEnvironment::production, QString())),
          accounts(server),
          harness([this](ServiceContainer& s) { registerServices(s, config); })
    {
        harness.services.start();
        device = new DeviceSyncPanel(harness.services, harness.frame);
        lessons = new LessonProgressSyncPanel(harness.services, harness.frame);
        // The two hooks answer in place of the user, so no modal dialog holds up the test. They
        // read nextImport and confirmAnswer when the panel asks, not when they are set up, so a
        // test must fill these in before it clicks.
        device->askImport = [this](QWidget*) -> QCoro::Task<std::optional<DeviceSyncPanel::ImportRequest>> {
            co_return nextImport;
        };
        device->confirmOverwrite = [this](QWidget*) -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirmAnswer;
        };
        runTask(harness.services.get<UserProfileController>().load());
    }
    // The panels were built on the harness's services and frame, so they go first, then the
    // services are disposed. The harness itself is a member and is destroyed only after this body
    // has run.
    ~Panels()
    {
        delete device;
        delete lessons;
        harness.services.dispose();
    }
    // The wait spins the event loop for 50 ms so that the coroutine started by the click can get
    // under way. It does not promise that the work is finished, which is why callers go on with
    // QTRY checks.
    void click(QPushButton* button)
    {
        button->click();
        QTest::qWait(50);
    }

    // Members are initialised in this order whatever the constructor's list says: server must
    // exist before config asks for its base URL, and config before harness, whose callback passes
    // it to registerServices. Moving one of them breaks that chain.
    FakeHttpServer server;
    ZYVApiConfig config;
    test::FakeAccountServer accounts;
    test::FrameHarness harness;
    DeviceSyncPanel* device = nullptr;
    LessonProgressSyncPanel* lessons = nullptr;
    std::optional<DeviceSyncPanel::ImportRequest> nextImport;
    bool confirmAnswer = false;
    // Counts how often the overwrite question was put, so that 0 proves it was never asked and 1
    // that it was asked once.
    int confirmations = 0;
};

} // namespace

class TestSyncPanels : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestHome> m_home;

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        UserDatabase::resetInstance();
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        AccessTokenStore::resetShared();
    }
    void cleanup()
    {
        // The shared database instance is dropped before m_home, so it does not outlive the home
        // it was used in.
        UserDatabase::resetInstance();
        AccessTokenStore::resetShared();
        m_home.reset();
    }

    void anonymousExportsAndImports()
    {
        Panels p;
        QVERIFY(p.device->syncButton()->isHidden());
        QVERIFY(p.device->exportButton()->isEnabled());
        QCOMPARE(p.device->statusText(), QStringLiteral("Device sync has not run yet."));

        p.click(p.device->exportButton());
        QTRY_VERIFY(p.device->statusText().startsWith(QStringLiteral("Last export: ")));
        // "Last export: " is 13 characters long, so what remains is the bare path.
        const QString path = p.device->statusText().mid(13);
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("zyv-user-backup-")));
        QCOMPARE(p.harness.snackText(), QStringLiteral("Backup exported to ") + path);

        // A path with blanks around it still names the file; overwrite off asks nothing.
        p.nextImport = DeviceSyncPanel::ImportRequest{QStringLiteral("  ") + path + QStringLiteral(" \n"), false};
        p.click(p.device->importButton());
        QTRY_VERIFY(p.device->statusText().startsWith(QStringLiteral("Last import: ")));
        QCOMPARE(p.confirmations, 0);
        QTRY_VERIFY_WITH_TIMEOUT(p.harness.snackText().startsWith(QStringLiteral("Backup imported: ")), 3000);

        // The import's counts outrank a later export.
        p.click(p.device->exportButton());
        // The snack has to be awaited first. The status already began with "Last import: " before
        // this click, so checking it alone would pass even if the export had not run yet.
        QTRY_VERIFY(p.harness.snackText().startsWith(QStringLiteral("Backup exported to ")));
        QVERIFY(p.device->statusText().startsWith(QStringLiteral("Last import: ")));

        // Text that names no file is read as the document, and fails as such.
        p.nextImport = DeviceSyncPanel::ImportRequest{QStringLiteral("[1, 2]"), false};
        p.click(p.device->importButton());
        // "[1, 2]" is valid JSON but an array, so it fails on the demand for an object and not on
        // its syntax.
        QTRY_COMPARE(p.harness.snackText(),
                     QStringLiteral("Backup import failed: Backup document must be a JSON object."));
        QCOMPARE(p.device->statusText(), QStringLiteral("Last action failed. Local data was not deleted."));
    }

    void overwriteNeedsConfirmation()
    {
        Panels p;
        p.nextImport = DeviceSyncPanel::ImportRequest{QStringLiteral("{}"), true};
        p.click(p.device->importButton());
        QTRY_COMPARE(p.confirmations, 1);
        // A wait for something that must not happen: if the import went on despite the refusal, it
        // gets 50 ms to show a snack or change the status before both are checked.
        QTest::qWait(50);
        QCOMPARE(p.harness.snackText(), QString());   // cancelled: nothing imported, nothing said
        QCOMPARE(p.device->statusText(), QStringLiteral("Device sync has not run yet."));
    }

    void importDialogStaysOpenWhenEmpty()
    {
        // Blanks alone count as empty: the click leaves the dialog open and request() without a
        // value. Other text is accepted with its outer blanks cut off, so "  {"kind":1} " arrives
        // as "{"kind":1}".
        BackupImportDialog dialog;
        dialog.show();
        dialog.input()->setPlainText(QStringLiteral("   "));
        dialog.importButton()->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.request());
        dialog.input()->setPlainText(QStringLiteral("  {\"kind\":1} "));
        dialog.overwrite()->setChecked(true);
        dialog.importButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.request()->input, QStringLiteral("{\"kind\":1}"));
        QVERIFY(dialog.request()->overwriteSettings);
    }

    void signedInSyncNow()
    {
        Panels p;
        p.server.respond("POST", "/api/v1/sync/user-data", 200, userDataAnswer());
        p.accounts.signIn(p.harness.services.get<UserProfileController>(), test::signedInProfile(QStringLiteral("u-1")));
        // Local storage is prepared for the same id, "u-1", as the profile signed in above, before
        // the sync is started. The callback returns at once because this test has no work of its
        // own to do there.
        QVERIFY(runTask(p.harness.services.get<ScoreSnapshotLifecycle>().prepareOwnedStorage(
            QStringLiteral("u-1"), [](UserDataGuard) -> QCoro::Task<> { co_return; })));
        QVERIFY(!p.device->syncButton()->isHidden());
        p.click(p.device->syncButton());
        QTRY_VERIFY(p.harness.snackText().startsWith(QStringLiteral("Device data synced: pushed ")));
        QVERIFY(p.device->statusText().startsWith(QStringLiteral("Last sync: pushed ")));
        // One click makes one POST; a count of 2 would mean that signing in or preparing the
        // storage had started a sync as well.
        QCOMPARE(p.server.requestsTo(QStringLiteral("/api/v1/sync/user-data")), 1);

        // The lesson panel reports through its subtitle only.
        p.server.respond("POST", "/api/v1/sync/lesson-progress", 200, R"({"accepted":0})");
        p.server.respond("GET", "/api/v1/sync/lesson-progress", 200, R"({"progress":[]})");
        QCOMPARE(p.lessons->subtitleText(), QStringLiteral("Lesson progress sync has not run yet."));
        p.click(p.lessons->syncButton());
        QTRY_COMPARE(p.lessons->subtitleText(), QStringLiteral("Last sync: pushed 0, pulled 0."));
        QVERIFY(p.lessons->timeText().startsWith(QStringLiteral("Last successful sync: ")));
    }

    void withoutAServer()
    {
        Panels p(false);
        QCOMPARE(p.lessons->subtitleText(), QStringLiteral("No server is configured for this build."));
        QVERIFY(!p.lessons->syncButton()->isEnabled());
        QVERIFY(p.device->syncButton()->isHidden());
        QCOMPARE(p.device->statusText(), QStringLiteral("No server is configured for this build."));
        // Export and import work on local files, so they stay available without a server, while
        // both ways to sync are closed.
        QVERIFY(p.device->exportButton()->isEnabled());
        QVERIFY(p.device->importButton()->isEnabled());
    }

    void timeAndFileName()
    {
        // The expected texts are in UTC, so the zone is fixed for the process, and tzset() makes
        // the C library read the changed variable.
        qputenv("TZ", "UTC");
        tzset();
        // Seconds are cut, not rounded: 14:05:59 gives 14:05. The next case shows that the year
        // 999 keeps its leading zero.
        QCOMPARE(formatSyncTime(*UtcTime::parse(QStringLiteral("2026-01-02T14:05:59.000Z"))),
                 QStringLiteral("Last successful sync: 2026-01-02 14:05"));
        QCOMPARE(formatSyncTime(*UtcTime::parse(QStringLiteral("0999-03-04T05:06:00.000Z"))),
                 QStringLiteral("Last successful sync: 0999-03-04 05:06"));
        const QString name =
            QFileInfo(backupExportPath(*UtcTime::parse(QStringLiteral("2026-01-02T03:04:05.123456Z")))).fileName();
        // The time 03:04:05.123456 becomes "030405-123456": the colons are left out and the
        // microseconds follow a hyphen, so two exports within the same second still get different
        // names.
        QCOMPARE(name, QStringLiteral("zyv-user-backup-2026-01-02T030405-123456Z.json"));
    }
};

ZYV_TEST_MAIN(TestSyncPanels)
#include "tst_sync_panels.moc"
