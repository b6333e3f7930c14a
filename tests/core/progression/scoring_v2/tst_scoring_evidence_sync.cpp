// The scoring evidence sync service, which answers locally: credentials, owner checks, the records
// it builds for the game flow and the guard over stored sync state.
#include "core/auth/access_token_store.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "platform/credentials/credential_store.h"
#include "score_read_fixture.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The in-memory store, counting its reads.
class CountingStore final : public CredentialStore {
public:
    // The count rises before the call is passed on. This wrapper is a plain function rather than a
    // coroutine, so a read counts as soon as it is called, even if its task were never awaited.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return m_store.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override { return m_store.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override { return m_store.remove(std::move(key)); }
    bool isPersistent() const override { return false; }
    // Counts reads only; writes and removals leave it unchanged, so a test can store a token
    // without disturbing its expected total.
    int reads = 0;

private:
    InMemoryCredentialStore m_store;
};

// Serves both as the credentials a fixture starts with and as the value tests expect back or pass
// to the guard.
const ScoringSyncCredentials kSignedIn{QStringLiteral("user-1"), QStringLiteral("token-1")};

// Member order matters: the service is built from the database and a raw lifecycle pointer that
// belong to scores. Members are destroyed in reverse order, so the service goes first.
struct SyncFixture {
    ScoreReadFixture scores;
    // Shared with the provider lambda, which reads the pointed-to value at each call. A test
    // changes the signed-in user by assigning through the pointer; pointing it at a new object
    // would not reach the service.
    std::shared_ptr<std::optional<ScoringSyncCredentials>> current =
        std::make_shared<std::optional<ScoringSyncCredentials>>(kSignedIn);
    std::unique_ptr<ScoringEvidenceSyncService> service;

    SyncFixture()
    {
        auto now = current;
        ScoreSnapshotLifecycle* lifecycle = scores.lifecycle.get();
        // The base address is on the loopback interface, so no request can leave the machine. The
        // credentials lambda is a coroutine whose captures live in the closure, not in the
        // coroutine frame, so the closure must outlive any task it has started.
        service = std::make_unique<ScoringEvidenceSyncService>(
            *scores.db, HttpScoringTransport(ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"))),
            [now]() -> QCoro::Task<std::optional<ScoringSyncCredentials>> { co_return *now; },
            [lifecycle] { return lifecycle; });
    }

    // The payload goes in as raw text without being parsed, which lets a test store JSON of the
    // wrong shape.
    void saveCheckpoint(const QString& id, const QString& payload)
    {
        scores.sql().exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                          {id, payload});
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Because Q_OBJECT stands in a .cpp file, the generated .moc must be
// included after the class.
class TestScoringEvidenceSync : public QObject {
    Q_OBJECT

private slots:
    void credentials()
    {
        CountingStore store;
        QVERIFY(!runTask(ScoringEvidenceSyncService::credentials(std::nullopt, &store)));
        QVERIFY(!runTask(ScoringEvidenceSyncService::credentials(QString(), &store)));
        // A missing or empty user id is refused before the store is touched.
        QCOMPARE(store.reads, 0);

        QVERIFY(!runTask(ScoringEvidenceSyncService::credentials(QStringLiteral("user-1"), &store)));
        runTask(store.write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("token-1")));
        QCOMPARE(runTask(ScoringEvidenceSyncService::credentials(QStringLiteral("user-1"), &store)),
                 std::optional<ScoringSyncCredentials>(kSignedIn));
        // An empty stored token counts as no token, although the key is present.
        runTask(store.write(QString::fromLatin1(AccessTokenStore::kKey), QString()));
        QVERIFY(!runTask(ScoringEvidenceSyncService::credentials(QStringLiteral("user-1"), &store)));
        // One read for each call with a user id: no token, a valid token, an empty token.
        QCOMPARE(store.reads, 3);
    }

    void ownerContext()
    {
        SyncFixture f;
        // Not prepared yet: no owner context can be captured.
        QVERIFY(isStale([&] { f.service->captureOwnerContext(); }));
        QVERIFY(f.scores.prepareGuest());
        const ScoreSnapshotContext context = f.service->captureOwnerContext();
        QCOMPARE(context, f.scores.lifecycle->context());
        f.service->requireOwnerContext(context);
        // A missing context is refused even while the lifecycle is prepared.
        QVERIFY(isStale([&] { f.service->requireOwnerContext(std::nullopt); }));

        // The callback changes nothing, yet running it is enough to make the context stale. The
        // same context was accepted a few lines above, so the refusal comes from this call.
        f.scores.db->mutateUserScopedStorage([] {});
        QVERIFY(isStale([&] { f.service->requireOwnerContext(context); }));
        f.service->dispose();
        QVERIFY(isStale([&] { f.service->captureOwnerContext(); }));
        QVERIFY(isStale([&] { f.service->requireOwnerContext(f.scores.lifecycle->context()); }));
    }

    void serverOperationsAnswerLocally()
    {
        SyncFixture f;
        QVERIFY(f.scores.prepareGuest());
        f.scores.answerWords(2);
        const json prompt = {{"accountId", "user-1"}, {"localGeneration", 0}};
        // The stored generation equals the prompt's localGeneration, yet the catalog calls below
        // still return nothing.
        f.saveCheckpoint(QStringLiteral("catalog-assignment:user-1"), QStringLiteral("{\"generation\":0}"));
        QVERIFY(!runTask(f.service->preparePresentation(QStringLiteral("hebrew"), QStringLiteral("p"), QStringLiteral("s"))));
        QVERIFY(!runTask(f.service->acknowledgeProbeDelivery(ScoringEvidenceSyncService::probeDeliveryContent("abc", {}))));
        QVERIFY(!runTask(f.service->saveCatalogResponse(prompt, QStringLiteral("c1"), std::nullopt)));
        // No prompt has an owner here, so no state is read for it.
        QVERIFY(!runTask(f.service->catalogResponseState(prompt)));
        runTask(f.service->uploadPendingEvidence());
        runTask(f.service->uploadCatalogResponse(f.service->captureOwnerContext()));
        QCOMPARE(countRows(f.scores.sql(), QStringLiteral("SELECT COUNT(*) FROM scoring_outbox WHERE status <> 'local_only'")),
                 int64_t(0));
        // Shows that the zero above is not due to an empty table: both rows are still there after
        // the upload calls, and both are local_only.
        QCOMPARE(tableRows(f.scores.sql(), "scoring_outbox"), int64_t(2));
    }

    void probeDeliveryContent()
    {
        // The expected hash is the SHA-256 of the bytes "abc", written out so this check does not
        // rely on the crypto helper. No choices must give an empty array, not null.
        QCOMPARE_JSON(ScoringEvidenceSyncService::probeDeliveryContent(QStringLiteral("abc"), {}),
                      (json{{"promptHash", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                            {"choiceHashes", json::array()}}));
        // Equal choices are not merged: two inputs give two equal hashes. The Hebrew prompt pins
        // the encoding, since its two letters are hashed as four UTF-8 bytes.
        const json two = ScoringEvidenceSyncService::probeDeliveryContent(QStringLiteral("אב"), {"abc", "abc"});
        QCOMPARE(two.at("choiceHashes").size(), size_t(2));
        QCOMPARE_JSON(two.at("choiceHashes").at(0), two.at("choiceHashes").at(1));
        QCOMPARE(textOf(two.at("promptHash")), crypto::sha256Hex(QStringLiteral("אב").toUtf8()));
    }

    void observationValidity_data()
    {
        QTest::addColumn<qint64>("duration");   // -1: none
        QTest::addColumn<bool>("assisted");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1 ms") << qint64(1) << false << "" << true;
        // The upper limit is inclusive: 60,000 is valid and 60,001 is not. At the lower end 1 is
        // valid and 0 is not.
        QTest::newRow("60,000 ms") << qint64(60000) << false << "" << true;
        QTest::newRow("60,001 ms") << qint64(60001) << false << "" << false;
        QTest::newRow("0 ms") << qint64(0) << false << "" << false;
        QTest::newRow("no duration") << qint64(-1) << false << "" << false;
        // This row and the next use a duration within the limits, so only the assisted flag or the
        // reason can make them invalid.
        QTest::newRow("assisted") << qint64(1500) << true << "" << false;
        QTest::newRow("invalidated") << qint64(1500) << false << "backgrounded" << false;
    }

    void observationValidity()
    {
        QFETCH(qint64, duration);
        QFETCH(bool, assisted);
        QFETCH(QString, reason);
        QFETCH(bool, valid);
        ScoringTimingSample sample;
        // Zero is set as a real measurement, while -1 leaves the field unset, so "0 ms" and "no
        // duration" test different paths.
        if (duration >= 0)
            sample.activeDurationMs = duration;
        sample.assisted = assisted;
        if (!reason.isEmpty())
            sample.reasons << reason;
        sample.inputClass = QStringLiteral("touch");
        sample.deviceClass = QStringLiteral("desktop");
        const json observation =
            ScoringEvidenceSyncService::catalogResponseObservation(sample, UtcTime::fromMillis(1767225600000));
        QCOMPARE(observation.at("timing").at("valid").get<bool>(), valid);
        QCOMPARE(textOf(observation.at("policy")), QStringLiteral("native-active-first-response-v1"));
        QCOMPARE(observation.at("assisted").get<bool>(), assisted);
        QCOMPARE(textOf(observation.at("timing").at("occurredAt")), QStringLiteral("2026-01-01T00:00:00.000Z"));
        // Only reasons carried by the sample are listed. An assisted answer or a duration of
        // 60,001 is invalid with an empty list, so valid cannot be worked out from the reasons
        // alone.
        QCOMPARE(observation.at("timing").at("invalidationReasons").size(), size_t(reason.isEmpty() ? 0 : 1));
    }

    void syncGuard_data()
    {
        QTest::addColumn<QString>("preferences");      // "sync-preferences:user-1", empty: absent
        QTest::addColumn<QString>("canonicalOwner");   // empty: absent
        QTest::addColumn<bool>("otherCredentials");
        QTest::addColumn<bool>("disposed");
        QTest::addColumn<bool>("allowed");
        // Absent checkpoints do not block syncing; only a stored refusal or another owner does.
        QTest::newRow("nothing stored") << "" << "" << false << false << true;
        QTest::newRow("both preferences on") << "{\"personalSync\":true,\"calibration\":true}" << "" << false << false << true;
        // One preference set to false is enough to refuse, even when the other is not stored.
        QTest::newRow("personal sync off") << "{\"personalSync\":false}" << "" << false << false << false;
        QTest::newRow("calibration off") << "{\"calibration\":false}" << "" << false << false << false;
        // An object without an accountId names no owner, so it is treated like an absent
        // checkpoint.
        QTest::newRow("empty canonical owner") << "" << "{}" << false << false << true;
        QTest::newRow("canonical owner this account") << "" << "{\"accountId\":\"user-1\"}" << false << false << true;
        QTest::newRow("canonical owner another account") << "" << "{\"accountId\":\"user-2\"}" << false << false << false;
        QTest::newRow("credentials changed") << "" << "" << true << false << false;
        QTest::newRow("disposed") << "" << "" << false << true << false;
    }

    void syncGuard()
    {
        QFETCH(QString, preferences);
        QFETCH(QString, canonicalOwner);
        QFETCH(bool, otherCredentials);
        QFETCH(bool, disposed);
        QFETCH(bool, allowed);
        SyncFixture f;
        if (!preferences.isEmpty())
            f.saveCheckpoint(QStringLiteral("sync-preferences:user-1"), preferences);
        if (!canonicalOwner.isEmpty())
            f.saveCheckpoint(QStringLiteral("canonical-owner"), canonicalOwner);
        // The user id stays the same and only the token differs, so the guard must compare more
        // than the account.
        if (otherCredentials)
            *f.current = ScoringSyncCredentials{QStringLiteral("user-1"), QStringLiteral("token-2")};
        if (disposed)
            f.service->dispose();
        // The guard receives the credentials a sync began with and checks them against the current
        // ones. The fixture was never prepared, so the answer cannot depend on an owner context.
        QCOMPARE(runTask(f.service->syncGuard(kSignedIn)), allowed);
    }

    void syncGuardRefusesACheckpointThatIsNoObject()
    {
        SyncFixture f;
        // The payload is valid JSON but an array. The guard must throw here, rather than read it
        // as "no owner" and allow the sync or quietly return false.
        f.saveCheckpoint(QStringLiteral("canonical-owner"), QStringLiteral("[1]"));
        QVERIFY_THROWS_EXCEPTION(ScoringFormatError, runTask(f.service->syncGuard(kSignedIn)));
    }
};

ZYV_TEST_MAIN(TestScoringEvidenceSync)
#include "tst_scoring_evidence_sync.moc"
