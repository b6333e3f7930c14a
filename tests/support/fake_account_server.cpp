/*
 * Plays the account part of the API for tests. Login turns a name into a token and a profile, and
 * the profile route turns a bearer token back into that profile. Both read one shared account
 * table that `add` fills, so an account must be added before it can sign in. The rest builds real
 * account services and controllers, over this server or over none that answers, and runs their
 * tasks for the test.
 */
#include "support/fake_account_server.h"

#include "core/auth/remote_account_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "platform/json/json.h"
#include "support/task_runner.h"

#include <httplib.h>

#include <QHash>

#include <mutex>
#include <stdexcept>

namespace zyv::test {

// Shared by the test and the route handlers, which may run on the server's own threads, so each
// access holds the mutex. A name leads to a token and the token to a profile.
struct FakeAccountServer::Accounts {
    std::mutex mutex;
    QHash<QString, QString> tokenByName;
    QHash<QString, json> profileByToken;
    int next = 0;
};

// Relies on `m_own` being declared before `m_http`: members are built in that order, so the
// pointer taken here is already set.
FakeAccountServer::FakeAccountServer()
    : m_own(std::make_unique<FakeHttpServer>()), m_http(m_own.get()), m_accounts(std::make_shared<Accounts>())
{
    install();
}

// The server is borrowed, so it must outlive the use of this object.
FakeAccountServer::FakeAccountServer(FakeHttpServer& server)
    : m_http(&server), m_accounts(std::make_shared<Accounts>())
{
    install();
}

FakeAccountServer::~FakeAccountServer() = default;

void FakeAccountServer::install()
{
    // The handlers share the accounts instead of holding `this`, so on a borrowed server they
    // still work after this object is gone.
    auto accounts = m_accounts;
    m_http->on(QStringLiteral("POST"), QStringLiteral("/api/v1/auth/login"),
               [accounts](const httplib::Request& req, httplib::Response& res) {
                   const auto body = jsonutil::tryParse(QByteArray::fromStdString(req.body));
                   // A body that does not parse leaves the name empty, which matches no account
                   // and ends in the 401 below. The password is never read.
                   const QString name = body ? jsonutil::string(*body, "username") : QString();
                   std::lock_guard lock(accounts->mutex);
                   const QString token = accounts->tokenByName.value(name);
                   if (token.isEmpty()) {
                       res.status = 401;
                       res.set_content(R"({"detail":"Unknown account."})", "application/json");
                       return;
                   }
                   json answer = json::object();
                   answer["accessToken"] = token.toStdString();
                   answer["profile"] = accounts->profileByToken.value(token);
                   res.set_content(answer.dump(), "application/json");
               });
    m_http->on(QStringLiteral("GET"), QStringLiteral("/api/v1/me"),
               [accounts](const httplib::Request& req, httplib::Response& res) {
                   const QString bearer = QString::fromStdString(req.get_header_value("Authorization"));
                   std::lock_guard lock(accounts->mutex);
                   // Drops the 7 characters of "Bearer ", so "Bearer token-account1" looks up
                   // "token-account1". The prefix itself is checked on the next line, and a
                   // shorter header just gives an empty key.
                   const auto it = accounts->profileByToken.constFind(bearer.mid(7));
                   if (!bearer.startsWith(QLatin1String("Bearer ")) || it == accounts->profileByToken.constEnd()) {
                       res.status = 401;
                       res.set_content(R"({"detail":"Sign in again."})", "application/json");
                       return;
                   }
                   res.set_content(it->dump(), "application/json");
               });
}

QString FakeAccountServer::add(const UserAccessProfile& profile, std::optional<QString> token)
{
    std::lock_guard lock(m_accounts->mutex);
    // Each call makes a new name, starting at "account1" with the default token "token-account1".
    // Passing a token already in use replaces its profile, so the earlier name then signs in to
    // the new profile as well.
    const QString name = QStringLiteral("account%1").arg(++m_accounts->next);
    const QString t = token.value_or(QStringLiteral("token-") + name);
    m_accounts->tokenByName.insert(name, t);
    m_accounts->profileByToken.insert(t, profileToJson(profile));
    return name;
}

std::shared_ptr<RemoteAccountService> FakeAccountServer::service(UserDatabase& database, AccessTokenStore* tokens,
                                                                 Preferences* preferences) const
{
    RemoteAccountService::Dependencies d{ZYVApiConfig::forBaseUrl(m_http->baseUrl()),
                                         std::make_shared<SqliteCachedAccountProfileRepository>(database),
                                         std::make_shared<PreferencesSyncStatusStore>(preferences), tokens,
                                         preferences, systemClock()};
    return std::make_shared<RemoteAccountService>(std::move(d));
}

void FakeAccountServer::signIn(UserProfileController& controller, const UserAccessProfile& profile,
                               std::optional<QString> token)
{
    const QString name = add(profile, std::move(token));
    // Any password would do, as the login route looks only at the name.
    runTask(controller.signIn(name, QStringLiteral("password")));
}

void signOut(UserProfileController& controller) { runTask(controller.reset()); }

std::shared_ptr<UserProfileController> idleAccountController(UserDatabase& database, bool serverConfigured)
{
    // The service gets neither a token store nor preferences; the database is the only store
    // handed in.
    RemoteAccountService::Dependencies d{serverConfigured ? ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9"))
                                                          : ZYVApiConfig(ZYVApiEnvironment::production, QString()),
                                         std::make_shared<SqliteCachedAccountProfileRepository>(database),
                                         std::make_shared<PreferencesSyncStatusStore>(nullptr), nullptr, nullptr,
                                         systemClock()};
    return std::make_shared<UserProfileController>(std::make_shared<RemoteAccountService>(std::move(d)));
}

} // namespace zyv::test
