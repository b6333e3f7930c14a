#include "platform/credentials/credential_store.h"

#include "platform/log/log_categories.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDebug>

#include <memory>

namespace zyv {

namespace {
std::unique_ptr<CredentialStore>& sharedSlot()
{
    static std::unique_ptr<CredentialStore> slot;
    return slot;
}
} // namespace

CredentialStore& CredentialStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<KeychainCredentialStore>();
    return *slot;
}

void CredentialStore::setShared(std::unique_ptr<CredentialStore> store) { sharedSlot() = std::move(store); }

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(QString key)
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> InMemoryCredentialStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> InMemoryCredentialStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    if (m_keyringFailed)
        co_return co_await m_fallback.read(key);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    const QString text = job->textData();
    job->deleteLater();
    if (error == QKeychain::NoError)
        co_return text;
    if (error == QKeychain::EntryNotFound)
        co_return co_await m_fallback.read(key);
    qCWarning(lcPlatform) << "credentials: keyring unavailable; secrets are kept in memory for this run";
    m_keyringFailed = true;
    co_return co_await m_fallback.read(key);
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    if (!m_keyringFailed) {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const auto error = job->error();
        job->deleteLater();
        if (error == QKeychain::NoError)
            co_return;
        qCWarning(lcPlatform) << "credentials: keyring unavailable; secrets are kept in memory for this run";
        m_keyringFailed = true;
    }
    co_await m_fallback.write(key, value);
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    co_await m_fallback.remove(key);
    if (m_keyringFailed)
        co_return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
}

} // namespace zyv
