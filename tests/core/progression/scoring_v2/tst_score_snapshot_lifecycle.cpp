/*
 * Drives a ScoreSnapshotLifecycle over a real database file and checks when score reads are
 * allowed and when an earlier read or guard goes stale. make() builds the whole chain of database,
 * credentials, tokens, profile, refresh signal and lifecycle, and the tests then pass storage
 * preparations to it whose bodies count their runs or wait at a Gate. While a body is held there,
 * a test signs someone in, queues another preparation or disposes the lifecycle, then opens the
 * gate and looks at the task's result, storageReady() and the guards. Reads throw
 * StaleScoreSnapshot until a preparation has succeeded, so most tests begin with prepareGuest().
 */
#include "core/auth/user_profile_controller.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "core/auth/access_token_store.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroSignal>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace zyv;
using zyv::test::runTask;

namespace {

// Holds a preparation body until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Returns at once when the gate is already open. Awaiting the signal in that case would hang,
    // because opened() has already been emitted and is not replayed to a late waiter.
    QCoro::Task<> wait()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }
    void open()
    {
        // Set before the signal goes out, so code resumed by opened() that calls wait() again
        // finds the gate open instead of waiting for a second signal.
        m_open = true;
        emit opened();
    }
signals:
    void opened();

private:
    bool m_open = false;
};

UserAccessProfile signedIn(const QString& userId)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = userId;
    return p;
}

// The check comes before the count, so a body that starts after being overtaken throws and leaves
// runs unchanged. The captures live in the lambda object and not in the coroutine frame, so that
// object and the counter must both stay alive until the coroutine ends.
ScoreSnapshotLifecycle::StoragePreparation counting(int& runs)
{
    return [&runs](UserDataGuard check) -> QCoro::Task<> {
        check();
        ++runs;
        co_return;
    };
}

// Without checkAfter the body ends normally even when it was overtaken at the gate, so a false
// result must come from the lifecycle itself. With checkAfter the body notices by itself and
// throws.
ScoreSnapshotLifecycle::StoragePreparation gated(Gate& gate, bool checkAfter = false)
{
    return [&gate, checkAfter](UserDataGuard check) -> QCoro::Task<> {
        co_await gate.wait();
        if (checkAfter)
            check();
    };
}

// Only StaleScoreSnapshot counts as stale. Another exception type passes through and fails the
// test instead of being taken for the expected outcome.
bool throwsStale(const ScoreGuard& guard)
{
    try {
        guard();
    } catch (const StaleScoreSnapshot&) {
        return true;
    }
    return false;
}

} // namespace

class TestScoreSnapshotLifecycle : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the database files: the first make() opens l1.sqlite, the second l2.sqlite, so no
    // test sees rows left by an earlier one.
    int m_n = 0;
    std::unique_ptr<UserDatabase> m_db;
    test::FakeAccountServer m_accounts;
    std::unique_ptr<InMemoryCredentialStore> m_credentials;
    std::unique_ptr<AccessTokenStore> m_tokens;
    std::unique_ptr<UserProfileController> m_profile;
    std::unique_ptr<ProgressionRefreshSignal> m_refresh;
    // Declared last so that it is destroyed first. It is built on the profile, the refresh signal
    // and the database, which therefore outlive it.
    std::unique_ptr<ScoreSnapshotLifecycle> m_lifecycle;

    // A lifecycle over a fresh database, with a loaded guest profile unless told otherwise.
    ScoreSnapshotLifecycle& make(bool loaded = true)
    {
        // The old lifecycle must go before anything below is replaced, since it was constructed
        // from the old profile, database and refresh signal. References returned by an earlier
        // make() dangle from here on.
        m_lifecycle.reset();
        m_db = UserDatabase::openAt(m_dir.filePath(QStringLiteral("l%1.sqlite").arg(++m_n)));
        m_credentials = std::make_unique<InMemoryCredentialStore>();
        m_tokens = std::make_unique<AccessTokenStore>(m_credentials.get());
        m_profile = std::make_unique<UserProfileController>(m_accounts.service(*m_db, m_tokens.get()));
        if (loaded)
            runTask(m_profile->load());
        m_refresh = std::make_unique<ProgressionRefreshSignal>();
        m_lifecycle = std::make_unique<ScoreSnapshotLifecycle>(*m_profile, std::vector<ChangeNotifier*>{m_refresh.get()},
                                                               *m_db);
        return *m_lifecycle;
    }

    // Brings the lifecycle to the ready state with the least work: no owner id stands for the
    // guest, and the body does nothing. The result is false if the preparation was overtaken.
    bool prepareGuest(ScoreSnapshotLifecycle& l)
    {
        return runTask(l.prepareOwnedStorage(std::nullopt, [](UserDataGuard) -> QCoro::Task<> { co_return; }));
    }

private slots:
    void contextIdentity()
    {
        auto& l = make();
        const QRegularExpression form(QStringLiteral("^score-reader-[0-9]+:[0-9]+$"));
        const ScoreSnapshotContext a = l.context();
        QVERIFY(form.match(a.lease).hasMatch());
        QCOMPARE(a.epoch, QStringLiteral("shadow-v2-1"));
        QVERIFY(!a.accountId);
        // With nothing changed in between, two calls give equal contexts, and equal contexts must
        // hash alike to work as keys in a hash container.
        QCOMPARE(l.context(), a);
        QCOMPARE(qHash(l.context()), qHash(a));

        ScoreSnapshotContext otherLease = a;
        // The changed lease still has a valid form, for example one ending in ":1" now ends in
        // ":10", so only a full comparison tells the two apart.
        otherLease.lease += QLatin1Char('0');
        QVERIFY(!(otherLease == a));
        ScoreSnapshotContext otherEpoch = a;
        otherEpoch.epoch = QStringLiteral("other");
        // The epoch takes no part in equality: the contexts compare equal although one now says
        // "other".
        QCOMPARE(otherEpoch, a);
        ScoreSnapshotContext emptyAccount = a;
        // An optional that holds an empty string is not the same as one that holds nothing, so an
        // account with an empty id is not mistaken for the guest.
        emptyAccount.accountId = QString();
        QVERIFY(!(emptyAccount == a));

        // Another lifecycle reads under another reader id.
        const QString firstReader = l.readerId();
        // make() destroys the lifecycle behind l, which is why the first reader id was copied
        // beforehand and l is not used again.
        QVERIFY(make().readerId() != firstReader);

        // Every rotation moves the lease by one; a score change only makes earlier reads stale.
        auto& m = make();
        const QString reader = m.readerId();
        const int64_t before = m.leaseGeneration();
        const int64_t generation = m.snapshots().generation();
        m_refresh->committed();
        QCOMPARE(m.leaseGeneration(), before);
        QCOMPARE(m.snapshots().generation(), generation + 1);
        m.beginStoragePreparation();
        QCOMPARE(m.context().lease, reader + QLatin1Char(':') + QString::number(before + 1));
    }

    void notReadyBeforeTheFirstPreparation_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("readyAfter");
        // An empty account column means that no one signs in and the owner stays nullopt.
        QTest::newRow("guest") << true << QString() << true;
        QTest::newRow("account") << true << QStringLiteral("u-1") << true;
        QTest::newRow("profile not loaded") << false << QString() << false;
    }

    void notReadyBeforeTheFirstPreparation()
    {
        QFETCH(bool, loaded);
        QFETCH(QString, account);
        QFETCH(bool, readyAfter);
        auto& l = make(loaded);
        std::optional<QString> owner;
        if (!account.isEmpty()) {
            m_accounts.signIn(*m_profile, signedIn(account));
            owner = account;
        }
        // Reads are refused before any preparation, even when requireContext() is given the
        // lifecycle's own current context.
        QVERIFY(!l.storageReady());
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().requireContext(l.context()));
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().captureContextGuard());
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().captureGuard());

        int runs = 0;
        std::optional<ScoreSnapshotContext> announced;
        const bool ready = runTask(l.prepareOwnedStorage(
            owner, counting(runs), [&announced](const ScoreSnapshotContext& c) { announced = c; }));
        // The body runs once in all three rows. For the profile that is not loaded, the false
        // result is thus decided despite a completed body, and the context is still announced.
        QCOMPARE(runs, 1);
        QCOMPARE(ready, readyAfter);
        QCOMPARE(l.storageReady(), readyAfter);
        QVERIFY(announced);
        QCOMPARE(*announced, l.context());
        QCOMPARE(announced->accountId, owner);
        if (readyAfter)
            l.snapshots().requireContext(*announced);
    }

    void aLaterPreparationSupersedesTheQueuedOnes()
    {
        auto& l = make();
        Gate gate;
        // This body has no check of its own, so it finishes normally once the gate opens. It still
        // reports false because newer preparations were requested meanwhile; of the two queued
        // behind it, only the last runs its body.
        auto running = l.prepareOwnedStorage(std::nullopt, gated(gate));
        int firstRuns = 0;
        int secondRuns = 0;
        auto first = l.prepareOwnedStorage(std::nullopt, counting(firstRuns));
        auto second = l.prepareOwnedStorage(std::nullopt, counting(secondRuns));
        QVERIFY(!l.storageReady());
        gate.open();
        QCOMPARE(runTask(std::move(running)), false);
        QCOMPARE(runTask(std::move(first)), false);
        QCOMPARE(runTask(std::move(second)), true);
        QCOMPARE(firstRuns, 0);
        QCOMPARE(secondRuns, 1);
        QVERIFY(l.storageReady());
    }

    void aSignInDuringAGuestPreparationSupersedesIt()
    {
        auto& l = make();
        Gate gate;
        auto guest = l.prepareOwnedStorage(std::nullopt, gated(gate, true));
        m_accounts.signIn(*m_profile, signedIn(QStringLiteral("u-1")));
        gate.open();
        QCOMPARE(runTask(std::move(guest)), false);   // the check threw; swallowed
        QVERIFY(!l.storageReady());
        // The gate is already open, so the same kind of body passes straight through. Its check
        // now holds because the requested owner is the one signed in.
        QVERIFY(runTask(l.prepareOwnedStorage(QStringLiteral("u-1"), gated(gate, true))));
        // A preparation for someone who is not signed in never runs its body.
        int runs = 0;
        QCOMPARE(runTask(l.prepareOwnedStorage(QStringLiteral("u-2"), counting(runs))), false);
        QCOMPARE(runs, 0);
    }

    // A failure in a preparation that is still current is rethrown to the caller, unlike one in an
    // overtaken preparation, which ends as false.
    void errorsOfACurrentPreparationReachTheCaller()
    {
        auto& l = make();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(l.prepareOwnedStorage(
                                                         std::nullopt, [](UserDataGuard) -> QCoro::Task<> {
                                                             throw std::runtime_error("disk full");
                                                             // Unreachable, but it makes the lambda a coroutine.
                                                             // Without it the exception would leave the call
                                                             // itself instead of travelling through the returned
                                                             // task.
                                                             co_return;
                                                         })));
        QVERIFY(!l.storageReady());
        // The exception type alone does not decide: a StaleScoreSnapshot thrown while the
        // preparation is current reaches the caller too.
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(l.prepareOwnedStorage(
                                                         std::nullopt, [](UserDataGuard) -> QCoro::Task<> {
                                                             throw StaleScoreSnapshot();
                                                             co_return;
                                                         })));
        QVERIFY(!l.storageReady());
        // A failed step does not block the next one.
        QVERIFY(prepareGuest(l));
    }

    void aUserScopedMutationHoldsReadinessAndRotatesTwice()
    {
        auto& l = make();
        QVERIFY(prepareGuest(l));
        // Delivers notifications still pending from the preparation, so that the spy created next
        // counts only those of the mutation.
        QCoreApplication::processEvents();
        QSignalSpy changes(&l, &ChangeNotifier::changed);
        const ScoreSnapshotContext before = l.context();
        const int64_t generation = l.leaseGeneration();
        auto guard = l.snapshots().captureContextGuard();
        // Starts as true, and generationInside as 0, so that a callback that did not run would
        // fail the checks below.
        bool readyInside = true;
        int64_t generationInside = 0;
        m_db->mutateUserScopedStorage([&] {
            readyInside = l.storageReady();
            generationInside = l.leaseGeneration();
            // A failing QVERIFY returns from the lambda only. The failure is recorded, but the
            // mutation and the rest of the test carry on.
            QVERIFY(throwsStale(guard));
            QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().captureContextGuard());
        });
        QVERIFY(!readyInside);
        QCOMPARE(generationInside, generation + 1);
        // One rotation on entering the mutation and one on leaving it: a lease at 4 reads 5 inside
        // and 6 afterwards. A context taken inside is therefore not valid afterwards either.
        QCOMPARE(l.leaseGeneration(), generation + 2);
        QVERIFY(l.storageReady());   // the mutation did not drop the preparation
        QVERIFY(!(l.context() == before));
        QVERIFY(throwsStale(guard));
        // No listener ran inside the mutation; they hear of it once, afterwards.
        QCOMPARE(changes.count(), 0);
        // Runs the event loop until the notification arrives or the wait times out. Two rotations
        // give a single signal.
        QTRY_COMPARE(changes.count(), 1);
    }

    void aPreparationRewritesStorageUnderItsCheck()
    {
        auto& l = make();
        // Gives the rewrite something to delete; without a note, hasUserScopedData() would be
        // false even if the body had not run.
        m_db->saveWordNote(UserDatabase::WordNoteKey{1, 1, 1, 1, 1, 1}, QStringLiteral("note"));
        const bool ready = runTask(l.prepareOwnedStorage(std::nullopt, [this](UserDataGuard check) -> QCoro::Task<> {
            m_db->clearUserScopedData(check);   // a rewrite inside the preparation keeps it current
            co_return;
        }));
        QVERIFY(ready);
        QVERIFY(!m_db->hasUserScopedData());
        // The same rewrite under an overtaken check changes nothing.
        m_db->saveWordNote(UserDatabase::WordNoteKey{1, 1, 1, 1, 1, 1}, QStringLiteral("note"));
        Gate gate;
        // The owner changes while this body waits, so clearUserScopedData() receives a check that
        // no longer holds. The note must survive, and the task ends as false.
        auto guest = l.prepareOwnedStorage(std::nullopt, [this, &gate](UserDataGuard check) -> QCoro::Task<> {
            co_await gate.wait();
            m_db->clearUserScopedData(check);
        });
        m_accounts.signIn(*m_profile, signedIn(QStringLiteral("u-1")));
        gate.open();
        QCOMPARE(runTask(std::move(guest)), false);
        QVERIFY(m_db->hasUserScopedData());
    }

    void aContextGuardSurvivesAScoreRefresh()
    {
        auto& l = make();
        QVERIFY(prepareGuest(l));
        auto contextGuard = l.snapshots().captureContextGuard();
        auto guard = l.snapshots().captureGuard();
        contextGuard();
        guard();
        m_refresh->committed();
        QVERIFY(throwsStale(guard));
        contextGuard();
        const int64_t before = l.snapshots().generation();
        // invalidate() returns the generation that was current before the call. The context guard
        // holds through it because the lease has not moved.
        QCOMPARE(l.snapshots().invalidate(), before);
        contextGuard();
        // A change of owner ends both.
        m_accounts.signIn(*m_profile, signedIn(QStringLiteral("u-1")));
        QVERIFY(throwsStale(contextGuard));
        QVERIFY(!l.storageReady());
    }

    void disposeEndsEveryCheck()
    {
        auto& l = make();
        QVERIFY(prepareGuest(l));
        auto contextGuard = l.snapshots().captureContextGuard();
        Gate gate;
        auto running = l.prepareOwnedStorage(std::nullopt, gated(gate));
        int runs = 0;
        auto queued = l.prepareOwnedStorage(std::nullopt, counting(runs));
        const ScoreSnapshotContext last = l.context();
        l.dispose();
        // Flushes whatever was queued up to the disposal, so that the spy sees only signals sent
        // after it.
        QCoreApplication::processEvents();
        QSignalSpy changes(&l, &ChangeNotifier::changed);
        gate.open();
        QCOMPARE(runTask(std::move(running)), false);
        QCOMPARE(runTask(std::move(queued)), false);
        QCOMPARE(runs, 0);
        QVERIFY(!l.storageReady());
        QVERIFY(throwsStale(contextGuard));
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().requireContext(last));
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.snapshots().captureGuard());
        // Work started after dispose() throws, whereas the two preparations already under way
        // ended quietly as false.
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, l.beginStoragePreparation());
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, prepareGuest(l));
        // Neither a score commit nor a sign-in may produce a notification once the lifecycle is
        // disposed.
        m_refresh->committed();
        m_accounts.signIn(*m_profile, signedIn(QStringLiteral("u-1")));
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 0);
        // A guard outlives the lifecycle and still fails.
        m_lifecycle.reset();
        QVERIFY(throwsStale(contextGuard));
    }
};

// Gate and the test class use Q_OBJECT inside a source file, so the moc output has to be included
// here, after both classes are complete.
ZYV_TEST_MAIN(TestScoreSnapshotLifecycle)
#include "tst_score_snapshot_lifecycle.moc"
