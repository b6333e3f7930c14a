#pragma once

#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

namespace zyv {

// The keyring refused to delete a secret: it may still be there to be read at the next start.
class CredentialStoreError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Secrets of the account (the access token). Never kept in a plain file.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a secret that is not there succeeds; one that may be left behind throws
    // CredentialStoreError.
    virtual QCoro::Task<> remove(QString key) = 0;
    // False when secrets live only as long as the process (no keyring on this machine).
    virtual bool isPersistent() const = 0;

    // The store of the process: the system keyring, falling back to memory when it is missing.
    static CredentialStore& shared();
    static void setShared(std::unique_ptr<CredentialStore> store);   // tests
};

class InMemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool isPersistent() const override { return false; }

private:
    QHash<QString, QString> m_values;
};

// The platform keyring through QtKeychain. When the keyring cannot be reached, or does not answer
// within `timeout` (a session bus that never replies), the secret is kept in memory for this run
// only, and `isPersistent` says so.
class KeychainCredentialStore final : public CredentialStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{8000};
    explicit KeychainCredentialStore(QString service = QStringLiteral("Morrowlark"),
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool isPersistent() const override { return !m_keyringFailed; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
    bool m_keyringFailed = false;
    InMemoryCredentialStore m_fallback;
};

} // namespace zyv
