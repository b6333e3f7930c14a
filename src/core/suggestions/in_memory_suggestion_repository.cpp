/*
 * Keeps suggestions in a plain vector, one item per id, in order of first insertion. Every write
 * ends in put, which replaces an item with the same id or appends a new one; the guarded writes
 * run the guard first, so a guard that throws leaves the vector unchanged. Listing copies the
 * matching items and sorts the copies, leaving the stored order alone.
 */
#include "core/suggestions/in_memory_suggestion_repository.h"

#include <algorithm>

namespace zyv {

namespace {
// An empty filter admits every value, so calling suggestions with no arguments lists everything.
template <typename T>
bool admits(const std::vector<T>& filter, T value)
{
    return filter.empty() || std::find(filter.begin(), filter.end(), value) != filter.end();
}
} // namespace

// An id that is already stored is overwritten, not rejected.
QCoro::Task<UserSuggestion> InMemorySuggestionRepository::createSuggestion(UserSuggestion suggestion)
{
    put(suggestion);
    co_return suggestion;
}

QCoro::Task<UserSuggestion> InMemorySuggestionRepository::createSuggestionGuarded(UserSuggestion suggestion,
                                                                                  UserDataGuard guard)
{
    saveSuggestionGuarded(suggestion, guard);
    co_return suggestion;
}

QCoro::Task<void> InMemorySuggestionRepository::saveSuggestion(UserSuggestion suggestion)
{
    put(suggestion);
    co_return;
}

void InMemorySuggestionRepository::saveSuggestionGuarded(const UserSuggestion& suggestion, const UserDataGuard& guard)
{
    guard();
    put(suggestion);
}

std::vector<UserSuggestion> InMemorySuggestionRepository::suggestions(const std::vector<SuggestionStatus>& statuses,
                                                                      const std::vector<SuggestionType>& types)
{
    std::vector<UserSuggestion> out;
    for (const auto& s : m_items) {
        if (admits(statuses, s.status) && admits(types, s.type))
            out.push_back(s);
    }
    // Most recently updated first; the stable sort leaves items with equal times in insertion
    // order.
    std::stable_sort(out.begin(), out.end(),
                     [](const UserSuggestion& a, const UserSuggestion& b) { return a.updatedAt > b.updatedAt; });
    return out;
}

// Acknowledgements go first, so remote items are compared with the acknowledged state. On equal
// times an acknowledgement replaces the stored item but a remote one does not: with 10 stored, an
// acknowledgement at 10 is written and a remote item at 10 is skipped. Only remote writes are
// counted.
SuggestionMergeCounts InMemorySuggestionRepository::mergeSuggestionsGuarded(
    const std::vector<UserSuggestion>& acknowledgements, const std::vector<UserSuggestion>& remoteSuggestions,
    const UserDataGuard& guard)
{
    guard();
    for (const auto& ack : acknowledgements) {
        const auto* stored = find(ack.id);
        if (!stored || !(stored->updatedAt > ack.updatedAt))
            put(ack);
    }
    SuggestionMergeCounts counts;
    for (const auto& remote : remoteSuggestions) {
        const auto* stored = find(remote.id);
        if (!stored || stored->updatedAt < remote.updatedAt) {
            put(remote);
            ++counts.written;
        }
    }
    return counts;
}

// The pointer leads into m_items and may dangle once put appends, so finish reading it before the
// next write.
const UserSuggestion* InMemorySuggestionRepository::find(const QString& id) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const UserSuggestion& s) { return s.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

void InMemorySuggestionRepository::put(const UserSuggestion& suggestion)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const UserSuggestion& s) { return s.id == suggestion.id; });
    if (it == m_items.end())
        m_items.push_back(suggestion);
    else
        *it = suggestion;
}

} // namespace zyv
