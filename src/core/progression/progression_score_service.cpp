/*
 * Moves the stored skill scores and the context XP after a finished game, in two stages. Preparing
 * may suspend: it reads the score policy, drops the skills that no longer use stored scores and
 * bundles the rest with a guard. Applying runs without suspending, on repositories the caller
 * supplies, and calls the guard around its reads and writes. A guard that throws ends the update
 * midway, so taking back earlier writes is left to the caller's transaction. Listeners are told by
 * a separate call, not by applying.
 */
#include "core/progression/progression_score_service.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/user_data/sqlite_progress_repositories.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// Halves away from zero, negative gaps included.
int64_t roundHalfAway(double value)
{
    return static_cast<int64_t>(std::round(value));
}

// A preparation without a policy carries an empty guard, which must not be invoked.
void callGuard(const ScoreGuard& guard)
{
    if (guard)
        guard();
}

} // namespace

ProgressionScoreService::ProgressionScoreService(std::shared_ptr<LanguageSkillRepository> languageSkills,
                                                 std::shared_ptr<ContextProgressRepository> contextProgress,
                                                 Options options)
    : m_languageSkills(std::move(languageSkills)), m_contextProgress(std::move(contextProgress)),
      m_options(std::move(options))
{
}

QCoro::Task<PreparedGameProgression> ProgressionScoreService::prepareGameResult(
    ProgressionContributionProfile profile, std::optional<ScoreSnapshotContext> context,
    ProgressionGameResult result) const
{
    return prepareFor(m_options.rates, currentPolicy(m_options.policy), std::move(profile), std::move(context),
                      std::move(result));
}

// The parameters are taken by value, so the coroutine frame owns them while it is suspended. No
// member of the service is used, so the service need not outlive the task.
QCoro::Task<PreparedGameProgression> ProgressionScoreService::prepareFor(ProgressionRates rates,
                                                                         std::optional<ScoreConsumerPolicy> policy,
                                                                         ProgressionContributionProfile profile,
                                                                         std::optional<ScoreSnapshotContext> context,
                                                                         ProgressionGameResult result)
{
    if (context && policy)
        policy->requireContext(*context);
    // Without a policy the profile stays whole, and the empty guard makes applying use the plain
    // save calls.
    if (!policy)
        co_return PreparedGameProgression(rates, std::move(result), std::move(profile), std::nullopt, ScoreGuard());

    // Captured before the read can suspend and called right after it, so the guard spans the time
    // of the wait. It then travels on with the preparation.
    ScoreGuard guard = policy->snapshots()->captureGuard();
    co_await policy->read();
    guard();
    // Only the fields that still read stored scores move with a result; the scoring engine scores
    // the others from the evidence.
    ProgressionContributionProfile filtered;
    filtered.contextWeight = profile.contextWeight;
    for (const auto& [language, skills] : profile.languageSkills) {
        ProgressionContributionProfile::SkillWeights kept;
        for (const auto& [skill, weight] : skills) {
            if (ScoreConsumerPolicy::usesLegacyField(skill, language))
                kept.emplace_back(skill, weight);
        }
        // The language is kept even when none of its skills are; applying then finds nothing to do
        // for it.
        filtered.languageSkills.emplace_back(language, std::move(kept));
    }
    co_return PreparedGameProgression(rates, std::move(result), std::move(filtered), policy->operationIdentity(),
                                      std::move(guard));
}

void ProgressionScoreService::notifyCommitted(const ProgressionApplicationResult& progression) const
{
    // A context change counts even if it gained 0 XP. The result's own record is what decides, so
    // this needs the value returned by applying.
    if ((progression.changedLanguageSkills() || progression.contextChange) && m_options.onCommitted)
        m_options.onCommitted();
}

ProgressionApplicationResult ProgressionScoreService::applyPrepared(const ProgressionGameResult& result,
                                                                    const ProgressionContributionProfile& profile,
                                                                    const ScoreGuard& guard)
{
    callGuard(guard);
    ProgressionApplicationResult out{result.gameId, result.sessionId, {}, std::nullopt};
    for (const auto& [language, skills] : profile.languageSkills) {
        for (const auto& [skill, rawWeight] : skills) {
            // A weight of 1.4 counts as 1.0. One of 0 or less skips the skill altogether: no row
            // is written and no sample counted.
            const double weight = std::clamp(rawWeight, 0.0, 1.0);
            if (weight > 0.0)
                out.languageChanges.push_back(applyLanguageSkillChange(guard, language, result, skill, weight));
        }
    }
    if (profile.contextWeight > 0.0)
        out.contextChange = applyContextChange(result, guard, profile.contextWeight);
    callGuard(guard);
    return out;
}

LanguageSkillProgressionChange ProgressionScoreService::applyLanguageSkillChange(const ScoreGuard& guard,
                                                                                 BiblicalLanguage language,
                                                                                 const ProgressionGameResult& result,
                                                                                 LanguageSkill skill, double weight)
{
    const std::optional<UserLanguageSkill> stored = m_languageSkills->languageSkill(language, skill);
    callGuard(guard);
    const ProgressionRates& rates = m_options.rates;
    // A skill without a row starts from the configured score with no samples and no confidence.
    const int64_t previous = stored ? stored->score : rates.startingScore;
    const int64_t samples = stored ? stored->sampleCount : 0;
    const double confidence = stored ? stored->confidence : 0.0;

    // The score moves part of the way toward the session's performance on a scale of 1000. With a
    // previous score of 500, a performance of 0.8, a gain rate of 0.2 and a weight of 0.5, the
    // target is 800 and the step 300 * 0.2 * 0.5 = 30, giving 530. A gap of 4 would give 0.4,
    // which rounds to no move.
    const int64_t target = std::clamp<int64_t>(roundHalfAway(result.performance() * 1000.0), 0, 1000);
    const double rate = target < previous ? rates.lossRate : rates.gainRate;
    const int64_t newScore = std::clamp<int64_t>(
        previous + roundHalfAway(static_cast<double>(target - previous) * rate * weight), 0, 1000);

    UserLanguageSkill row;
    row.language = language;
    row.skill = skill;
    row.score = newScore;
    // Confidence only grows, whatever the performance: at full weight it goes from 0 to the cap of
    // 1 in 34 results. The sample count rises even when the score stays.
    row.confidence = std::clamp(confidence + 0.03 * weight, 0.0, 1.0);
    row.sampleCount = samples + 1;
    row.lastSessionId = result.sessionId;
    row.updatedAt = result.playedAt;
    if (guard)
        m_languageSkills->saveLanguageSkillGuarded(row, guard);
    else
        m_languageSkills->saveLanguageSkill(row);
    callGuard(guard);
    return {language, skill, weight, previous, newScore, samples, samples + 1};
}

ContextProgressionChange ProgressionScoreService::applyContextChange(const ProgressionGameResult& result,
                                                                     const ScoreGuard& guard, double weight)
{
    const std::optional<UserContextProgress> stored = m_contextProgress->contextProgress();
    callGuard(guard);
    const int64_t previousXp = stored ? stored->xpTotal : 0;
    const int64_t previousLevel = stored ? stored->level : 1;
    // A base of 100 with weight 0.5 and performance 0.8 gains 40 XP. The lower bound keeps a
    // negative base from taking XP away.
    const int64_t gained = std::clamp<int64_t>(
        roundHalfAway(static_cast<double>(result.contextXpBase) * std::clamp(weight, 0.0, 1.0) * result.performance()),
        0, 1000000);
    // Each level spans 500 XP: going from 480 to 520 reaches level 2, and exactly 500 does so too.
    const int64_t newXp = previousXp + gained;
    // Recomputed from the total, so a stored level that disagrees is mended by the next change.
    const int64_t newLevel = static_cast<int64_t>(std::floor(static_cast<double>(newXp) / 500.0)) + 1;

    // Starting from the stored row keeps whatever fields are not set below.
    UserContextProgress row = stored.value_or(UserContextProgress{});
    row.profileId = QStringLiteral("default");
    row.xpTotal = newXp;
    row.level = newLevel;
    row.updatedAt = result.playedAt;
    if (guard)
        m_contextProgress->saveContextProgressGuarded(row, guard);
    else
        m_contextProgress->saveContextProgress(row);
    callGuard(guard);
    // The closing 0 is the context-knowledge part, which this step does not grant.
    return {previousXp, newXp, previousLevel, newLevel, gained, 0};
}

PreparedGameProgression::PreparedGameProgression(ProgressionRates rates, ProgressionGameResult result,
                                                 ProgressionContributionProfile profile,
                                                 std::optional<ScoreOperationIdentity> policyIdentity, ScoreGuard guard)
    : m_rates(rates), m_result(std::move(result)), m_profile(std::move(profile)),
      m_policyIdentity(std::move(policyIdentity)), m_guard(std::move(guard))
{
}

ProgressionApplicationResult PreparedGameProgression::apply(LanguageSkillRepository& languageSkills,
                                                            ContextProgressRepository& contextProgress) const
{
    // A short-lived service on the caller's repositories: no listener, no policy.
    const auto noDelete = [](auto*) {};
    // The repositories belong to the caller, so the shared pointers get a deleter that does
    // nothing; the default one would destroy them when the service ends. Nothing marks the
    // preparation as used, so applying it twice would move the same rows twice.
    ProgressionScoreService service(std::shared_ptr<LanguageSkillRepository>(&languageSkills, noDelete),
                                    std::shared_ptr<ContextProgressRepository>(&contextProgress, noDelete),
                                    ProgressionScoreService::Options{m_rates, {}, {}});
    return service.applyPrepared(m_result, m_profile, m_guard);
}

ProgressionApplicationResult PreparedGameProgression::apply(UserDatabase& database, sql::Database& transaction) const
{
    // Both repositories work on the caller's transaction, so the skill and context writes are
    // committed or rolled back together.
    SqliteLanguageSkillRepository skills(database, &transaction);
    SqliteContextProgressRepository progress(database, &transaction);
    return apply(skills, progress);
}

} // namespace zyv

#include "moc_progression_refresh_signal.cpp"
