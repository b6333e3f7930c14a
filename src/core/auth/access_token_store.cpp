/*
 * Keeps one access token in step between the credential store and a cached copy. The first open
 * goes through a shared flight that reads the credential, while write and remove change the
 * credential first and touch the cache once that call has returned. Both raise m_writes, which
 * tells a read still under way that its value is out of date. readAccessToken goes round the cache
 * and asks the credential store itself.
 */
#include "core/auth/access_token_store.h"

#include "platform/credentials/credential_store.h"
#include "platform/log/log_categories.h"

#include <QDebug>

#include <memory>

namespace zyv {

namespace {
std::unique_ptr<AccessTokenStore>& sharedAccessTokenSlot()
{
    static std::unique_ptr<AccessTokenStore> slot;
    return slot;
}
} // namespace

AccessTokenStore::AccessTokenStore(CredentialStore* credentials) : m_credentials(credentials) {}

AccessTokenStore& AccessTokenStore::shared()
{
    auto& slot = sharedAccessTokenSlot();
    if (!slot)
        slot = std::make_unique<AccessTokenStore>();
    return *slot;
}

void AccessTokenStore::resetShared() { sharedAccessTokenSlot().reset(); }

CredentialStore& AccessTokenStore::credentials() const
{
    return m_credentials ? *m_credentials : CredentialStore::shared();
}

QCoro::Task<> AccessTokenStore::open()
{
    if (m_open)
        co_return;
    co_await m_opening.run([this] { return readOnce(this); });
}

QCoro::Task<> AccessTokenStore::readOnce(AccessTokenStore* self)
{
    // Taken before the wait: with 0 here and a write finishing during the read, the count below is
    // 1 and the older value is dropped.
    const int64_t writesBefore = self->m_writes;
    std::optional<QString> token;
    try {
        token = co_await self->credentials().read(QString::fromLatin1(kKey));
    } catch (const std::exception& error) {
        // The message names the failure, never the secret.
        qCWarning(lcServices, "Access token could not be read: %s", error.what());
        co_return;
    }
    if (self->m_writes != writesBefore)
        co_return;   // a write answered meanwhile and set the cache itself
    self->m_token = (token && !token->isEmpty()) ? token : std::nullopt;
    self->m_open = true;
}

QCoro::Task<> AccessTokenStore::write(QString token)
{
    // A throw here skips the lines below, so the cache doesn't show a token the credential store
    // refused.
    co_await credentials().write(QString::fromLatin1(kKey), token);
    ++m_writes;
    m_token = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    m_open = true;
}

QCoro::Task<> AccessTokenStore::remove()
{
    co_await credentials().remove(QString::fromLatin1(kKey));
    ++m_writes;
    m_token.reset();
    m_open = true;
}

QCoro::Task<std::optional<QString>> readAccessToken(CredentialStore* credentials)
{
    CredentialStore& store = credentials ? *credentials : CredentialStore::shared();
    const auto token = co_await store.read(QString::fromLatin1(AccessTokenStore::kKey));
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return token;
}

} // namespace zyv
