#pragma once

#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

class CredentialStore;

// The signed-in account's access token, kept in the platform's credential store and cached here so
// that owner checks can compare it without waiting. `open` reads the credential once; `write` and
// `remove` update the cache once the credential store has answered. The account service writes the
// token only through this store, so the cache never falls behind.
class AccessTokenStore {
public:
    static constexpr const char* kKey = "remoteAccount.accessToken";

    // Without a credential store of its own it uses the process's store at each call.
    explicit AccessTokenStore(CredentialStore* credentials = nullptr);

    // The store of the process.
    static AccessTokenStore& shared();
    // Forgets the process's store and its cache (tests).
    static void resetShared();

    // Reads the credential the first time; later calls, and calls while a read runs, join it. A
    // credential store that fails leaves the token unknown (none) and the next call reads again.
    QCoro::Task<> open();
    bool isOpen() const { return m_open; }
    // The cached token; none before `open` and when no token is stored.
    std::optional<QString> current() const { return m_token; }

    QCoro::Task<> write(QString token);
    QCoro::Task<> remove();

private:
    CredentialStore& credentials() const;
    static QCoro::Task<> readOnce(AccessTokenStore* self);

    CredentialStore* m_credentials;
    std::optional<QString> m_token;
    bool m_open = false;
    int64_t m_writes = 0;   // a write during the first read wins over what that read saw
    SingleFlight<void> m_opening;
};

// The token as the credential store holds it at this moment (the process's store unless one is
// given), for remote calls that read it at each call; none or an empty text means signed out.
// Failures of the credential store reach the caller. The token is never logged.
QCoro::Task<std::optional<QString>> readAccessToken(CredentialStore* credentials = nullptr);

} // namespace zyv
