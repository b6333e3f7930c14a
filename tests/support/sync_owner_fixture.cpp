/*
 * Builds the stores, the profile controller and the score lifecycle over files in one temporary
 * folder, then moves them between an account and the guest. signIn() sets the profile and token
 * first and prepares owned storage last, for the owner just set.
 */
#include "support/sync_owner_fixture.h"

#include "support/task_runner.h"

#include <stdexcept>

namespace zyv::test {

UserAccessProfile signedInProfile(const QString& userId)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = userId;
    return p;
}

SyncOwnerFixture::SyncOwnerFixture()
{
    // The order matters: later objects are given pointers or references to earlier ones, so prefs,
    // db and tokens must exist before profile, and profile before lifecycle.
    prefs = std::make_unique<Preferences>(file(QStringLiteral("prefs.json")));
    status = std::make_shared<PreferencesSyncStatusStore>(
        prefs.get(), [] { return *UtcTime::parse(QString::fromLatin1(kNow)); });
    db = UserDatabase::openAt(file(QStringLiteral("user.sqlite")));
    credentials = std::make_unique<InMemoryCredentialStore>();
    tokens = std::make_unique<AccessTokenStore>(credentials.get());
    profile = std::make_unique<UserProfileController>(accounts.service(*db, tokens.get(), prefs.get()));
    lifecycle = std::make_unique<ScoreSnapshotLifecycle>(*profile, std::vector<ChangeNotifier*>{}, *db);
}

SyncOwnerFixture::~SyncOwnerFixture()
{
    // The lifecycle watches the profile and the database: it goes first.
    lifecycle.reset();
}

void SyncOwnerFixture::signIn(std::optional<QString> account, std::optional<QString> token)
{
    if (account) {
        // Signing in takes a token, so an account wanted without one gets a placeholder that is
        // removed straight afterwards.
        accounts.signIn(*profile, signedInProfile(*account), token.value_or(QStringLiteral("t-unused")));
        if (!token)
            runTask(tokens->remove());
    } else {
        runTask(profile->load());
        if (token)
            runTask(tokens->write(*token));
    }
    if (!runTask(lifecycle->prepareOwnedStorage(account, [](UserDataGuard) -> QCoro::Task<> { co_return; })))
        throw std::runtime_error("owned storage was not prepared");
}

void SyncOwnerFixture::signOut()
{
    // Qualified because the member of the same name hides the free function here.
    test::signOut(*profile);
}

} // namespace zyv::test
