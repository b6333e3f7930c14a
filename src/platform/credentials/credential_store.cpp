#include "platform/credentials/credential_store.h"

#include "platform/log/log_categories.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace zyv {

namespace {
std::unique_ptr<CredentialStore>& sharedSlot()
{
    static std::unique_ptr<CredentialStore> slot;
    return slot;
}
// Whether the Secret Service still holds the keyring's item of `service` and `key`, locked ones
// included: a delete of a locked item is answered as done and removes nothing. None when the
// service cannot be asked (no session bus, another keyring).
QCoro::Task<std::optional<bool>> secretServiceHolds(QString service, QString key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
    // The attributes QtKeychain files its items under.
    call << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = watcher;
    if (reply.isError())
        co_return std::nullopt;
    co_return !reply.argumentAt<0>().isEmpty() || !reply.argumentAt<1>().isEmpty();
}

// Starts `job` and waits for it to finish, at most `timeout`: true when it did. A job that never
// answers is left to end (and delete itself) whenever it does.
QCoro::Task<bool> finishedInTime(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto settled = std::make_shared<bool>(false);
    const auto settle = [promise, settled](bool finished) {
        if (std::exchange(*settled, true))
            return;
        promise->addResult(finished);
        promise->finish();
    };
    auto* timer = new QTimer(job);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [settle] { settle(false); });
    QObject::connect(job, &QKeychain::Job::finished, [settle] { settle(true); });
    job->setAutoDelete(false);
    job->start();
    timer->start(timeout);
    QFuture<bool> done = promise->future();
    const bool finished = co_await done;
    if (finished) {
        job->deleteLater();
    } else {
        timer->stop();
        job->setAutoDelete(true);
    }
    co_return finished;
}

void keyringTimedOut()
{
    qCWarning(lcPlatform) << "credentials: the keyring did not answer; secrets are kept in memory for this run";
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

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    if (m_keyringFailed)
        co_return co_await m_fallback.read(key);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    if (!co_await finishedInTime(job, m_timeout)) {
        keyringTimedOut();
        m_keyringFailed = true;
        co_return co_await m_fallback.read(key);
    }
    const auto error = job->error();
    const QString text = job->textData();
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
        job->setKey(key);
        job->setTextData(value);
        if (!co_await finishedInTime(job, m_timeout)) {
            keyringTimedOut();
            m_keyringFailed = true;
        } else if (job->error() == QKeychain::NoError) {
            co_return;
        } else {
            qCWarning(lcPlatform) << "credentials: keyring unavailable; secrets are kept in memory for this run";
            m_keyringFailed = true;
        }
    }
    co_await m_fallback.write(key, value);
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    co_await m_fallback.remove(key);
    if (m_keyringFailed)
        co_return;
    // A keyring that failed earlier in this run holds nothing of it: the secret was kept in memory.
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    if (!co_await finishedInTime(job, m_timeout)) {
        // Whether the secret went is unknown: the next start may still read it.
        keyringTimedOut();
        m_keyringFailed = true;
        throw CredentialStoreError(QStringLiteral("The sign-in could not be removed from the system keyring."));
    }
    const auto error = job->error();
    QString detail = job->errorString();
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        const auto left = co_await secretServiceHolds(m_service, key);
        if (!left || !*left)
            co_return;
        detail = QStringLiteral("the keyring is locked and kept it");
    }
    // The secret may still be there, to be read back at the next start: the caller must know.
    qCWarning(lcPlatform).noquote() << "credentials: the keyring did not delete a secret:" << detail;
    throw CredentialStoreError(QStringLiteral("The sign-in could not be removed from the system keyring."));
}

} // namespace zyv
