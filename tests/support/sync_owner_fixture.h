#pragma once

// The owner set-up every sync test needs: a real user database, the profile controller, the score
// lifecycle over both, an in-memory credential store behind the access-token store, and a status
// store over its own preferences file with a fixed clock. Sign-ins go through a fake account server.

#include "core/auth/access_token_store.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_database.h"
#include "platform/credentials/credential_store.h"
#include "platform/preferences/preferences.h"
#include "support/fake_account_server.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace zyv::test {

class SyncOwnerFixture {
public:
    // The time the status store records successes at.
    static constexpr const char* kNow = "2024-06-01T12:00:00.000Z";

    SyncOwnerFixture();
    ~SyncOwnerFixture();

    // Signed in as `account` (none: the guest) with `token` stored when given, owned storage
    // prepared for that owner.
    void signIn(std::optional<QString> account = QStringLiteral("u-1"),
                std::optional<QString> token = QStringLiteral("t-1"));
    void signOut();

    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> prefs;
    std::shared_ptr<PreferencesSyncStatusStore> status;
    std::unique_ptr<UserDatabase> db;
    std::unique_ptr<InMemoryCredentialStore> credentials;
    std::unique_ptr<AccessTokenStore> tokens;
    FakeAccountServer accounts;
    std::unique_ptr<UserProfileController> profile;
    std::unique_ptr<ScoreSnapshotLifecycle> lifecycle;
};

UserAccessProfile signedInProfile(const QString& userId);

} // namespace zyv::test
