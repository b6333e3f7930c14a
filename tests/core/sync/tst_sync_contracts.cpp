/*
 * Checks the sync contracts and their order in diagnostics, the last-success times kept in
 * preferences, the access token store, and the lease that ties a sync to one owner and token.
 * Store tests begin with freshStore, which swaps in a new preferences file. Lease tests call owner
 * first, which rebuilds database, credentials, profile and lifecycle for a chosen account and
 * token, and then capture, which takes a lease from that state. Most of them then change the
 * token, account or storage and expect StaleScoreSnapshot from the lease.
 */
#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/sync_contracts.h"
#include "core/sync/sync_owner_lease.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroSignal>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using zyv::test::runTask;

namespace tst_sync_contracts {

namespace {

// The parse result is dereferenced without a check, so pass only well-formed times; an offset such
// as +02:00 works as well as Z.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

UserAccessProfile signedIn(const QString& userId)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = userId;
    return p;
}

// Counts reads, so the token store can be seen to read its credential once.
class CountingCredentials final : public CredentialStore {
public:
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the inner read is awaited, so a read that finds no credential counts too.
        ++reads;
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { co_await m_inner.write(key, value); }
    QCoro::Task<> remove(QString key) override { co_await m_inner.remove(key); }
    bool isPersistent() const override { return false; }

private:
    InMemoryCredentialStore m_inner;
};

// Awaited through its own public signal: awaiting a private one (objectNameChanged, QTimer::timeout)
// binds the signal's null QPrivateSignal argument to a reference.
class Gate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void opened();
};

} // namespace

class TestSyncContracts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Shared by the p%1.json and u%1.sqlite names and raised before use, so the first file is
    // number 1 and no number comes twice. The test object and its directory live through all test
    // functions, so a fixed name would carry data from one test to the next.
    int m_n = 0;
    // Owned here because the store returned by freshStore gets a bare pointer to it. Another
    // freshStore call replaces it, after which the earlier store must not be used.
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<UserDatabase> m_db;
    std::unique_ptr<UserProfileController> m_profile;
    // Declared after the profile and the database it is built on, so it is destroyed before them.
    std::unique_ptr<ScoreSnapshotLifecycle> m_lifecycle;
    std::unique_ptr<CountingCredentials> m_credentials;
    std::unique_ptr<AccessTokenStore> m_tokens;
    // The account service's own view of the same credential, so the store under test reads afresh.
    std::unique_ptr<AccessTokenStore> m_accountTokens;
    test::FakeAccountServer m_accounts;

    PreferencesSyncStatusStore freshStore(Clock clock = systemClock())
    {
        m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("p%1.json").arg(++m_n)));
        return PreferencesSyncStatusStore(m_prefs.get(), std::move(clock));
    }

    // A lifecycle prepared for `account` (none: the guest), with `token` stored when given.
    ScoreSnapshotLifecycle& owner(std::optional<QString> account, std::optional<QString> token)
    {
        // Dropped first because it was built on the profile and database that the next lines
        // replace.
        m_lifecycle.reset();
        m_db = UserDatabase::openAt(m_dir.filePath(QStringLiteral("u%1.sqlite").arg(++m_n)));
        m_credentials = std::make_unique<CountingCredentials>();
        // Still unopened when owner returns, so its current() is empty until a test or a capture
        // loads the credential.
        m_tokens = std::make_unique<AccessTokenStore>(m_credentials.get());
        m_accountTokens = std::make_unique<AccessTokenStore>(m_credentials.get());
        m_profile = std::make_unique<UserProfileController>(m_accounts.service(*m_db, m_accountTokens.get()));
        if (account) {
            // The sign-in is handed a token either way. When the test wants none, a placeholder is
            // used and the credential is removed right after, which leaves a signed-in account
            // without a stored token.
            m_accounts.signIn(*m_profile, signedIn(*account), token.value_or(QStringLiteral("t-unused")));
            if (!token)
                runTask(m_credentials->remove(QString::fromLatin1(AccessTokenStore::kKey)));
        } else {
            // A guest has no sign-in that could store a token, so a given one is written straight
            // to the credentials, past both token stores.
            runTask(m_profile->load());
            if (token)
                runTask(m_credentials->write(QString::fromLatin1(AccessTokenStore::kKey), *token));
        }
        // Setup may read credentials itself; from here on the count covers what the test does.
        m_credentials->reads = 0;
        m_lifecycle = std::make_unique<ScoreSnapshotLifecycle>(*m_profile, std::vector<ChangeNotifier*>{}, *m_db);
        // The callback does nothing and finishes at once, so the preparation is complete before
        // the lifecycle is handed out.
        const bool ready = runTask(
            m_lifecycle->prepareOwnedStorage(account, [](UserDataGuard) -> QCoro::Task<> { co_return; }));
        // On failure QVERIFY returns without a value, which does not compile in a function
        // returning a reference, so a failed setup stops the program instead.
        if (!ready)
            qFatal("the owner was not prepared");
        return *m_lifecycle;
    }

    // Runs the capture to its end and lets its exception through, which the test of a capture
    // during a preparation relies on.
    SyncOwnerLease capture() { return runTask(SyncOwnerLease::capture(m_lifecycle.get(), m_tokens.get())); }

private slots:
    void contractsInDiagnosticsOrder()
    {
        // The preferences file is new, so the loop below can demand that no contract has a last
        // success yet.
        auto store = freshStore();
        const auto entries = store.diagnostics();
        QStringList lines;
        for (const auto& e : entries) {
            QVERIFY(!e.lastSuccess);
            QVERIFY(e.contract.retryable);
            lines << e.contract.id + QLatin1Char('|') + e.contract.label + QLatin1Char('|') +
                         conflictPolicyPhrase(e.contract.conflictPolicy);
        }
        // The order matters as much as the texts: other tests pick entries by position, 1 for
        // game_scores and 6 for user_data.
        QCOMPARE(lines, (QStringList{
                            "lesson_progress|Lesson progress|newest update wins",
                            "game_scores|Game scores|append-only",
                            "suggestions|Suggestions|server authoritative",
                            "forum_posts|Discuss posts|server authoritative",
                            "forum_drafts|Discuss drafts|newest update wins",
                            "account_profile|Account profile|server authoritative",
                            "user_data|Device data|newest update wins",
                        }));
        QCOMPARE(SyncContracts::gameScores(), entries[1].contract);
        QCOMPARE(SyncContracts::userData().id, QStringLiteral("user_data"));
        // No contract in the list uses manualReview, so its phrase is checked separately.
        QCOMPARE(conflictPolicyPhrase(SyncConflictPolicy::manualReview), QStringLiteral("manual review"));
    }

    void recordSuccess()
    {
        // A fixed clock makes the stored text predictable, down to the 250 milliseconds.
        auto store = freshStore([] { return at("2024-03-01T12:00:00.250Z"); });
        // Failed and skipped results must leave the preference unwritten, or diagnostics would
        // show a success that did not happen.
        store.recordSuccess(SyncOperationResult::failed(SyncContracts::gameScores()));
        store.recordSuccess(SyncOperationResult::skippedAuth(SyncContracts::gameScores()));
        QVERIFY(!m_prefs->contains(QStringLiteral("sync.lastSuccess.game_scores")));
        QVERIFY(!store.lastSuccess(QStringLiteral("game_scores")));

        // No completion time is given here, so the time comes from the store's clock.
        store.recordSuccess(SyncOperationResult::success(SyncContracts::gameScores()));
        QCOMPARE(m_prefs->getString(QStringLiteral("sync.lastSuccess.game_scores")),
                 QStringLiteral("2024-03-01T12:00:00.250Z"));
        // A time given with the result wins over the clock and is stored in UTC with milliseconds:
        // 08:00 at +02:00 becomes 06:00:00.000Z.
        store.recordSuccess(SyncOperationResult::success(SyncContracts::userData(), at("2024-02-01T08:00:00+02:00")));
        QCOMPARE(m_prefs->getString(QStringLiteral("sync.lastSuccess.user_data")),
                 QStringLiteral("2024-02-01T06:00:00.000Z"));
        QCOMPARE(store.lastSuccess(QStringLiteral("user_data")), at("2024-02-01T06:00:00Z"));
        const auto entries = store.diagnostics();
        QCOMPARE(entries[1].lastSuccess, at("2024-03-01T12:00:00.250Z"));
        QCOMPARE(entries[6].lastSuccess, at("2024-02-01T06:00:00Z"));
        QVERIFY(!entries[0].lastSuccess);
    }

    void unreadableStoredTimesReadAsNone_data()
    {
        QTest::addColumn<QByteArray>("stored");   // JSON text of the stored value
        QTest::newRow("empty") << QByteArray(R"("")");
        QTest::newRow("not a time") << QByteArray(R"("yesterday")");
        QTest::newRow("not a text") << QByteArray("1700000000");
    }

    void unreadableStoredTimesReadAsNone()
    {
        QFETCH(QByteArray, stored);
        auto store = freshStore();
        // Set as raw JSON under the store's own key, because recordSuccess writes well-formed
        // times and the third row is not even a text.
        m_prefs->setRaw(QStringLiteral("sync.lastSuccess.game_scores"), jsonutil::parse(stored));
        // Both ways of reading must give no time instead of failing, so that one bad preference
        // does not break the diagnostics list.
        QVERIFY(!store.lastSuccess(QStringLiteral("game_scores")));
        QVERIFY(!store.diagnostics()[1].lastSuccess);
    }

    void tokenStoreReadsOnceAndFollowsWrites()
    {
        owner(std::nullopt, QStringLiteral("t-1"));
        // Nothing is loaded before open, although the credential already exists.
        QVERIFY(!m_tokens->current());
        runTask(m_tokens->open());
        // The second open must be answered from memory; the count of 1 below proves it.
        runTask(m_tokens->open());
        QCOMPARE(m_credentials->reads, 1);
        QCOMPARE(m_tokens->current(), QStringLiteral("t-1"));
        // A write changes both the remembered token and the credential beneath it, so the next two
        // checks look at one and then the other.
        runTask(m_tokens->write(QStringLiteral("t-2")));
        QCOMPARE(m_tokens->current(), QStringLiteral("t-2"));
        QCOMPARE(runTask(m_credentials->read(QString::fromLatin1(AccessTokenStore::kKey))), QStringLiteral("t-2"));
        runTask(m_tokens->remove());
        QVERIFY(!m_tokens->current());
        QCOMPARE(m_credentials->reads, 2);   // the check above, not the store
    }

    void aSignedOutLeaseStaysCurrentUntilATokenAppears()
    {
        owner(std::nullopt, std::nullopt);
        // With neither account nor token a capture still succeeds and yields a lease that cannot
        // sync.
        const SyncOwnerLease lease = capture();
        QVERIFY(!lease.canSync());
        QVERIFY(!lease.accessToken());
        // The plain call is the check: an exception here would fail the test.
        lease.requireCurrent();
        m_lifecycle->snapshots().invalidate();   // a score refresh does not end a lease
        lease.requireCurrent();
        // The owner is still the guest, but the lease was taken without a token, so the appearance
        // of one makes it stale.
        runTask(m_tokens->write(QStringLiteral("t-1")));
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, lease.requireCurrent());
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, lease.requireCurrentGuard()());
    }

    void aGuestWithATokenCannotSync()
    {
        owner(std::nullopt, QStringLiteral("t-1"));
        // The setup left the token store unopened, so the token seen below was loaded by the
        // capture. The token alone is not enough for canSync, which needs an account too.
        const SyncOwnerLease lease = capture();
        QVERIFY(!lease.canSync());
        QCOMPARE(lease.accessToken(), QStringLiteral("t-1"));
    }

    void aChangeOfTokenOrOwnerEndsTheLease_data()
    {
        QTest::addColumn<QString>("change");
        // The value selects a branch in the test; mutate has none of its own and falls to the
        // final else.
        QTest::newRow("token removed") << "remove";
        QTest::newRow("token changed") << "change";
        QTest::newRow("another account") << "switch";
        QTest::newRow("signed out") << "signOut";
        QTest::newRow("storage rewritten") << "mutate";
    }

    void aChangeOfTokenOrOwnerEndsTheLease()
    {
        QFETCH(QString, change);
        owner(QStringLiteral("u-1"), QStringLiteral("t-1"));
        const SyncOwnerLease lease = capture();
        QVERIFY(lease.canSync());
        QCOMPARE(lease.accessToken(), QStringLiteral("t-1"));
        // Made while the lease is current and called before and after the change. It must look at
        // the state at the time of the call, since an outcome fixed here would keep passing.
        const UserDataGuard bound = lease.requireCurrentGuard();
        bound();
        // The changes go through the token store, the profile or the database. The mutate case
        // runs an empty function, so it shows that a storage rewrite ends the lease even if no row
        // changes.
        if (change == "remove")
            runTask(m_tokens->remove());
        else if (change == "change")
            runTask(m_tokens->write(QStringLiteral("t-2")));
        else if (change == "switch")
            m_accounts.signIn(*m_profile, signedIn(QStringLiteral("u-2")));
        else if (change == "signOut")
            test::signOut(*m_profile);
        else
            m_db->mutateUserScopedStorage([] {});
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, lease.requireCurrent());
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, bound());
    }

    void aCaptureDuringAPreparationFailsAtOnce()
    {
        // The preparation below is for this same account, so the refused capture is due to the
        // preparation being under way and not to a change of owner.
        owner(QStringLiteral("u-1"), QStringLiteral("t-1"));
        // Held open until the test lets it finish.
        auto* gate = new Gate(this);
        auto preparation = m_lifecycle->prepareOwnedStorage(
            QStringLiteral("u-1"), [gate](UserDataGuard) -> QCoro::Task<> { co_await qCoro(gate, &Gate::opened); });
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, capture());
        QCOMPARE(m_credentials->reads, 0);   // it failed before reading anything
        // A Qt signal is not remembered, so it has to come after the callback has started waiting;
        // sent earlier, it would leave the preparation hanging.
        emit gate->opened();
        QVERIFY(runTask(std::move(preparation)));
        // Once the preparation has finished, a new capture works with the same account and token.
        QVERIFY(capture().canSync());
    }
};

// The .moc include at the end supplies the meta-object code for the Q_OBJECT classes declared in
// this source file; without it the program does not link.
ZYV_TEST_MAIN(TestSyncContracts)
} // namespace tst_sync_contracts
#include "tst_sync_contracts.moc"
