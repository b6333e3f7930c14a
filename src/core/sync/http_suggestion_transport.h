#pragma once

#include "platform/http/zyv_api_config.h"
#include "core/suggestions/user_suggestion.h"
#include "core/sync/sync_contracts.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace zyv {

// A suggestion request the server refused (a non-2xx answer).
class SuggestionSyncException : public SyncException {
public:
    using SyncException::SyncException;
};

// The server's list of the learner's suggestions, without the entries that could not be read.
struct RemoteSuggestionList {
    std::vector<UserSuggestion> suggestions;
    int unreadable = 0;   // entries that are no object or lack a required key (each logged)
};

// The server's suggestion API: one fresh client per request, closed in every case; only 2xx
// succeeds; nothing is retried.
class HttpSuggestionTransport {
public:
    static constexpr const char* kSubmitPath = "/suggestions";
    static constexpr const char* kMinePath = "/suggestions/mine";

    HttpSuggestionTransport(ZYVApiConfig config, std::chrono::milliseconds timeout);

    // The server's stored copy.
    QCoro::Task<UserSuggestion> submitSuggestion(UserSuggestion suggestion, QString accessToken) const;
    QCoro::Task<RemoteSuggestionList> mySuggestions(QString accessToken) const;

    static json submitBody(const UserSuggestion& suggestion);
    // Throws ZYVResponseFormatError naming the key at fault.
    static UserSuggestion suggestionFromJson(const json& entry);

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

} // namespace zyv
