/*
 * Holds the table of sync contracts, the phrases for their conflict policies and the factories
 * that build a result from a contract. The named accessors read the table by position. A result
 * copies only the contract's id, which is its link back to the table.
 */
#include "core/sync/sync_contracts.h"

namespace zyv {

QString conflictPolicyPhrase(SyncConflictPolicy policy)
{
    switch (policy) {
    case SyncConflictPolicy::appendOnly:
        return QStringLiteral("append-only");
    case SyncConflictPolicy::remoteUpdatedAtWins:
        return QStringLiteral("newest update wins");
    case SyncConflictPolicy::serverAuthoritative:
        return QStringLiteral("server authoritative");
    case SyncConflictPolicy::manualReview:
        return QStringLiteral("manual review");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new policy lacks a phrase.
    return QString();
}

const std::vector<SyncOperationContract>& SyncContracts::all()
{
    using P = SyncConflictPolicy;
    // Built once, on first use; the accessors hand out references into it. Row order matters: a
    // row inserted before "suggestions" would make suggestions() return the new row.
    static const std::vector<SyncOperationContract> contracts{
        {QStringLiteral("lesson_progress"), QStringLiteral("Lesson progress"), P::remoteUpdatedAtWins, true},
        {QStringLiteral("game_scores"), QStringLiteral("Game scores"), P::appendOnly, true},
        {QStringLiteral("suggestions"), QStringLiteral("Suggestions"), P::serverAuthoritative, true},
        {QStringLiteral("forum_posts"), QStringLiteral("Discuss posts"), P::serverAuthoritative, true},
        {QStringLiteral("forum_drafts"), QStringLiteral("Discuss drafts"), P::remoteUpdatedAtWins, true},
        {QStringLiteral("account_profile"), QStringLiteral("Account profile"), P::serverAuthoritative, true},
        {QStringLiteral("user_data"), QStringLiteral("Device data"), P::remoteUpdatedAtWins, true},
    };
    return contracts;
}

const SyncOperationContract& SyncContracts::lessonProgress() { return all()[0]; }
const SyncOperationContract& SyncContracts::gameScores() { return all()[1]; }
const SyncOperationContract& SyncContracts::suggestions() { return all()[2]; }
const SyncOperationContract& SyncContracts::forumPosts() { return all()[3]; }
const SyncOperationContract& SyncContracts::forumDrafts() { return all()[4]; }
const SyncOperationContract& SyncContracts::accountProfile() { return all()[5]; }
const SyncOperationContract& SyncContracts::userData() { return all()[6]; }

// A missing time is passed on as it is; PreferencesSyncStatusStore::recordSuccess then takes one
// from its clock.
SyncOperationResult SyncOperationResult::success(const SyncOperationContract& contract,
                                                 std::optional<UtcTime> completedAt)
{
    return {contract.id, SyncResultStatus::success, completedAt};
}

SyncOperationResult SyncOperationResult::failed(const SyncOperationContract& contract)
{
    return {contract.id, SyncResultStatus::failed, std::nullopt};
}

// The skipped status makes recordSuccess ignore this result, so the stored last success stays
// unchanged.
SyncOperationResult SyncOperationResult::skippedAuth(const SyncOperationContract& contract)
{
    return {contract.id, SyncResultStatus::skipped, std::nullopt};
}

} // namespace zyv
