#pragma once

// Accounts on a fake server: POST "/auth/login" signs in an account added here and GET "/me"
// answers the profile of the bearer's account, so that tests stand a profile in through a real
// sign-in, as the application does.

#include "core/access/user_access_profile.h"
#include "support/fake_http_server.h"

#include <QString>

#include <memory>
#include <optional>

namespace zyv {
class AccessTokenStore;
class Preferences;
class RemoteAccountService;
class UserDatabase;
class UserProfileController;
} // namespace zyv

namespace zyv::test {

class FakeAccountServer {
public:
    // Routes on a server of its own.
    FakeAccountServer();
    // Routes on a server the test already runs (its requests then include the sign-ins).
    explicit FakeAccountServer(FakeHttpServer& server);
    ~FakeAccountServer();

    FakeHttpServer& http() { return *m_http; }
    QString baseUrl() const { return m_http->baseUrl(); }

    // Adds the account (or replaces its profile) and gives the name it signs in with. Its token is
    // `token`, else "token-" and the name.
    QString add(const UserAccessProfile& profile, std::optional<QString> token = std::nullopt);

    // A service over this server, the database's cached profile and the given stores.
    std::shared_ptr<RemoteAccountService> service(UserDatabase& database, AccessTokenStore* tokens = nullptr,
                                                  Preferences* preferences = nullptr) const;

    // Signs the controller in as `profile` (added first), through its own service.
    void signIn(UserProfileController& controller, const UserAccessProfile& profile,
                std::optional<QString> token = std::nullopt);

    struct Accounts;

private:
    void install();

    std::unique_ptr<FakeHttpServer> m_own;
    FakeHttpServer* m_http;
    std::shared_ptr<Accounts> m_accounts;
};

// Signs out through the controller's own `reset`.
void signOut(UserProfileController& controller);

// An account controller that is never asked to reach its server: over a build that names one
// (an address nothing answers on) or over a build without one, as the default build is.
std::shared_ptr<UserProfileController> idleAccountController(UserDatabase& database, bool serverConfigured);

} // namespace zyv::test
