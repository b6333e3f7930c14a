/*
 * Exercises the account controller against a fake server, a temporary database and preferences
 * file, and a keyring held in memory. Each test starts from a fresh set of these, drives the
 * controller's tasks to completion with runTask, and compares the resulting profile with the
 * notifications recorded along the way. The recorder samples the controller's state whenever it
 * signals a change, so tests can check intermediate states as well as the outcome. Building a
 * second controller over the same keyring, preferences and database stands for a restart of the
 * application.
 */
#include "core/auth/access_token_store.h"
#include "core/auth/remote_account_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/error_text.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;
using zyv::test::FakeAccountServer;
using zyv::test::runTask;

namespace {

// A keyring that can refuse to delete, as a locked one does.
class StubbornCredentials final : public CredentialStore {
public:
    bool refuseRemove = false;
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner.read(key); }
    QCoro::Task<> write(QString key, QString value) override { co_await m_inner.write(key, value); }
    QCoro::Task<> remove(QString key) override
    {
        // Throws before the inner store is touched, so the entry stays readable afterwards. The
        // body is a coroutine, so the exception reaches the caller when the task is awaited.
        if (refuseRemove)
            throw CredentialStoreError(QStringLiteral("The sign-in could not be removed from the system keyring."));
        co_await m_inner.remove(key);
    }
    // Claims persistence although the entries live in memory: the object outlasts each call of
    // start() within a test, so they do survive a simulated restart.
    bool isPersistent() const override { return true; }

private:
    InMemoryCredentialStore m_inner;
};

// Fills the contact, avatar, links and visibility fields with recognisable values, so a test can
// tell when an update drops one of them.
UserAccessProfile account(const QString& userId, const QString& displayName = QStringLiteral("Ruth"))
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = userId;
    p.displayName = displayName;
    p.email = QStringLiteral("ruth@example.org");
    p.phone = QStringLiteral("555");
    p.avatarConfigJson = QStringLiteral(R"({"presetIndex":4})");
    p.socialLinksJson = QStringLiteral(R"({"website":"w"})");
    p.profileVisibility = QStringLiteral("private");
    return p;
}

UserProfileController::ProfileEdit nameOnly(const QString& name)
{
    UserProfileController::ProfileEdit edit;
    edit.displayName = name;
    return edit;
}

// What listeners saw at each notification.
struct Seen {
    // Field order matters, because tests write these as positional braces: {true, false, false,
    // false} is busy, not loaded, nobody signed in, no error.
    bool busy;
    bool loaded;
    bool signedIn;
    bool error;
    bool operator==(const Seen&) const = default;
};

} // namespace

class TestUserProfileController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<FakeAccountServer> m_server;
    std::unique_ptr<UserDatabase> m_db;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<StubbornCredentials> m_credentials;
    std::unique_ptr<AccessTokenStore> m_tokens;
    std::unique_ptr<UserProfileController> m_controller;
    std::vector<Seen> m_seen;

    // A controller as a start of the application makes it: a fresh token cache over the same keyring.
    UserProfileController& start()
    {
        // The old controller goes first because its service was built on the raw pointer from
        // m_tokens, which the next line replaces.
        m_controller.reset();
        m_tokens = std::make_unique<AccessTokenStore>(m_credentials.get());
        m_controller = std::make_unique<UserProfileController>(m_server->service(*m_db, m_tokens.get(), m_prefs.get()));
        m_seen.clear();
        // Reads the state while the signal is being delivered; reading it after the task would
        // show only the final state. The connection ends with the controller, so a restart records
        // nothing twice.
        connect(m_controller.get(), &UserProfileController::changed, this, [this] {
            const auto& c = *m_controller;
            m_seen.push_back({c.busy(), c.loaded(), c.profile().isSignedIn(), c.lastError().has_value()});
        });
        return *m_controller;
    }
    UserProfileController& c() { return *m_controller; }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        m_server = std::make_unique<FakeAccountServer>();
        m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
        m_prefs = std::make_unique<Preferences>(m_home->file(QStringLiteral("prefs.json")));
        m_credentials = std::make_unique<StubbornCredentials>();
        // Comes last, since it hands the server, database, preferences and keyring created above
        // to the new controller.
        start();
    }

    void cleanup()
    {
        // The controller is released before the database and server it works with, and the home
        // directory last because the database file lies in it.
        m_controller.reset();
        m_db.reset();
        m_server.reset();
        m_home.reset();
    }

    void loadsOnceAndNotifies()
    {
        QVERIFY(!c().loaded());
        QVERIFY(!c().profile().isSignedIn());
        runTask(c().load());
        QCOMPARE(m_seen, (std::vector<Seen>{{false, true, false, false}}));
    }

    void signInNotifiesAtStartAndEnd()
    {
        m_server->signIn(c(), account(QStringLiteral("u-1")));
        // No load() came first, so loaded is false at the start and becomes true together with the
        // signed-in profile.
        QCOMPARE(m_seen, (std::vector<Seen>{{true, false, false, false}, {false, true, true, false}}));
        QCOMPARE(c().profile().userId, QStringLiteral("u-1"));
        QCOMPARE(c().profile().displayName, QStringLiteral("Ruth"));
    }

    void failedSignInKeepsTheProfile()
    {
        m_server->signIn(c(), account(QStringLiteral("u-1")));
        m_seen.clear();
        // A failed sign-in reports twice: the task throws the message, and lastError() keeps it
        // for listeners.
        QCOMPARE(test::errorOf([&] { runTask(c().signIn(QStringLiteral("nobody"), QStringLiteral("secret"))); }),
                 QStringLiteral("Unknown account."));
        QCOMPARE(m_seen, (std::vector<Seen>{{true, true, true, false}, {false, true, true, true}}));
        QCOMPARE(c().lastError(), QStringLiteral("Unknown account."));
        QCOMPARE(c().profile().userId, QStringLiteral("u-1"));
        // The next operation clears the error as it starts.
        m_seen.clear();
        QCOMPARE(test::errorOf([&] { runTask(c().signIn(QStringLiteral("ab"), QString())); }),
                 QStringLiteral("Enter a username or display name before signing in."));
        QCOMPARE(m_seen.front(), (Seen{true, true, true, false}));
    }

    void challengesLeaveTheProfile()
    {
        m_server->http().respond("POST", "/api/v1/auth/magic-link/request", 200, R"({"deliveryHint":"Check mail."})");
        const auto challenge = runTask(c().requestMagicLink(QStringLiteral("a@b.cd")));
        QCOMPARE(challenge.deliveryHint, QStringLiteral("Check mail."));
        QVERIFY(!c().loaded());
        QVERIFY(!c().busy());
        // One notification at the start and one at the end, as for a sign-in, but loaded stays
        // false.
        QCOMPARE(m_seen.size(), size_t(2));
    }

    // Each ignored row breaks one condition only: "another user" has a valid status with the wrong
    // id, "unknown status" the right id with a status that is not accepted.
    void applyDiscussStatus_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("suspended") << "u-1" << "suspended" << "suspended";
        QTest::newRow("another user") << "u-2" << "suspended" << "clear";
        QTest::newRow("unknown status") << "u-1" << "banned" << "clear";
    }

    void applyDiscussStatus()
    {
        QFETCH(QString, userId);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        m_server->signIn(c(), account(QStringLiteral("u-1")));
        m_seen.clear();
        c().applyDiscussStatus(userId, status);
        c().applyDiscussStatus(userId, status);   // a repeat changes nothing
        QCOMPARE(c().profile().discussStatus, expected);
        // Expected equals status only where the change applies, so the first row wants one
        // notification from two calls and the other rows none.
        QCOMPARE(m_seen.size(), size_t(expected == status ? 1 : 0));
    }

    void updateProfileKeepsWhatIsNotGiven()
    {
        m_server->signIn(c(), account(QStringLiteral("u-1")));
        // The reply carries a different name from the edit, so the check below can tell which of
        // the two the controller keeps.
        m_server->http().respond("PATCH", "/api/v1/me/profile", 200, R"({"displayName":"Server"})");
        m_seen.clear();
        runTask(c().updateProfile(nameOnly(QStringLiteral("Naomi"))));
        const auto& p = c().profile();
        QCOMPARE(p.displayName, QStringLiteral("Naomi"));   // the edited copy, not the server's merge
        QCOMPARE(p.email, QStringLiteral("ruth@example.org"));
        QCOMPARE(p.phone, QStringLiteral("555"));
        QCOMPARE(p.avatarConfigJson, QStringLiteral(R"({"presetIndex":4})"));
        QCOMPARE(p.socialLinksJson, QStringLiteral(R"({"website":"w"})"));
        QCOMPARE(p.profileVisibility, QStringLiteral("private"));
        // A single notification: unlike a sign-in, an update does not announce its start.
        QCOMPARE(m_seen.size(), size_t(1));
        // A failure passes on and leaves everything, unannounced.
        m_server->http().respond("PATCH", "/api/v1/me/profile", 500, "{}");
        m_seen.clear();
        QVERIFY(!test::errorOf([&] { runTask(c().updateProfile(nameOnly(QStringLiteral("X")))); }).isEmpty());
        QCOMPARE(c().profile().displayName, QStringLiteral("Naomi"));
        QVERIFY(m_seen.empty());
    }

    void resetWithAFailingDeleteStaysSignedOut()
    {
        m_server->signIn(c(), account(QStringLiteral("u-1")));
        m_credentials->refuseRemove = true;
        m_seen.clear();
        // Not wrapped in errorOf: reset() completes despite the keyring's refusal and leaves the
        // message in lastError().
        runTask(c().reset());
        // Listeners learn of the anonymous profile at the end.
        QCOMPARE(m_seen, (std::vector<Seen>{{true, true, true, false}, {false, true, false, true}}));
        QCOMPARE(c().lastError(), QStringLiteral("The sign-in could not be removed from the system keyring."));
        // The flag is kept in the preferences, which outlive the controller, so the next load()
        // can see that a sign-out is unfinished.
        QCOMPARE(m_prefs->getBool(QString::fromLatin1(RemoteAccountService::kSignOutPendingKey)), true);

        // The next start: the token is still in the keyring, yet nobody is signed in.
        runTask(start().load());
        QVERIFY(!c().profile().isSignedIn());
        QVERIFY(runTask(m_credentials->read(QString::fromLatin1(AccessTokenStore::kKey))).has_value());
        // The count covers the whole test, so a second request would mean that load() had used the
        // leftover token.
        QCOMPARE(m_server->http().requestsTo(QStringLiteral("/api/v1/me")), 1);   // only the sign-in's

        // Once the keyring lets go, the removal finishes and the flag goes.
        m_credentials->refuseRemove = false;
        runTask(start().load());
        QVERIFY(!c().profile().isSignedIn());
        QCOMPARE(runTask(m_credentials->read(QString::fromLatin1(AccessTokenStore::kKey))), std::nullopt);
        QVERIFY(!m_prefs->contains(QString::fromLatin1(RemoteAccountService::kSignOutPendingKey)));

        // A new sign-in afterwards is kept.
        m_server->signIn(c(), account(QStringLiteral("u-2")));
        runTask(start().load());
        QCOMPARE(c().profile().userId, QStringLiteral("u-2"));
    }
};

// The generated moc file is included below because a Q_OBJECT class defined in a .cpp file needs
// its meta-object code in the same translation unit.
ZYV_TEST_MAIN(TestUserProfileController)
#include "tst_user_profile_controller.moc"
