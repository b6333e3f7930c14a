#pragma once

#include "core/suggestions/suggestion_repository.h"

namespace zyv {

// Suggestions kept in memory for the life of the application root, with the store's contract and
// no completion or validation: what is given is what is kept.
class InMemorySuggestionRepository final : public SuggestionRepository {
public:
    QCoro::Task<UserSuggestion> createSuggestion(UserSuggestion suggestion) override;
    QCoro::Task<UserSuggestion> createSuggestionGuarded(UserSuggestion suggestion, UserDataGuard guard) override;
    QCoro::Task<void> saveSuggestion(UserSuggestion suggestion) override;
    void saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard) override;
    std::vector<UserSuggestion> suggestions(const std::vector<SuggestionStatus>& statuses = {},
                                            const std::vector<SuggestionType>& types = {}) override;
    SuggestionMergeCounts mergeSuggestionsGuarded(const std::vector<UserSuggestion>& acknowledgements,
                                                  const std::vector<UserSuggestion>& remoteSuggestions,
                                                  const UserDataGuard& guard) override;

private:
    const UserSuggestion* find(const QString& id) const;
    // Replaces in place, so the insertion order stays.
    void put(const UserSuggestion& suggestion);

    std::vector<UserSuggestion> m_items;
};

} // namespace zyv
