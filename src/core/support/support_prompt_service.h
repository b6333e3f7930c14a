#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

namespace zyv {

class CredentialStore;

// "Sign in first" or "Invitation service unavailable": never shown to the learner.
class SupportPromptException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The client of the server's invitation endpoints under "/support-prompts/", on the signed-in
// account's behalf.
class SupportPromptService {
public:
    static constexpr int kTimeoutMs = 8000;

    // Without a credential store of its own it reads the process's store at each call.
    explicit SupportPromptService(ZYVApiConfig config, CredentialStore* credentials = nullptr);
    virtual ~SupportPromptService() = default;

    bool isConfigured() const { return m_config.isConfigured(); }

    // Sends the JSON body with the bearer token and gives the answer's JSON object. Throws
    // SupportPromptException, ZYVNetworkException or ServerNotConfiguredError.
    virtual QCoro::Task<json> request(QString endpoint, json body, QString method = QStringLiteral("POST"));

private:
    ZYVApiConfig m_config;
    CredentialStore* m_credentials;
};

} // namespace zyv
