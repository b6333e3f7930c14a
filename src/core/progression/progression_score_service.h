#pragma once

#include "core/progression/progression_application_result.h"
#include "core/progression/progression_contribution_profile.h"
#include "core/progression/progression_game_result.h"
#include "core/progression/score_policy_source.h"
#include "core/progression/scoring_v2/score_operation_identity.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zyv {

namespace sql {
class Database;
}

class ContextProgressRepository;
class LanguageSkillRepository;
class UserDatabase;

// How far one result moves a skill toward the session's performance.
struct ProgressionRates {
    double gainRate = 0.12;   // share of the gap closed when the session is at or above the score
    double lossRate = 0.28;   // share of the gap closed when it is below
    int64_t startingScore = 500;   // a skill without a row
};

class PreparedGameProgression;

struct ProgressionScoreOptions {
    ProgressionRates rates;
    // Called by notifyCommitted: the application passes the refresh signal's `committed`.
    std::function<void()> onCommitted;
    ScoreConsumerPolicySource policy;
};

// What a game result does to the stored skill scores and the context XP. Prepared before the
// result's transaction (which skills it may still move, under which scoring identity), applied
// inside it on repositories bound to that transaction.
class ProgressionScoreService {
public:
    using Options = ProgressionScoreOptions;

    ProgressionScoreService(std::shared_ptr<LanguageSkillRepository> languageSkills,
                            std::shared_ptr<ContextProgressRepository> contextProgress, Options options = {});

    // StaleScoreSnapshot when the context or the policy's snapshot is not current. With a policy
    // only the fields that still read stored scores stay in the profile.
    QCoro::Task<PreparedGameProgression> prepareGameResult(ProgressionContributionProfile profile,
                                                           std::optional<ScoreSnapshotContext> context,
                                                           ProgressionGameResult result) const;

    // Fires the commit listener when the result changed a skill or the context.
    void notifyCommitted(const ProgressionApplicationResult& progression) const;

    const ProgressionRates& rates() const { return m_options.rates; }
    const ScoreConsumerPolicySource& policySource() const { return m_options.policy; }
    const std::shared_ptr<LanguageSkillRepository>& languageSkills() const { return m_languageSkills; }
    const std::shared_ptr<ContextProgressRepository>& contextProgress() const { return m_contextProgress; }

private:
    friend class PreparedGameProgression;

struct ProgressionScoreOptions {
    ProgressionRates rates;
    // Called by notifyCommitted: the application passes the refresh signal's `committed`.
    std::function<void()> onCommitted;
    ScoreConsumerPolicySource policy;
};

    static QCoro::Task<PreparedGameProgression> prepareFor(ProgressionRates rates,
                                                           std::optional<ScoreConsumerPolicy> policy,
                                                           ProgressionContributionProfile profile,
                                                           std::optional<ScoreSnapshotContext> context,
                                                           ProgressionGameResult result);

    ProgressionApplicationResult applyPrepared(const ProgressionGameResult& result,
                                               const ProgressionContributionProfile& profile,
                                               const ScoreGuard& guard);
    LanguageSkillProgressionChange applyLanguageSkillChange(const ScoreGuard& guard, BiblicalLanguage language,
                                                            const ProgressionGameResult& result, LanguageSkill skill,
                                                            double weight);
    ContextProgressionChange applyContextChange(const ProgressionGameResult& result, const ScoreGuard& guard,
                                                double weight);

    std::shared_ptr<LanguageSkillRepository> m_languageSkills;
    std::shared_ptr<ContextProgressRepository> m_contextProgress;
    Options m_options;
};

// A result ready to be applied inside its transaction.
class PreparedGameProgression {
public:
    PreparedGameProgression(ProgressionRates rates, ProgressionGameResult result, ProgressionContributionProfile profile,
                            std::optional<ScoreOperationIdentity> policyIdentity, ScoreGuard guard);

    const ProgressionGameResult& result() const { return m_result; }
    const ProgressionContributionProfile& profile() const { return m_profile; }
    const std::optional<ScoreOperationIdentity>& policyIdentity() const { return m_policyIdentity; }
    const ScoreGuard& guard() const { return m_guard; }

    // Writes through the given repositories; the guard's StaleScoreSnapshot and database errors
    // escape, so the caller's transaction rolls back.
    ProgressionApplicationResult apply(LanguageSkillRepository& languageSkills,
                                       ContextProgressRepository& contextProgress) const;
    // The same on repositories bound to the caller's open transaction.
    ProgressionApplicationResult apply(UserDatabase& database, sql::Database& transaction) const;

private:
    ProgressionRates m_rates;
    ProgressionGameResult m_result;
    ProgressionContributionProfile m_profile;
    std::optional<ScoreOperationIdentity> m_policyIdentity;
    ScoreGuard m_guard;
};

} // namespace zyv
