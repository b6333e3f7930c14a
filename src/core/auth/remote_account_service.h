#pragma once

#include "core/access/user_access_profile.h"
#include "platform/errors/user_facing_error.h"
#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace zyv {

class AccessTokenStore;
class Preferences;
class SqliteCachedAccountProfileRepository;
class SyncStatusStore;

// The one failure of account operations; its message is meant for the learner as it stands.
class RemoteAccountException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct AccountMagicLinkChallenge {
    QString deliveryHint;
    std::optional<QString> debugCode;   // only from a server run for development
};

struct AccountRecoveryChallenge {
    QString deliveryHint;
    std::optional<QString> debugRecoveryCode;   // only from a server run for development
};

// A date the account API sends: a non-empty text read as ISO-8601, none otherwise.
std::optional<UtcTime> accountDateFromJson(const json& object, const char* key);
// A letter, then 2 to 31 letters, digits or underscores (surrounding spaces ignored).
bool validUsername(const QString& text);

// A profile from the server's JSON object; absent or null values fall back, other keys are ignored.
UserAccessProfile profileFromJson(const json& object);
// The profile in the server's own words ("subscriptionStatus" "free", "flagged" or "anonymous"), so
// that what is read back with profileFromJson is the same profile.
json profileToJson(const UserAccessProfile& profile);
// The status as the server writes it.
QString serverStatusText(AccountStatus status);
// A sign-in, recovery or change code as typed or pasted in a link: "code", else "token" of a link's
// query; dashes and spaces removed, upper case.
QString normalizedAccountCode(const QString& text);

// The client of the server's account API. It owns the access token (written and removed only
// through the AccessTokenStore, so every reader's cached copy stays current) and the cached
// profile that offline starts fall back on. It keeps nothing in memory between calls.
class RemoteAccountService {
public:
    static constexpr std::chrono::milliseconds kTimeout{8000};
    // Set while a sign-out has not yet removed the token from the credential store.
    static constexpr const char* kSignOutPendingKey = "remoteAccount.signOutPending";

    struct Dependencies {
        ZYVApiConfig config;
        std::shared_ptr<SqliteCachedAccountProfileRepository> cache;
        std::shared_ptr<SyncStatusStore> status;
        AccessTokenStore* tokens = nullptr;   // the process's store when none
        Preferences* preferences = nullptr;   // the process's preferences when none
        Clock clock = systemClock();
    };

    explicit RemoteAccountService(Dependencies dependencies);
    ~RemoteAccountService();
    // Lets go of the profile cache (and so of the user database under it): calls still running
    // after this fall back to the anonymous profile and store nothing.
    void close();
    RemoteAccountService(const RemoteAccountService&) = delete;
    RemoteAccountService& operator=(const RemoteAccountService&) = delete;

    const ZYVApiConfig& config() const;
    // Whether accounts can exist at all: a build that names no server has no sign-in, sign-up or
    // anything that needs an account, and every screen asks here before it offers one.
    bool serverConfigured() const;

    // Never fails: the server's profile, else the cached one, else the anonymous one.
    QCoro::Task<UserAccessProfile> loadProfile();
    QCoro::Task<UserAccessProfile> signIn(QString usernameOrDisplayName, QString password);
    QCoro::Task<AccountMagicLinkChallenge> requestMagicLink(QString email);
    QCoro::Task<UserAccessProfile> confirmMagicLink(QString code, QString email);
    QCoro::Task<UserAccessProfile> createAccount(QString displayName, QString contact, QString password,
                                                 QString username);
    QCoro::Task<AccountRecoveryChallenge> requestPasswordRecovery(QString identifier);
    QCoro::Task<UserAccessProfile> confirmPasswordRecovery(QString code, QString identifier, QString newPassword);
    QCoro::Task<UserAccessProfile> changePasswordWithCurrentPassword(QString currentPassword, QString newPassword);
    QCoro::Task<AccountRecoveryChallenge> requestPasswordChangeCode(QString email);
    QCoro::Task<UserAccessProfile> changePasswordWithCode(QString code, QString newPassword);
    QCoro::Task<> saveProfile(UserAccessProfile profile);
    // Signs out on this device: the token, then the cached profile. A token the credential store
    // could not remove leaves the sign-out pending (see kSignOutPendingKey) and throws its error.
    QCoro::Task<> clearProfile();

    bool signOutPending() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The service of the application: over the given cache and configuration, the process's token
// store, preferences and a sync status store over them.
std::shared_ptr<RemoteAccountService> buildAccountService(std::shared_ptr<SqliteCachedAccountProfileRepository> cache,
                                                          ZYVApiConfig config);

} // namespace zyv
