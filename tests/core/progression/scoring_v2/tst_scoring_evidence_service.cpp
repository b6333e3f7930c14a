// Capture and storage of scoring evidence on a real user database under a test home.
#include "ui/service_container.h"
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "platform/http/zyv_api_config.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/scoring_attempt_diagnostic.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "scoring_test_support.h"
#include "platform/crypto/crypto.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "support/error_text.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace zyv;
using namespace zyv::test;

namespace {

// Milliseconds in 24 hours: 24 × 3600 × 1000.
constexpr int64_t kDay = 86400000;

// A diagnostic that accepts records of one game and throws for others, so one class serves both
// the test that stores it and the test that has it refused.
class TestDiagnostic final : public ScoringAttemptDiagnostic {
public:
    QString bind(const json& record) const override
    {
        if (textOf(record.at("content").at("gameId")) != QLatin1String("bua-bua"))
            throw ScoringFormatError(QStringLiteral("proof does not describe this response"));
        // `bindValue` ties the value to the record: the stored diagnostic carries a fingerprint of
        // the attempt's source text, which a test below recomputes.
        return bindValue(json{{"pairs", 3}}, record);
    }
};

using test::errorOf;

// The buffer keeps failures as exception pointers, whose content can be read only by rethrowing.
// `error` must hold an exception, since rethrowing a null pointer is undefined; callers therefore
// ask for a key whose save has failed.
QString failureText(const std::exception_ptr& error)
{
    try {
        // Handlers are tried in order, so the two specific types stand before `std::exception`. A
        // general handler placed first would also take whatever derives from it and lose the
        // special texts.
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const StaleScoreSnapshot&) {
        return QStringLiteral("stale");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Each test gets a fresh home, database, account, clock and id source from `init`. The helpers
// build services and buffers on these, so a test can move time, switch the account or replay the
// same ids and then compare the stored rows exactly.
class TestScoringEvidenceService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    // Shared with the owner callback of each service from `makeService`, so a change here is seen
    // at its next call. An empty optional stands for no account.
    std::shared_ptr<std::optional<QString>> m_account;
    // Services hold a source taken from this clock; `advance` moves the time they see after they
    // were built.
    ScriptedClock m_clock;
    // The counter sits behind a shared pointer, so copies draw from one sequence. Tests start
    // their buffers at 100, which keeps buffer ids apart from those the service draws.
    ScriptedUuids m_uuids;
    std::unique_ptr<ScoringEvidenceService> m_service;

    // The same connection the service writes through, so tests see the rows without opening the
    // file again.
    sql::Database& db() { return m_db->database(); }

    // Loading reads and checks the assets, so one immutable copy serves the tests that need it.
    static const ScoringBaseline& baseline()
    {
        static const ScoringBaseline loaded = ScoringBaseline::loadNow();
        return loaded;
    }

    // Another service on the same database, clock and account. Passing a counter that starts at
    // the same number makes it draw the same ids as an earlier one, which the duplicate tests
    // depend on.
    std::unique_ptr<ScoringEvidenceService> makeService(ScriptedUuids uuids)
    {
        ScoringEvidenceService::Options options;
        options.clock = m_clock.clock();
        options.uuids = uuids.source();
        // The callback holds the shared pointer itself and reads through it at each call.
        // Capturing the account's value would freeze the owner at the moment of construction.
        auto account = m_account;
        return std::make_unique<ScoringEvidenceService>([account] { return *account; }, *m_db, options);
    }

    // Without further arguments the buffer has no write guard and a focus origin, under which
    // answers are captured; a deck origin captures nothing.
    std::unique_ptr<ScoringSessionBuffer> makeBuffer(ScriptedUuids uuids, ScoringWriteGuard guard = {},
                                                     PracticeOrigin origin = PracticeOrigin::focusOrigin())
    {
        ScoringSessionBuffer::Options options;
        options.uuids = uuids.source();
        options.writeGuard = std::move(guard);
        options.origin = std::move(origin);
        return std::make_unique<ScoringSessionBuffer>(options);
    }

    // Captures and waits for the save; gives the error text of a failed save, or nothing.
    QString captureAndWait(ScoringSessionBuffer& buffer, ScoringCapture capture)
    {
        auto task = m_service->capture(buffer, std::move(capture));
        // A capture that yields no task gives the text `none`, which keeps it apart from the empty
        // text of a successful save.
        if (!task)
            return QStringLiteral("none");
        // Only waiting lies inside `errorOf`. An exception thrown by `capture` itself leaves this
        // helper, so tests of refused input call the service directly.
        return errorOf([&] { runTask(std::move(*task)); });
    }

    json storedPayload(const QString& attemptId, const char* column = "payload")
    {
        // A column name cannot be a bound parameter, so it is put into the statement as text; the
        // attempt id is bound.
        const auto row = db().queryOne(QStringLiteral("SELECT %1 FROM scoring_attempts WHERE attempt_id = ?").arg(column),
                                       {attemptId});
        return row ? decodeScoringJson(row->at(0).toString()) : json();
    }

    // Gives JSON null while no attempt has been stored, because the first save creates the device
    // row.
    json deviceRecord()
    {
        const auto row = db().queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = 'local-device'"));
        return row ? decodeScoringJson(row->at(0).toString()) : json();
    }

    // One number over the five tables a save writes to, for showing that a failed or repeated save
    // changed nothing. A first plain capture gives 7: attempt, outbox, receipt, three checkpoints
    // and the schedule.
    int64_t allRows()
    {
        int64_t n = 0;
        for (const char* t : {"scoring_attempts", "scoring_outbox", "scoring_receipts", "scoring_checkpoints",
                              "grading_schedule_versions"})
            n += tableRows(db(), t);
        return n;
    }

    // The key must already be captured: for an unknown key the lookup gives JSON null and `at`
    // throws.
    QString onlyAttemptId(const ScoringSessionBuffer& buffer, const QString& key)
    {
        return textOf(buffer.capturedEvidence().value(key).at("identity").at("attemptId"));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
        m_account = std::make_shared<std::optional<QString>>(QStringLiteral("user-1"));
        // The clock and ids are renewed before the service is built, because `makeService` takes
        // its sources from them at that moment.
        m_clock = ScriptedClock();
        m_uuids = ScriptedUuids();
        m_service = makeService(m_uuids);
    }

    void cleanup()
    {
        // Reverse order of creation: the service refers to the database, and the database file
        // lies inside the home.
        m_service.reset();
        m_db.reset();
        m_home.reset();
    }

    void containerServiceReadsTheOwnerAtEachCall()
    {
        test::FakeAccountServer accounts;
        const ZYVApiConfig config = ZYVApiConfig::forBaseUrl(accounts.baseUrl());
        ServiceContainer services;
        registerServices(services, config);
        // The reference is taken before anyone signs in and used again after, so a service that
        // stored the owner at construction would still report none.
        auto& evidence = services.get<ScoringEvidenceService>();
        QCOMPARE(evidence.currentAccountId(), std::optional<QString>());
        UserAccessProfile signedIn;
        signedIn.status = AccountStatus::signedIn;
        signedIn.userId = QStringLiteral("user-7");
        accounts.signIn(services.get<UserProfileController>(), signedIn);
        // The container returns the same instance after sign-in, so the new owner comes from a
        // fresh read and not from a rebuilt service.
        QCOMPARE(&services.get<ScoringEvidenceService>(), &evidence);
        QCOMPARE(evidence.currentAccountId(), std::optional<QString>(QStringLiteral("user-7")));
        // The container's services go first; the process-wide database instance is reset only
        // after them, so the next test starts without it.
        services.dispose();
        UserDatabase::resetInstance();
    }

    void oneCaptureWritesExactlyItsRows()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        // The spy must exist before the capture, or the signal of the save would go uncounted.
        QSignalSpy notified(m_service.get(), &ScoringEvidenceService::changed);
        const QString key = buffer->questionKey("round-1");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)), QString());
        QCOMPARE(notified.count(), 1);
        QVERIFY(buffer->savedKeys().contains(key));
        QVERIFY(!buffer->hasPending());

        const QString attemptId = onlyAttemptId(*buffer, key);
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
        // Each row is looked up with its attempt id and status, and the plain table counts below
        // then show that there is no other row beside it.
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_outbox WHERE attempt_id = ? AND status = 'local_only'", {attemptId}), 1);
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_receipts WHERE attempt_id = ? AND status = 'collected'", {attemptId}), 1);
        QCOMPARE(tableRows(db(), "scoring_outbox"), 1);
        QCOMPARE(tableRows(db(), "scoring_receipts"), 1);
        QStringList checkpoints;
        for (const auto& row : db().query("SELECT checkpoint_id FROM scoring_checkpoints ORDER BY checkpoint_id"))
            checkpoints << row.text("checkpoint_id");
        // The exact list, in the order of the query, shows that no other checkpoint is written.
        // The exposure key joins the template with the content ids as a JSON array.
        QCOMPARE(checkpoints, (QStringList{"exposure:zidiz.gloss-recognition:[\"H430\"]", "local-device", "owner:" + attemptId}));
        // The schedule row keeps the full baseline text with its digest, so the stored attempt can
        // be traced to the rules in force when it was graded.
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM grading_schedule_versions WHERE schedule_id = 'baseline-phase1-identity-v2' "
                                 "AND checksum = ? AND payload = ?",
                           {ScoringBaseline::pinnedBaselineDigest(), ScoringBaseline::loadNow().payload()}),
                 1);

        const auto row = db().queryOne("SELECT * FROM scoring_attempts");
        QCOMPARE(row->text("question_id"), textOf(buffer->capturedEvidence().value(key).at("identity").at("questionInstanceId")));
        QCOMPARE(row->text("session_id"), buffer->sessionId());
        // The time comes from the scripted clock, which has not moved, so it can be compared
        // exactly.
        QCOMPARE(row->integer("created_at"), *m_clock.millis);
        QCOMPARE(row->integer("evaluated"), 0);
        // The stored payload differs from the captured record in exactly three values.
        json source = decodeScoringJson(row->text("source_payload"));
        json payload = decodeScoringJson(row->text("payload"));
        // `source_payload` holds the record as it was captured, so it encodes to the same text as
        // the buffer's copy.
        QCOMPARE(encodeScoringJson(source), encodeScoringJson(buffer->capturedEvidence().value(key)));
        // At capture the device fields are still unset: an empty id and sequence 0. They are
        // filled in during the save, where the sequence is counted together with the stored row.
        QCOMPARE(textOf(source["identity"]["deviceInstanceId"]), QString());
        QCOMPARE_JSON(source["identity"]["deviceSequence"], json(0));
        const json device = deviceRecord();
        QCOMPARE_JSON(payload["identity"]["deviceInstanceId"], device.at("id"));
        // The first attempt on this device takes number 1, and the device row holds the same
        // number and time.
        QCOMPARE_JSON(payload["identity"]["deviceSequence"], json(1));
        QCOMPARE_JSON(device.at("sequence"), json(1));
        QCOMPARE_JSON(device.at("time"), json(*m_clock.millis));
        // Copying the three values into the source must make both texts equal. Any further
        // difference between the two records would fail the comparison, so this proves that
        // nothing else changed.
        source["identity"]["deviceInstanceId"] = payload["identity"]["deviceInstanceId"];
        source["identity"]["deviceSequence"] = 1;
        source["selection"]["repeatExposure"] = payload["selection"]["repeatExposure"];
        QCOMPARE(encodeScoringJson(source), encodeScoringJson(payload));
        const QString ownerText = db().queryOne("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?",
                                                {"owner:" + attemptId})->text("payload");
        QCOMPARE(ownerText, QStringLiteral(R"({"accountId":"user-1"})"));
    }

    void goldenStoredText()
    {
        // Scripted ids and a scripted clock leave nothing variable in the record, which is what
        // allows a comparison with a fixed text.
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("round-1");
        ScoringCapture c = captureFor("zidiz.gloss-recognition", key, "G2316");
        c.language = "G";
        c.unitId = "G:vocabulary:G2316";
        c.requiredWordIds = {"40001001"};
        QCOMPARE(captureAndWait(*buffer, c), QString());
        const auto row = db().queryOne("SELECT payload FROM scoring_attempts");
        const QString golden = QString::fromLatin1(kGoldenStoredRecord);
        // Compared as text and not as JSON, so member order and number format are pinned as well.
        QCOMPARE(row->text("payload"), golden);
        // Decoding and encoding must give the text back unchanged. Fingerprints are taken over
        // encoded text, so an unstable encoding would change them without a change in content.
        QCOMPARE(encodeScoringJson(decodeScoringJson(golden)), golden);
    }

    void sameRecordAgainIsADuplicate()
    {
        // Buffers and services drawing the same identifiers at the same time capture byte-identical records.
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("round-1");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)), QString());
        // The state after the first save; the repeated save must leave both the row count and this
        // device record as they are.
        const json deviceAfterFirst = deviceRecord();
        const int64_t rows = allRows();

        // The service counter starts again at 0 and the buffer counter at 100, and the clock
        // stands still, so the second capture repeats every id and time of the first.
        auto fresh = makeService(ScriptedUuids{std::make_shared<int>(0)});
        auto again = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString sameKey = again->questionKey("round-1");
        QCOMPARE(sameKey, key);
        auto task = fresh->capture(*again, captureFor("zidiz.gloss-recognition", sameKey));
        runTask(std::move(*task));
        // A duplicate counts as saved. If it failed instead, a retry after a lost confirmation
        // would stay pending for good.
        QVERIFY(again->savedKeys().contains(sameKey));
        QCOMPARE(allRows(), rows);
        // The sequence is still 1: a duplicate takes no new number, so the numbers continue to
        // match the stored attempts.
        QCOMPARE_JSON(deviceRecord(), deviceAfterFirst);

        // The same identities with other content are refused.
        auto conflicting = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        auto other = makeService(ScriptedUuids{std::make_shared<int>(0)});
        ScoringCapture changed = captureFor("zidiz.gloss-recognition", conflicting->questionKey("round-1"));
        // Same ids, other correctness: this is no repetition but a conflict, and the stored answer
        // must win over the new one.
        changed.correct = false;
        auto failing = other->capture(*conflicting, changed);
        // The caller gets one general message for a failed save, whatever the reason; the cause
        // stays in the buffer under the question key.
        QCOMPARE(errorOf([&] { runTask(std::move(*failing)); }), QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        QCOMPARE(failureText(conflicting->saveFailures().value(changed.questionKey)),
                 QStringLiteral("Conflicting attempt or question identity"));
        QCOMPARE(allRows(), rows);
    }

    void repeatExposureWithin24Hours_data()
    {
        QTest::addColumn<int64_t>("gap");
        QTest::addColumn<bool>("repeat");
        // The limit is strict: a gap of 86399999 ms is still a repeat, while 86400000 ms is not.
        QTest::newRow("24 h - 1 ms") << kDay - 1 << true;
        QTest::newRow("24 h") << kDay << false;
    }

    void repeatExposureWithin24Hours()
    {
        QFETCH(int64_t, gap);
        QFETCH(bool, repeat);
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString a = buffer->questionKey("a");
        const QString b = buffer->questionKey("b");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", a)), QString());
        // Only the clock moves between the two answers. Template and word are the same, so both
        // map to one exposure checkpoint.
        m_clock.advance(gap);
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", b)), QString());
        QCOMPARE_JSON(storedPayload(onlyAttemptId(*buffer, a))["selection"]["repeatExposure"], json(false));
        QCOMPARE_JSON(storedPayload(onlyAttemptId(*buffer, b))["selection"]["repeatExposure"], json(repeat));
        // The captured record keeps false even for a repeat: earlier exposure is looked up during
        // the save and written to `payload` alone.
        QCOMPARE_JSON(storedPayload(onlyAttemptId(*buffer, b), "source_payload")["selection"]["repeatExposure"], json(false));
    }

    void canonicalExposureCounts()
    {
        const json ids = json::array({"H430"});
        // This kind of checkpoint is keyed by a fingerprint of template and content ids, not by
        // their plain text as the local exposure key is.
        const QString digest = scoringFingerprint(json::array({"zidiz.gloss-recognition", ids}));
        // The exposure is dated one second back with no attempt stored, so only this row can make
        // the next answer a repeat.
        db().exec("INSERT INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)",
                  {"canonical-exposure:" + digest, encodeScoringJson(json{{"time", *m_clock.millis - 1000}})});
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("a");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)), QString());
        QCOMPARE_JSON(storedPayload(onlyAttemptId(*buffer, key))["selection"]["repeatExposure"], json(true));
    }

    void deviceTimeNeverDecreases()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString a = buffer->questionKey("a");
        const QString b = buffer->questionKey("b");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", a)), QString());
        const int64_t first = *m_clock.millis;
        m_clock.advance(-3600000);   // the wall clock is set back an hour
        // Another word is answered, so the second attempt has its own exposure and the two share
        // only the device record.
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", b, "H1254A")), QString());
        std::vector<int64_t> created;
        for (const auto& row : db().query("SELECT created_at FROM scoring_attempts ORDER BY rowid"))
            created.push_back(row.integer("created_at"));
        // Both attempts carry the first time: when the clock reads earlier than the device record,
        // the recorded time is used again.
        QCOMPARE(created, (std::vector<int64_t>{first, first}));
        QCOMPARE_JSON(deviceRecord().at("time"), json(first));
        // The sequence still advances, so attempts with equal times keep a definite order.
        QCOMPARE_JSON(deviceRecord().at("sequence"), json(2));
    }

    void accountChangedBeforeSave()
    {
        // The capture reads the owner once; the save reads it again and finds another account.
        auto reads = std::make_shared<int>(0);
        auto owner = std::make_shared<QString>(QStringLiteral("user-1"));
        ScoringEvidenceService::Options options;
        options.clock = m_clock.clock();
        options.uuids = m_uuids.source();
        // The first read gives `user-1` whatever `owner` holds; from the second read on, `owner`
        // decides. This places the account change exactly between capture and save.
        ScoringEvidenceService service(
            [reads, owner]() -> std::optional<QString> { return ++*reads == 1 ? QStringLiteral("user-1") : *owner; }, *m_db,
            options);
        *owner = QStringLiteral("user-2");
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("a");
        // Read 1, by the capture, finds `user-1`. Read 2, by the save, finds `user-2`, and the
        // save is refused.
        auto task = service.capture(*buffer, captureFor("zidiz.gloss-recognition", key));
        QCOMPARE(errorOf([&] { runTask(std::move(*task)); }), QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        QCOMPARE(failureText(buffer->saveFailures().value(key)), QStringLiteral("Scoring account changed before local save"));
        QVERIFY(buffer->hasPending());
        // Not even the schedule or device row is written, so a refused save leaves no trace of
        // either account.
        QCOMPARE(allRows(), 0);

        // Another answer to the same prompt with other correctness is refused while the first waits.
        ScoringCapture other = captureFor("zidiz.gloss-recognition", key);
        other.correct = false;
        // Both the capture and the wait lie inside `errorOf`, so the refusal is seen whichever of
        // them throws it.
        QCOMPARE(errorOf([&] { runTask(std::move(*service.capture(*buffer, other))); }),
                 QStringLiteral("Please retry the original answer while local saving is pending."));

        // Once the first owner is back, repeating the answer stores the first capture, once.
        *owner = QStringLiteral("user-1");
        // The read counter is past 1, so the owner now comes from `owner`, which matches the
        // captured account again.
        auto retry = service.capture(*buffer, captureFor("zidiz.gloss-recognition", key));
        runTask(std::move(*retry));
        QVERIFY(!buffer->hasPending());
        QVERIFY(buffer->saveFailures().isEmpty());
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
        // The value is that of the first capture; the refused answer with other correctness did
        // not replace it.
        QCOMPARE_JSON(storedPayload(onlyAttemptId(*buffer, key))["outcome"]["firstAttemptCorrect"], json(true));
    }

    void guardThrowingAtTheEndRollsBack()
    {
        // Both are shared pointers because the guard is copied into the buffer while the test goes
        // on changing the flag and reading the count.
        auto stale = std::make_shared<bool>(false);
        auto calls = std::make_shared<int>(0);
        // Passes the check before the transaction, throws the one at its end.
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)}, [stale, calls] {
            // Calls are counted only while `stale` is set. Call 1 gives an odd count and passes;
            // call 2 gives an even one and throws.
            if (*stale && ++*calls % 2 == 0)
                throw StaleScoreSnapshot();
        });
        *stale = true;
        const QString key = buffer->questionKey("a");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)),
                 QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        // One save asks the guard exactly twice. With a different number of calls the throw would
        // come at another point than the end of the transaction.
        QCOMPARE(*calls, 2);
        QCOMPARE(failureText(buffer->saveFailures().value(key)), QStringLiteral("stale"));
        QVERIFY(buffer->hasPending());
        // The rows had been written inside the transaction by then, so a count of 0 shows that it
        // was rolled back whole.
        QCOMPARE(allRows(), 0);

        *stale = false;
        // `flush` retries what the buffer still holds; the answer need not be captured again.
        runTask(m_service->flush(*buffer));
        QVERIFY(!buffer->hasPending());
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
        // The sequence begins at 1, so the rolled-back save used up no number.
        QCOMPARE_JSON(deviceRecord().at("sequence"), json(1));
        // A second flush finds nothing pending and adds no row.
        runTask(m_service->flush(*buffer));
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
    }

    void flushGuardedStopsOnItsGuard()
    {
        // The buffer's own guard fails the first save. That is only the means of getting a pending
        // answer for the flush below.
        auto stale = std::make_shared<bool>(true);
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)}, [stale] {
            if (*stale)
                throw StaleScoreSnapshot();
        });
        const QString key = buffer->questionKey("a");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)),
                 QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        *stale = false;
        // A second guard, independent of the buffer's, which passes from here on. A refusal below
        // can therefore come only from the guard given to the flush.
        auto refuse = std::make_shared<bool>(true);
        auto guard = [refuse] {
            if (*refuse)
                throw StaleScoreSnapshot();
        };
        // The guard's own exception reaches the caller, unlike a failed capture, which reports the
        // general save message. The caller can thus tell an outdated state from a storage failure.
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(m_service->flushGuarded(*buffer, guard)));
        QVERIFY(buffer->hasPending());
        QCOMPARE(allRows(), 0);
        *refuse = false;
        // The refused flush kept the answer pending, so the same call succeeds once the guard lets
        // it through.
        runTask(m_service->flushGuarded(*buffer, guard));
        QVERIFY(!buffer->hasPending());
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
    }

    void scheduleChecksumConflict()
    {
        // The id of the installed schedule is already taken, but with another checksum. Attempts
        // under it would be tied to rules they were not graded by, so the save must refuse.
        db().exec("INSERT INTO grading_schedule_versions (schedule_id, payload, checksum) VALUES (?, '{}', ?)",
                  {"baseline-phase1-identity-v2", QString(64, 'f')});
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("a");
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", key)),
                 QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
        QCOMPARE(failureText(buffer->saveFailures().value(key)), QStringLiteral("Scoring schedule identity conflict"));
        // The one row is the schedule planted above; the refused save added nothing and did not
        // overwrite it.
        QCOMPARE(allRows(), 1);
        QVERIFY(buffer->hasPending());
        db().exec("DELETE FROM grading_schedule_versions");
        // With the conflicting row gone, the flush stores the schedule anew along with the pending
        // answer.
        runTask(m_service->flush(*buffer));
        QVERIFY(!buffer->hasPending());
    }

    void failedSaveDoesNotBlockTheNext()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString bad = buffer->questionKey("a");
        const QString good = buffer->questionKey("b");
        ScoringCapture refused = captureFor("zidiz.gloss-recognition", bad);
        refused.contentIds = QStringList{};   // no content id: the stored record breaks the schema
        // A caller may drop the operation of a failed save; the failure stays in the buffer.
        m_service->capture(*buffer, refused).reset();
        // With the task dropped nothing waits for the save, so queued events are given a turn
        // before the buffer's failure is read.
        QCoreApplication::processEvents();
        QCOMPARE(failureText(buffer->saveFailures().value(bad)), QStringLiteral("Invalid evidence array"));
        QCOMPARE(captureAndWait(*buffer, captureFor("zidiz.gloss-recognition", good)), QString());
        QVERIFY(buffer->savedKeys().contains(good));
        // Still true because of the refused answer alone; the good one is among the saved keys.
        QVERIFY(buffer->hasPending());
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
    }

    void baselineFailureStaysWithTheService()
    {
        auto loads = std::make_shared<int>(0);
        ScoringEvidenceService::Options options;
        options.clock = m_clock.clock();
        // The loader counts its calls and then fails, so the count shows whether the service tries
        // again.
        options.loadBaseline = [loads]() -> ScoringBaseline {
            ++*loads;
            throw ScoringStateError(QStringLiteral("Invalid bundled scoring checksum"));
        };
        ScoringEvidenceService service([] { return std::optional<QString>(); }, *m_db, options);
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        // Two prompts with keys of their own, so the second failure is not a leftover of the
        // first.
        for (const char* presentation : {"a", "b"}) {
            const QString key = buffer->questionKey(presentation);
            auto task = service.capture(*buffer, captureFor("zidiz.gloss-recognition", key));
            QCOMPARE(errorOf([&] { runTask(std::move(*task)); }), QString::fromLatin1(ScoringEvidenceService::kSaveFailedMessage));
            QCOMPARE(failureText(buffer->saveFailures().value(key)), QStringLiteral("Invalid bundled scoring checksum"));
        }
        // One load for two failed saves: the service remembers the failure and reports it again
        // instead of loading once more. A new service is needed for another try.
        QCOMPARE(*loads, 1);
        QCOMPARE(allRows(), 0);
    }

    void unavailableWritesNoExposure()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        ScoringCapture c = captureFor("zidiz.gloss-recognition", buffer->questionKey("a"));
        c.reason = "unavailable";
        // Correctness is cleared along with the changed reason, since a record that is not an
        // answer may not carry any.
        c.correct = std::nullopt;
        QCOMPARE(captureAndWait(*buffer, c), QString());
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id LIKE 'exposure:%'"), 0);
        // The attempt is stored all the same. With no exposure row written, it cannot make a later
        // answer to the same word a repeat.
        QCOMPARE(tableRows(db(), "scoring_attempts"), 1);
    }

    void rizuzStimulusIdsLeaveTheExposureKey()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        ScoringCapture c = captureFor("rizuz.color-meaning-verification", buffer->questionKey("a"));
        // Four of the six ids describe how the stimulus was shown and are dropped. `H122` stays,
        // and so does `rizuz-other-v1:x`: the filter goes by particular prefixes, not by
        // everything that begins with `rizuz-`.
        c.contentIds = QStringList{"rizuz-expected-v1:red", "H122", "rizuz-rendered-v1:blue", "rizuz-relation-v1:same",
                                   "rizuz-stimulus-v1:7", "rizuz-other-v1:x"};
        QCOMPARE(captureAndWait(*buffer, c), QString());
        QCOMPARE(db().queryOne("SELECT checkpoint_id FROM scoring_checkpoints WHERE checkpoint_id LIKE 'exposure:%'")->text("checkpoint_id"),
                 QStringLiteral("exposure:rizuz.color-meaning-verification:[\"H122\",\"rizuz-other-v1:x\"]"));
        // Other templates keep every id.
        ScoringCapture z = captureFor("zidiz.gloss-recognition", buffer->questionKey("b"));
        // An id that is dropped for the other template is kept here, so the filter depends on the
        // template as well as on the prefix.
        z.contentIds = QStringList{"rizuz-expected-v1:red", "H122"};
        QCOMPARE(captureAndWait(*buffer, z), QString());
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id = ?",
                           {"exposure:zidiz.gloss-recognition:[\"rizuz-expected-v1:red\",\"H122\"]"}),
                 1);
    }

    void diagnosticAndSelectionCheckpoints()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        ScoringCapture c = captureFor("bua-bua.prompt-first-gloss-matching", buffer->questionKey("a"));
        c.attemptDiagnostic = std::make_shared<TestDiagnostic>();
        QCOMPARE(captureAndWait(*buffer, c), QString());
        const QString attemptId = onlyAttemptId(*buffer, c.questionKey);
        const auto source = db().queryOne("SELECT source_payload FROM scoring_attempts")->text("source_payload");
        const json diagnostic = decodeScoringJson(
            db().queryOne("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?", {"attempt-diagnostic:" + attemptId})->text("payload"));
        // The fingerprint is the SHA-256 of `source_payload` exactly as stored. It covers the
        // captured record, not `payload`, whose device fields are set only during the save.
        QCOMPARE(textOf(diagnostic.at("sourceAttemptFingerprint")), crypto::sha256Hex(source.toUtf8()));

        // A practice selection frozen for the prompt is bound to the captured record and stored.
        const PracticePrompt prompt = practicePrompt(baseline(), buffer->questionKey("p"), {{"G2316", BiblicalLanguage::greek}});
        QCOMPARE(captureAndWait(*buffer, prompt.capture), QString());
        const QString practiceAttempt = onlyAttemptId(*buffer, prompt.capture.questionKey);
        const auto practiceSource = db().queryOne("SELECT source_payload FROM scoring_attempts WHERE attempt_id = ?",
                                                  {practiceAttempt})->text("source_payload");
        // The checkpoint is found by attempt id, so the selection can be traced from the stored
        // attempt.
        const auto stored = db().queryOne("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?",
                                          {ScoringPracticeSelection::checkpointId(practiceAttempt)});
        QVERIFY(stored);
        // Binding the frozen record to the decoded source again must give the stored text. This
        // holds only while binding depends on nothing but its input.
        QCOMPARE(stored->text("payload"), prompt.record->bind(decodeScoringJson(practiceSource)));

        // A record frozen for another prompt refuses the capture, and nothing is recorded.
        ScoringCapture other = captureFor("bua-bua.prompt-first-gloss-matching", buffer->questionKey("q"));
        // The selection was frozen for prompt `p`, while this capture answers `q` in another game.
        other.practiceSelection = prompt.record;
        // `capture` itself throws, before there is a task to wait for, so the caller learns of it
        // at once.
        QCOMPARE(errorOf([&] { m_service->capture(*buffer, other); }),
                 QStringLiteral("Practice selection does not describe this prompt"));
        QVERIFY(!buffer->capturedEvidence().contains(other.questionKey));

        // A diagnostic that does not describe the response fails the capture at once.
        ScoringCapture wrong = captureFor("zidiz.gloss-recognition", buffer->questionKey("b"));
        wrong.attemptDiagnostic = std::make_shared<TestDiagnostic>();
        QCOMPARE(errorOf([&] { m_service->capture(*buffer, wrong); }), QStringLiteral("proof does not describe this response"));
        // The key is absent after the refusal: the diagnostic is bound before the capture is
        // recorded, and no half-made entry is left for a later flush.
        QVERIFY(!buffer->capturedEvidence().contains(wrong.questionKey));
    }

    void probedPromptIsControlledEvidence()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        const QString key = buffer->questionKey("a");
        // The delivery names both the question and the session of this buffer, which ties it to
        // the prompt it was made for.
        const json delivery = {{"questionId", jsonText(key)}, {"sessionId", jsonText(buffer->sessionId())}, {"receiptId", "r-1"}};
        // A probe has to be attached before the answer; the last check of this test shows the same
        // call refused afterwards.
        QVERIFY(buffer->attachProbeDelivery(key, json::object(), delivery));
        // This capture brings a practice selection of its own, so the test can show which of the
        // two is kept when a probe is present.
        ScoringCapture c = practicePrompt(baseline(), key, {{"H430", BiblicalLanguage::hebrew}}).capture;
        QCOMPARE(captureAndWait(*buffer, c), QString());
        // The question key names the attempt; the probe is kept, the practice selection dropped.
        const json record = buffer->capturedEvidence().value(key);
        QCOMPARE(textOf(record["identity"]["questionInstanceId"]), key);
        QVERIFY(buffer->capturedProbes().contains(key));
        // The answer counts as probe evidence alone; storing the selection too would describe one
        // attempt in two ways.
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id LIKE 'practice-selection:%'"), 0);
        QCOMPARE(countRows(db(), "SELECT COUNT(*) FROM scoring_attempts WHERE question_id = ?", {key}), 1);
        // Once the answer is captured, no delivery is attached any more.
        QVERIFY(!buffer->attachProbeDelivery(key, json::object(), delivery));
    }

    // `edit` is only a label that the test turns into one changed field, so each refusal has a
    // single cause.
    void captureRefusesBadInput_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("difficulty 0") << "difficulty0" << "Malformed scoring prompt";
        QTest::newRow("difficulty 6") << "difficulty6" << "Malformed scoring prompt";
        QTest::newRow("one choice") << "choices1" << "Malformed scoring prompt";
        QTest::newRow("negative characters") << "chars" << "Malformed scoring prompt";
        QTest::newRow("language X") << "language" << "Malformed scoring prompt";
        // A game without a proficiency profile has its own error, apart from a malformed prompt or
        // an unknown template.
        QTest::newRow("activity-only game") << "activity" << "Activity-only game has no proficiency profile";
        QTest::newRow("unknown template") << "template" << "Unsupported task profile";
    }

    void captureRefusesBadInput()
    {
        QFETCH(QString, edit);
        QFETCH(QString, error);
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        // A capture that would be accepted as it stands; the branches below spoil one field of it.
        ScoringCapture c = captureFor("zidiz.gloss-recognition", buffer->questionKey("a"));
        if (edit == "difficulty0")
            c.difficulty = 0;
        else if (edit == "difficulty6")
            c.difficulty = 6;
        else if (edit == "choices1")
            c.choiceCount = 1;
        else if (edit == "chars")
            c.requiredCharacterCount = -1;
        else if (edit == "language")
            c.language = "X";
        else if (edit == "activity")
            c.gameId = "zizevo";
        else if (edit == "template")
            c.templateId = "nope.template";
        // No task is run: these inputs are refused by `capture` itself, before anything is queued
        // for saving.
        QCOMPARE(errorOf([&] { m_service->capture(*buffer, c); }), error);
        QVERIFY(buffer->capturedEvidence().isEmpty());
        // A refused input must not stay pending, because each later flush would try it again.
        QVERIFY(!buffer->hasPending());
    }

    void deckSessionCapturesNothing()
    {
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)}, {}, PracticeOrigin::deckOrigin("deck-1"));
        // The result is an empty optional and not an error: a session begun from a deck yields no
        // evidence, and callers must check for a task before running it.
        QVERIFY(!m_service->capture(*buffer, captureFor("zidiz.gloss-recognition", buffer->questionKey("a"))));
        QVERIFY(buffer->capturedEvidence().isEmpty());
        QCOMPARE(allRows(), 0);
    }

    // Each row gives a template, its timing input and the expected timing part of the record. The
    // template version depends on the sample: `v1` without one, `v2` with one, even when the
    // timing is then found invalid.
    void recordTiming_data()
    {
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<bool>("withSample");
        QTest::addColumn<int>("tokens");
        QTest::addColumn<bool>("assisted");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("no sample") << "zidiz.gloss-recognition" << false << 1 << false << "zidiz-gloss-recognition-v1" << false
                                   << QStringList{"not_instrumented"};
        QTest::newRow("timed") << "zidiz.gloss-recognition" << true << 1 << false << "zidiz-gloss-recognition-v2" << true << QStringList{};
        // Help makes the timing invalid without adding a reason; the record's hint flag already
        // shows why.
        QTest::newRow("assisted") << "zidiz.gloss-recognition" << true << 1 << true << "zidiz-gloss-recognition-v2" << false << QStringList{};
        // The same template with one token is valid in the next row, so the second token alone
        // makes the timing unusable.
        QTest::newRow("reading, two tokens") << "zozidivadi.decoding-recognition" << true << 2 << false
                                             << "zozidivadi-decoding-recognition-v2" << false << QStringList{"unknown"};
        QTest::newRow("reading, one eligible token") << "zozidivadi.decoding-recognition" << true << 1 << false
                                                     << "zozidivadi-decoding-recognition-v2" << true << QStringList{};
        // One token is not enough for every reading template: this one is marked `unknown` with
        // the same input that passes above.
        QTest::newRow("reading, one ineligible token") << "translit.cued-word-recognition" << true << 1 << false
                                                       << "translit-cued-word-recognition-v2" << false << QStringList{"unknown"};
    }

    void recordTiming()
    {
        QFETCH(QString, templateId);
        QFETCH(bool, withSample);
        QFETCH(int, tokens);
        QFETCH(bool, assisted);
        QFETCH(QString, version);
        QFETCH(bool, valid);
        QFETCH(QStringList, reasons);
        auto buffer = makeBuffer(ScriptedUuids{std::make_shared<int>(100)});
        ScoringCapture c = captureFor(templateId, buffer->questionKey("a"));
        if (!withSample)
            c.timing.reset();
        // Token count and help are set for every row, so no row relies on the defaults of
        // `captureFor`.
        c.requiredTokenCount = tokens;
        c.assisted = assisted;
        QCOMPARE(captureAndWait(*buffer, c), QString());
        const json record = buffer->capturedEvidence().value(c.questionKey);
        QCOMPARE(textOf(record["versions"]["templateVersion"]), version);
        QCOMPARE_JSON(record["timing"]["valid"], json(valid));
        // Begun as an empty array and not as null, so a row without reasons expects `[]` in the
        // record.
        json expectedReasons = json::array();
        for (const QString& r : reasons)
            expectedReasons.push_back(jsonText(r));
        QCOMPARE_JSON(record["timing"]["invalidationReasons"], expectedReasons);
        // The duration is missing exactly when there was no sample. Invalid timing keeps its
        // measured duration, as in the assisted row.
        QCOMPARE(record["timing"]["activeDurationMs"].is_null(), !withSample);
        // The single `assisted` flag sets both outcome fields, so they must agree in each row.
        QCOMPARE_JSON(record["outcome"]["hintUsed"], json(assisted));
        QCOMPARE_JSON(record["outcome"]["answerRevealed"], json(assisted));
    }
};

ZYV_TEST_MAIN(TestScoringEvidenceService)
#include "tst_scoring_evidence_service.moc"
