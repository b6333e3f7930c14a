#pragma once

#include "core/links/app_link_resolver.h"
#include "core/suggestions/suggestion_repository.h"
#include "platform/time/utc_time.h"

namespace zyv {

// The durable store over `user_suggestions`. It completes new suggestions, refuses those whose
// links or structured edit it cannot accept, and merges the server's copies by change time.
class SqliteSuggestionRepository final : public SuggestionRepository {
public:
    explicit SqliteSuggestionRepository(UserDatabase& db, const AppLinkResolver& resolver = AppLinkResolver::instance(),
                                        Clock clock = systemClock());

    QCoro::Task<UserSuggestion> createSuggestion(UserSuggestion suggestion) override;
    QCoro::Task<UserSuggestion> createSuggestionGuarded(UserSuggestion suggestion, UserDataGuard guard) override;
    QCoro::Task<void> saveSuggestion(UserSuggestion suggestion) override;
    void saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard) override;
    std::vector<UserSuggestion> suggestions(const std::vector<SuggestionStatus>& statuses = {},
                                            const std::vector<SuggestionType>& types = {}) override;
    SuggestionMergeCounts mergeSuggestionsGuarded(const std::vector<UserSuggestion>& acknowledgements,
                                                  const std::vector<UserSuggestion>& remoteSuggestions,
                                                  const UserDataGuard& guard) override;

    // The creation steps without the task wrapper: id, originals, times, sync state, then a save.
    UserSuggestion createNow(const UserSuggestion& suggestion, const UserDataGuard& guard);

private:
    UserDatabase& m_db;
    const AppLinkResolver& m_resolver;
    Clock m_clock;
};

} // namespace zyv
