#pragma once

#include "core/suggestions/user_suggestion.h"
#include "core/user_data/user_database.h"

#include <QCoroTask>

#include <vector>

namespace zyv {

class AppLinkResolver;

// What a merge of the server's copies did: remote copies written, and remote copies skipped
// because this version cannot accept them (a link it cannot resolve, a bad patch).
struct SuggestionMergeCounts {
    int written = 0;
    int skippedInvalid = 0;
    bool operator==(const SuggestionMergeCounts&) const = default;
};

// The learner's suggestions. Creating and plain saving are tasks (a remote-first store awaits the
// server there); guarded saves, reads and merges are synchronous, like every user-database call.
class SuggestionRepository {
public:
    virtual ~SuggestionRepository() = default;

    // Completes the id, originals and times and stores the suggestion.
    virtual QCoro::Task<UserSuggestion> createSuggestion(UserSuggestion suggestion) = 0;
    virtual QCoro::Task<UserSuggestion> createSuggestionGuarded(UserSuggestion suggestion, UserDataGuard guard) = 0;
    // Stores the suggestion as it stands, replacing any with its id.
    virtual QCoro::Task<void> saveSuggestion(UserSuggestion suggestion) = 0;
    virtual void saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard) = 0;
    // Newest change first; an empty filter list means no restriction.
    virtual std::vector<UserSuggestion> suggestions(const std::vector<SuggestionStatus>& statuses = {},
                                                    const std::vector<SuggestionType>& types = {}) = 0;
    // `acknowledgements`: local suggestions as the server just accepted them (they win ties);
    // `remoteSuggestions`: the server's list, written only where strictly newer than the stored copy.
    virtual SuggestionMergeCounts mergeSuggestionsGuarded(const std::vector<UserSuggestion>& acknowledgements,
                                                          const std::vector<UserSuggestion>& remoteSuggestions,
                                                          const UserDataGuard& guard) = 0;
};

// The store's checks before a save or a merged write: links the resolver supports, and a valid
// patch for structured map edits. Throws InvalidArgumentError; a patch that cannot be decoded
// throws the decoder's error.
void validateSuggestionForStore(const UserSuggestion& suggestion, const AppLinkResolver& resolver);

} // namespace zyv
