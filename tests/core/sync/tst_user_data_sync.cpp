/*
 * Runs user data sync against a fake HTTP server: local data is exported to a backup document and
 * posted with the bearer token, and the answered document is imported into the database and
 * preferences. init builds a new server, owner and backup service for every case. Tests sign in
 * through the owner fixture, prepare or hold the server's answer, and run either the remote
 * service directly or the coordinator, which adds notifications, a change callback and a bar on
 * overlapping syncs. Failures, sign-outs and token changes at different stages must leave local
 * data as it was. Backup files go through the same coordinator.
 */
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/remote_user_data_sync_service.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/user_data/backup_fixture.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/sqlite/database.h"
#include "support/fake_http_server.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace {

const QString kPath = QStringLiteral("/api/v1/sync/user-data");

// The word id also serves as word_num, and the other position fields are fixed at 1. The time is a
// month later than the one in addLocalNote, so server rows are the newer ones.
json noteRow(int64_t wordId, const std::string& note)
{
    return json{{"word_id", wordId}, {"corpus_id", 1}, {"book_id", 1}, {"chapter", 1}, {"verse", 1},
                {"word_num", wordId}, {"note", note}, {"updated_at", "2024-05-01T10:00:00.000Z"}};
}

// A backup document as the server answers it: `notes` word notes and the preferences.
json document(int notes, json preferences = json::object())
{
    json rows = json::array();
    // Ids start at 101, so document(12) holds 101 to 112 and does not collide with the low ids
    // given to addLocalNote. document(0) leaves the table empty.
    for (int i = 1; i <= notes; ++i)
        rows.push_back(noteRow(100 + i, "server note " + std::to_string(i)));
    json tables = json::object();
    tables["word_notes"] = std::move(rows);
    return test::backupDocument(std::move(tables), std::move(preferences));
}

// The accepted count is set apart from the document's rows, so a test can tell it from the counts
// that the sync reports.
QByteArray answer(const json& doc, int accepted = 1)
{
    json body = json::object();
    body["document"] = doc;
    body["accepted"] = accepted;
    return QByteArray::fromStdString(body.dump());
}

} // namespace

class TestUserDataSync : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<test::SyncOwnerFixture> m_owner;
    std::shared_ptr<UserDataBackupService> m_backup;
    // Set by a test to run once, the next time the backup service asks for the preferences.
    std::function<void()> m_duringExport;
    // Counts calls of the callback given to the coordinator, which the tests expect after data
    // came in and not after a failure or an empty answer.
    int m_changes = 0;

    // An empty base URL means the fake server. The service is tied to the fixtures of the current
    // case, so make it after init and do not keep it for a later case.
    std::shared_ptr<RemoteUserDataSyncService> service(const QString& baseUrl = {})
    {
        return std::make_shared<RemoteUserDataSyncService>(
            m_backup,
            HttpUserDataSyncTransport(ZYVApiConfig::forBaseUrl(baseUrl.isEmpty() ? m_server->baseUrl() : baseUrl),
                                      std::chrono::seconds(12)),
            m_owner->status, m_owner->lifecycle.get(), m_owner->tokens.get());
    }
    std::unique_ptr<UserDataSyncCoordinator> coordinator()
    {
        return std::make_unique<UserDataSyncCoordinator>([this] { ++m_changes; });
    }
    std::optional<UtcTime> lastSuccess(const char* id) { return m_owner->status->lastSuccess(QString::fromLatin1(id)); }
    // Writes straight to the table, with no coordinator involved, so m_changes stays as it was.
    // Call it before a sync or export to give that run something to send.
    void addLocalNote(int64_t wordId)
    {
        m_owner->db->database().exec(
            QStringLiteral("INSERT INTO word_notes (word_id, corpus_id, book_id, chapter, verse, word_num, note, "
                           "updated_at) VALUES (?, 1, 1, 1, 1, 1, 'mine', '2024-04-01T00:00:00.000Z')"),
            {qlonglong(wordId)});
    }
    int64_t noteCount()
    {
        return m_owner->db->database().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM word_notes"))->integer("n");
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so rows and
    // preferences from one case do not reach the next.
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // The backup service refers to the owner's database, so it is released before the owner is
        // replaced.
        m_backup.reset();
        m_owner = std::make_unique<test::SyncOwnerFixture>();
        // Clears a hook that an earlier test set but never reached.
        m_duringExport = {};
        Preferences* prefs = m_owner->prefs.get();
        // The hook lets a test act while the document is exported.
        m_backup = std::make_shared<UserDataBackupService>(*m_owner->db, 100, [this, prefs]() -> Preferences& {
            // The exchange empties the member before the hook runs, so the hook fires once even if
            // the preferences are asked for again while it is running or afterwards.
            if (auto hook = std::exchange(m_duringExport, {}))
                hook();
            return *prefs;
        });
        m_changes = 0;
    }

    void signedOutSendsNothing_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("token");
        QTest::newRow("guest") << false << false;
        QTest::newRow("guest with a token") << false << true;
        QTest::newRow("account without token") << true << false;
    }

    void signedOutSendsNothing()
    {
        QFETCH(bool, account);
        QFETCH(bool, token);
        // Sync needs both parts, and the rows cover the three combinations that lack at least one.
        // An empty account means the guest.
        m_owner->signIn(account ? std::optional<QString>(QStringLiteral("u-1")) : std::nullopt,
                        token ? std::optional<QString>(QStringLiteral("t-1")) : std::nullopt);
        const auto result = runTask(coordinator()->sync(service()));
        QCOMPARE(result.skipped, true);
        QCOMPARE(result.pushed + result.pulled, int64_t(0));
        QCOMPARE(result.result, SyncOperationResult::skippedAuth(SyncContracts::userData()));
        QVERIFY(!result.ownerContext);
        // The decision falls before any traffic, and a skipped run records no success time.
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!lastSuccess("user_data"));
    }

    void theServersDocumentIsImported()
    {
        m_owner->signIn();
        addLocalNote(1);
        addLocalNote(2);
        m_owner->prefs->setString(QStringLiteral("display.theme"), QStringLiteral("dark"));
        // Gives the export a scoring row to leave out; with an empty table the later search of the
        // sent text would prove little.
        m_owner->db->database().exec(
            QStringLiteral("INSERT INTO scoring_attempts (attempt_id, question_id, session_id, payload, "
                           "source_payload, created_at, evaluated) VALUES ('a1', 'q1', 's', '{}', '{}', 1, 0)"));
        // Twelve notes and three preferences make the 15 items expected below as pulled.
        m_server->respond("POST", kPath, 200,
                          answer(document(12, {{"display.a", 1}, {"display.b", "x"}, {"play.favoriteGameIds", {"zidiz"}}})));
        auto sync = coordinator();
        // The spy has to exist before the sync starts, or early notifications would be missed.
        QSignalSpy notified(sync.get(), &ChangeNotifier::changed);
        const auto result = runTask(sync->sync(service()));

        // Two notes and the theme preference make 3. The answer's accepted count is 1, so pushed
        // does not come from there, and the scoring row is not counted.
        QCOMPARE(result.pushed, int64_t(3));
        QCOMPARE(result.pulled, int64_t(15));
        QVERIFY(!result.skipped);
        QCOMPARE(result.result.status, SyncResultStatus::success);
        // Compared with the lifecycle after the import, so a context that the import had made
        // outdated would fail here.
        QCOMPARE(result.ownerContext, std::optional<ScoreSnapshotContext>(m_owner->lifecycle->context()));
        QVERIFY(m_owner->lifecycle->storageReady());
        // The merge keeps local rows that the server did not mention: notes 1 and 2 plus 101 to
        // 112 make 14.
        QCOMPARE(noteCount(), int64_t(14));
        QCOMPARE(m_owner->prefs->getStringList(QStringLiteral("play.favoriteGameIds")),
                 std::optional<QStringList>(QStringList{QStringLiteral("zidiz")}));
        QVERIFY(lastSuccess("user_data"));
        // One user data sync also counts as a success for forum_drafts, recorded with the very
        // same time.
        QCOMPARE(lastSuccess("forum_drafts"), lastSuccess("user_data"));
        QCOMPARE(result.result.completedAt, lastSuccess("user_data"));
        // The change callback runs once for the imported data, while the coordinator's own signal
        // fires twice during the run.
        QCOMPARE(m_changes, 1);
        QCOMPARE(notified.count(), 2);
        QVERIFY(sync->lastSuccessAt());
        QVERIFY(!sync->lastError());

        // The request: bearer, and the document without its scoring sections.
        const auto request = m_server->lastRequest(kPath);
        QCOMPARE(request.header(QStringLiteral("authorization")), QStringLiteral("Bearer t-1"));
        QCOMPARE(request.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        const json sent = json::parse(request.body.toStdString());
        // The document is the sole field of the request body; no count or owner is sent beside it.
        QCOMPARE(sent.size(), size_t(1));
        const json& doc = sent.at("document");
        QCOMPARE(doc.at("kind").get<std::string>(), std::string("zyv.user-data-backup"));
        QVERIFY(doc.at("tables").contains("word_notes"));
        QVERIFY(!doc.contains("scoringV2"));
        // Searching the whole text finds the table name at any depth, not just among the top-level
        // keys.
        QVERIFY(doc.dump().find("scoring_attempts") == std::string::npos);

        // An answer that brings nothing new: pulled 0, nobody told.
        m_server->respond("POST", kPath, 200, answer(document(0)));
        // Success and change are separate: this run succeeds, but the callback count stays at 1
        // because no item came in.
        const auto again = runTask(sync->sync(service()));
        QCOMPARE(again.result.status, SyncResultStatus::success);
        QCOMPARE(again.pulled, int64_t(0));
        QCOMPARE(m_changes, 1);
    }

    void failuresGiveAFailedResult_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // True where the answer got as far as the import; the result then carries an owner context
        // despite the failure.
        QTest::addColumn<bool>("withContext");
        QTest::newRow("401") << 401 << QByteArray(R"({"detail":"expired"})") << false;
        QTest::newRow("500") << 500 << QByteArray("{}") << false;
        QTest::newRow("no document") << 200 << QByteArray(R"({"accepted":3})") << false;
        QTest::newRow("document not an object") << 200 << QByteArray(R"({"document":[]})") << false;
        QTest::newRow("accepted not a count") << 200 << QByteArray(R"({"document":{},"accepted":"3"})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
        // Status 0 is a marker within this test: no answer is prepared, and the service is pointed
        // at an address that refuses connections.
        QTest::newRow("unreachable") << 0 << QByteArray() << false;
        // The import refuses a preference of the wrong kind and puts everything back.
        QTest::newRow("import rolled back") << 200 << answer(document(2, {{"display.bad", json::object()}})) << true;
    }

    void failuresGiveAFailedResult()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, withContext);
        m_owner->signIn();
        if (status)
            m_server->respond("POST", kPath, status, body);
        auto sync = coordinator();
        const auto result = runTask(sync->sync(service(status ? QString() : FakeHttpServer::refusedBaseUrl())));
        QCOMPARE(result.result, SyncOperationResult::failed(SyncContracts::userData()));
        QVERIFY(!result.skipped);
        QCOMPARE(result.pushed + result.pulled, int64_t(0));
        QCOMPARE(result.ownerContext.has_value(), withContext);
        QVERIFY(!sync->lastError());   // the service turned the error into a result
        QVERIFY(!sync->lastSuccessAt());
        // In the rollback row the answer holds two good notes beside the bad preference, so 0
        // shows that the notes were taken back as well.
        QCOMPARE(noteCount(), int64_t(0));
        QVERIFY(!lastSuccess("user_data"));
        QVERIFY(!lastSuccess("forum_drafts"));
        QCOMPARE(m_changes, 0);
    }

    void theTransportTellsTheKinds()
    {
        m_owner->signIn();
        // Called without the service, which would turn the exception into a plain failed result
        // and hide its kind and status code.
        const HttpUserDataSyncTransport transport(ZYVApiConfig::forBaseUrl(m_server->baseUrl()), std::chrono::seconds(12));
        m_server->respond("POST", kPath, 401, "{}");
        try {
            runTask(transport.merge(json::object(), QStringLiteral("t-1")));
            // Reached when merge does not throw; without this line such a run would pass
            // unnoticed.
            QFAIL("no error");
        } catch (const UserDataSyncException& e) {
            QCOMPARE(e.message(), QStringLiteral("User data sync failed with status 401."));
            QCOMPARE(e.kind(), SyncErrorKind::auth);
            QCOMPARE(e.statusCode(), std::optional<int>(401));
        }
        // A good status with an unusable body counts as a validation error. It carries no status
        // code, since the HTTP status was not the problem.
        m_server->respond("POST", kPath, 200, R"({"accepted":3})");
        try {
            runTask(transport.merge(json::object(), QStringLiteral("t-1")));
            QFAIL("no error");
        } catch (const UserDataSyncException& e) {
            QCOMPARE(e.message(), QStringLiteral("User data sync response did not include a document."));
            QCOMPARE(e.kind(), SyncErrorKind::validation);
            QVERIFY(!e.statusCode());
        }
    }

    void aTokenReplacedDuringTheExportSendsNothing()
    {
        m_owner->signIn();
        m_server->respond("POST", kPath, 200, answer(document(1)));
        // The export asks for the preferences, so the hook replaces the token after the sync has
        // begun and before a request goes out.
        m_duringExport = [this] { runTask(m_owner->tokens->write(QStringLiteral("t-2"))); };
        const auto result = runTask(service()->sync());
        // The operation counts as failed and yet skipped is true, unlike the HTTP and import
        // failures above. An answer was ready on the server, so the zero requests show that the
        // sync stopped before sending.
        QCOMPARE(result.result, SyncOperationResult::failed(SyncContracts::userData()));
        QVERIFY(result.skipped);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void aSignOutDuringTheRequestImportsNothing()
    {
        m_owner->signIn();
        // The answer is held back until release, which opens a window between the request and the
        // import.
        auto held = m_server->hold("POST", kPath, 200, answer(document(3)));
        StartedTask<UserDataSyncResult> run(service()->sync());
        // A sign-out before the request arrived would test the earlier stop instead, so the test
        // waits for the arrival first.
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        m_owner->signOut();
        held->release();
        const auto result = run.finish();
        QCOMPARE(result.result, SyncOperationResult::failed(SyncContracts::userData()));
        QVERIFY(result.skipped);
        // The three notes in the late answer were asked for by an owner who has since left, so
        // nothing is written and no context is given.
        QVERIFY(!result.ownerContext);
        QCOMPARE(noteCount(), int64_t(0));
        QVERIFY(!lastSuccess("user_data"));
    }

    void aSecondSyncWhileOneRunsIsSkipped()
    {
        m_owner->signIn();
        auto held = m_server->hold("POST", kPath, 200, answer(document(1)));
        auto sync = coordinator();
        const auto remote = service();
        // Started without being run to its end, because it cannot finish before the held answer is
        // released further down.
        StartedTask<UserDataSyncResult> first(sync->sync(remote));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        QVERIFY(sync->isSyncing());
        // Created after the first sync has started, so it counts just what the second call causes,
        // which must be nothing.
        QSignalSpy notified(sync.get(), &ChangeNotifier::changed);
        const auto second = runTask(sync->sync(remote));
        QVERIFY(second.skipped);
        // The refused call gives the skippedAuth result although the account is signed in, so that
        // status alone does not tell a caller that a sign-in is missing.
        QCOMPARE(second.result, SyncOperationResult::skippedAuth(SyncContracts::userData()));
        QCOMPARE(notified.count(), 0);
        held->release();
        // The refused call does not disturb the first sync, which imports its one note from the
        // single request the server saw.
        QCOMPARE(first.finish().pulled, int64_t(1));
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(!sync->isSyncing());
    }

    void backupFilesGoThroughTheCoordinator()
    {
        m_owner->signIn();
        addLocalNote(1);
        auto sync = coordinator();
        const QString path = m_owner->file(QStringLiteral("backup.json"));
        QCOMPARE(runTask(sync->exportBackup(m_backup, path)), path);
        QCOMPARE(sync->lastExportPath(), path);
        QVERIFY(QFile::exists(path));
        // Emptied so that the import has a row to bring back. The spaces put before the path below
        // must be trimmed, or the file would not be found.
        m_owner->db->database().exec(QStringLiteral("DELETE FROM word_notes"));

        // A path to an existing file imports the file; pasted text imports the text.
        QCOMPARE(runTask(sync->importBackup(m_backup, QStringLiteral("  ") + path, false)).importedRows, 1);
        QCOMPARE(runTask(sync->importBackup(m_backup, QString::fromUtf8(jsonutil::compact(document(2))), false))
                     .importedRows,
                 2);
        QCOMPARE(sync->lastImportResult()->importedRows, 2);
        // Two imports brought rows, one call for each; the export added none. The restored note
        // and the two from the pasted text make 3.
        QCOMPARE(m_changes, 2);
        QCOMPARE(noteCount(), int64_t(3));

        // The text is neither a file nor a backup document. Unlike a failed sync, a failed import
        // throws to the caller, and it is also kept as the last error.
        QVERIFY_THROWS_EXCEPTION(BackupFormatError, runTask(sync->importBackup(m_backup, QStringLiteral("nonsense"), false)));
        QVERIFY(sync->lastErrorMessage());
        // The flag must drop when the import throws, or the coordinator would look busy from then
        // on.
        QVERIFY(!sync->isImporting());
        // The parent directory does not exist, so the file cannot be written.
        QVERIFY_THROWS_EXCEPTION(UserFacingError,
                                 runTask(sync->exportBackup(m_backup, m_owner->file(QStringLiteral("no/such/dir/b.json")))));
        QVERIFY(sync->lastError());
        QVERIFY(!sync->isExporting());
        // A failed export leaves the remembered path at the last file that was really written.
        QCOMPARE(sync->lastExportPath(), path);
    }
};

ZYV_TEST_MAIN(TestUserDataSync)
#include "tst_user_data_sync.moc"
