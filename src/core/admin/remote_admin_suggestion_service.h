#pragma once

#include "core/admin/admin_request.h"
#include "core/suggestions/user_suggestion.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace zyv {

class RemoteAdminSuggestionException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A suggestion as the admin API sends it; a value that breaks its rule fails with RecordError.
UserSuggestion adminSuggestionFromJson(const json& object);

// The server's review queue. Signed out, each call gives none without sending anything; a refusal
// is a RemoteAdminSuggestionException, and a lost connection or a missing server passes through
// as it stands.
class RemoteAdminSuggestionService {
public:
    static constexpr std::chrono::milliseconds kTimeout{8000};

    explicit RemoteAdminSuggestionService(ZYVApiConfig config, std::chrono::milliseconds timeout = kTimeout,
                                          CredentialStore* credentials = nullptr);
    virtual ~RemoteAdminSuggestionService() = default;

    virtual QCoro::Task<std::optional<std::vector<UserSuggestion>>> suggestions(
        std::optional<SuggestionStatus> status = std::nullopt, std::optional<SuggestionType> type = std::nullopt);
    virtual QCoro::Task<std::optional<UserSuggestion>> review(UserSuggestion suggestion, QString reviewNote,
                                                              SuggestionStatus status);

private:
    QCoro::Task<std::optional<json>> request(AdminCall call);

    AdminLink m_link;
};

} // namespace zyv
