#pragma once

#include "core/suggestions/sqlite_suggestion_repository.h"

#include <memory>

namespace zyv {

class RemoteSuggestionService;

// The store the application hands out: a suggestion that is ready to go is sent to the server at
// once and stored as the server answered; when that is not possible (nobody signed in, the server
// unreachable or refusing) it is stored locally and goes out with the next sync. Reads, saves and
// merges are the SQLite store's.
class RemoteFirstSuggestionRepository final : public SuggestionRepository {
public:
    RemoteFirstSuggestionRepository(std::shared_ptr<SqliteSuggestionRepository> store,
                                    std::shared_ptr<RemoteSuggestionService> service, Clock clock = systemClock());

    QCoro::Task<UserSuggestion> createSuggestion(UserSuggestion suggestion) override;
    // Completes the id and validates before anything is sent: an invalid suggestion throws and is
    // neither sent nor stored. Only errors of the submission itself fall back to local storage.
    QCoro::Task<UserSuggestion> createSuggestionGuarded(UserSuggestion suggestion, UserDataGuard guard) override;
    QCoro::Task<void> saveSuggestion(UserSuggestion suggestion) override;
    void saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard) override;
    std::vector<UserSuggestion> suggestions(const std::vector<SuggestionStatus>& statuses = {},
                                            const std::vector<SuggestionType>& types = {}) override;
    SuggestionMergeCounts mergeSuggestionsGuarded(const std::vector<UserSuggestion>& acknowledgements,
                                                  const std::vector<UserSuggestion>& remoteSuggestions,
                                                  const UserDataGuard& guard) override;

    const std::shared_ptr<SqliteSuggestionRepository>& store() const { return m_store; }

private:
    std::shared_ptr<SqliteSuggestionRepository> m_store;
    std::shared_ptr<RemoteSuggestionService> m_service;
    Clock m_clock;
};

} // namespace zyv
