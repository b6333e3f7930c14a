/*
 * Turns a learner's recorded activity into achievement ids and stores the ones not yet unlocked.
 * captureFor reads the scores and the repository rows into one snapshot, earnedIds derives ids
 * from that snapshot without touching a repository, and awardFromSnapshot writes the missing rows.
 * freezeResultAwards runs the same rules on a snapshot with fresher rows, but returns the
 * candidates without storing them. When a score policy exists, a guard taken before the first read
 * is called again after each stage, so signals and awards rest on one state of the scores.
 */
#include "core/achievements/achievement_award_service.h"

#include "core/achievements/achievement_catalog.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/user_data/user_data_repositories.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

// An empty guard stands for "no score policy", so calling it must do nothing; a std::function-like
// guard can't be called while empty.
void callGuard(const ScoreGuard& guard)
{
    if (guard)
        guard();
}

// Keeps ids in the order they were first added and drops repeats: the set answers the lookup, the
// vector holds the order.
class IdList {
public:
    void add(const QString& id)
    {
        if (!m_seen.contains(id)) {
            m_seen.insert(id);
            m_ids.push_back(id);
        }
    }
    // Adds the id of each threshold reached, not just the highest. A count of 100 against the rows
    // 25 and 100 adds both ids; 99 adds only the first.
    void addAtLeast(int64_t count, std::initializer_list<std::pair<int64_t, const char*>> rows)
    {
        for (const auto& [threshold, id] : rows) {
            if (count >= threshold)
                add(QString::fromLatin1(id));
        }
    }
    // Moves the list out while the set keeps its ids, so call it once, as the last step.
    std::vector<QString> take() { return std::move(m_ids); }

private:
    QSet<QString> m_seen;
    std::vector<QString> m_ids;
};

// The two tests are independent, so 850 earns both rows, 720 only the 700 row and 699 none.
void addProficiency(IdList& ids, BiblicalLanguage language, LanguageSkill skill, int64_t score)
{
    if (score >= 700)
        ids.add(AchievementCatalog::proficiencyId(toWireId(language), toWireId(skill), 700));
    if (score >= 850)
        ids.add(AchievementCatalog::proficiencyId(toWireId(language), toWireId(skill), 850));
}

} // namespace

// An empty clock falls back to the system clock, so the state's clock can be called without a
// check.
AchievementAwardService::AchievementAwardService(Repositories repositories, ScoreConsumerPolicySource policy,
                                                 Clock clock)
    : m_state(std::make_shared<const State>(
          State{std::move(repositories), std::move(policy), clock ? std::move(clock) : systemClock()}))
{
}

// Hands a static coroutine its own reference to the immutable state. A capture that is still
// suspended therefore doesn't depend on this service object staying alive.
QCoro::Task<AchievementSignalSnapshot> AchievementAwardService::captureSignals(
    UserAccessProfile profile, std::optional<ScoreSnapshotContext> context) const
{
    return captureFor(m_state, std::move(profile), std::move(context));
}

QCoro::Task<AchievementAwardResult> AchievementAwardService::evaluateAndAward(
    UserAccessProfile profile, std::optional<ScoreSnapshotContext> expectedContext) const
{
    return evaluateFor(m_state, std::move(profile), std::move(expectedContext));
}

QCoro::Task<AchievementSignalSnapshot> AchievementAwardService::captureFor(std::shared_ptr<const State> state,
                                                                           UserAccessProfile profile,
                                                                           std::optional<ScoreSnapshotContext> context)
{
    // The policy is looked up once and used for the whole capture, so a change of the source
    // halfway can't mix two policies.
    const std::optional<ScoreConsumerPolicy> policy = currentPolicy(state->policy);
    // Runs before the guest exit below, so a context that is out of date is refused for guests as
    // well.
    if (context && policy)
        policy->requireContext(*context);

    AchievementSignalSnapshot snapshot;
    snapshot.profile = profile;
    // A guest's snapshot holds just the profile and the time. allowProficiencyAwards stays false
    // and the row lists stay empty.
    if (!profile.isSignedIn()) {
        snapshot.capturedAt = state->clock();
        co_return snapshot;
    }

    ScoreGuard guard;
    std::optional<ScoreConsumerView> view;
    if (policy) {
        // The order matters: the guard is taken before the read suspends and called right after it
        // resumes, which catches scores that moved in between.
        guard = policy->snapshots()->captureGuard();
        view = co_await policy->read();
        guard();
        if (view->snapshot().context().accountId != snapshot.accountId())
            throw StaleScoreSnapshot();
    }

    const Repositories& r = state->repositories;
    if (view) {
        snapshot.achievementScores = view->achievementScores();
        snapshot.proficiencyAwardIds = view->proficiencyAwardIds();
    } else {
        // Stored skill rows are read only when there is no score view; the flag below then lets
        // them earn proficiency awards. With a view the flag is false, and earnedIds skips its
        // whole proficiency part.
        snapshot.languageSkills = r.languageSkills->languageSkills();
    }
    snapshot.allowProficiencyAwards = !view;
    snapshot.gameScores = r.gameScores->allGameScores();
    snapshot.lessonProgress = r.lessonProgress->allLessonProgress();
    snapshot.contextProgress = r.contextProgress->contextProgress();
    // Both approved states count alike towards the contribution milestones.
    snapshot.approvedSuggestionCount = static_cast<int64_t>(
        r.suggestions->suggestions({SuggestionStatus::approved, SuggestionStatus::approvedWithEdits}).size());
    snapshot.capturedAt = state->clock();
    // Checks once more after the repository reads, so rows read after a score change are not
    // returned together with the older scores.
    callGuard(guard);
    if (view)
        view->requireCurrent();
    co_return snapshot;
}

QCoro::Task<AchievementAwardResult> AchievementAwardService::evaluateFor(
    std::shared_ptr<const State> state, UserAccessProfile profile, std::optional<ScoreSnapshotContext> expectedContext)
{
    const std::optional<ScoreConsumerPolicy> policy = currentPolicy(state->policy);
    if (!profile.isSignedIn()) {
        if (expectedContext && policy)
            policy->requireContext(*expectedContext);
        co_return AchievementAwardResult{};
    }
    // Taken before the capture starts, so it covers the time from the first read to the last
    // unlock. The guard inside captureFor ends with the capture.
    const ScoreGuard guard = policy ? policy->snapshots()->captureGuard() : ScoreGuard();
    const AchievementSignalSnapshot snapshot = co_await captureFor(state, profile, expectedContext);
    callGuard(guard);
    awardFromSnapshot(*state, snapshot, guard);
    co_return AchievementAwardResult{};
}

// Unlocks the earned ids one at a time. If the guard throws partway, the rows already unlocked
// stay and the rest are not written. A later pass skips the stored ones, so repeating it is
// harmless to their unlock times.
void AchievementAwardService::awardFromSnapshot(const State& state, const AchievementSignalSnapshot& snapshot,
                                                const ScoreGuard& guard)
{
    callGuard(guard);
    if (!snapshot.profile.isSignedIn())
        return;
    const QHash<QString, AchievementDefinition> catalog = AchievementCatalog::byId();
    AchievementRepository& achievements = *state.repositories.achievements;
    for (const QString& id : earnedIds(snapshot)) {
        callGuard(guard);
        const auto definition = catalog.constFind(id);
        // An id without a catalog row has no title to store, so it is passed over without an
        // error.
        if (definition == catalog.constEnd())
            continue;
        const std::optional<UserAchievement> stored = achievements.achievement(id);
        callGuard(guard);
        // Only a row with an unlock time counts as done; a stored row without one is still
        // unlocked here.
        if (stored && stored->unlockedAt)
            continue;
        UserAchievement row;
        row.achievementId = id;
        row.title = definition->title;
        row.description = definition->description;
        row.unlockedAt = snapshot.capturedAt;
        row.updatedAt = snapshot.capturedAt;
        // The repository is given a callable guard in either case: without a policy it gets one
        // that does nothing.
        achievements.unlockAchievementGuarded(row, guard ? guard : ScoreGuard([] {}));
        callGuard(guard);
    }
}

FrozenAchievementAwards AchievementAwardService::freezeResultAwards(const AchievementSignalSnapshot& captured,
                                                                    std::optional<UserContextProgress> contextProgress,
                                                                    std::vector<UserGameScore> gameScores,
                                                                    std::vector<UserLanguageSkill> languageSkills) const
{
    AchievementSignalSnapshot snapshot = captured;
    // Skills, game scores and context progress are replaced by the rows after the result; lessons,
    // the suggestion count, the profile and the capture time stay as captured.
    snapshot.languageSkills = std::move(languageSkills);
    snapshot.gameScores = std::move(gameScores);
    snapshot.contextProgress = std::move(contextProgress);
    const std::optional<QString> accountId = snapshot.accountId();
    std::vector<UserAchievement> candidates;
    if (accountId) {
        const QHash<QString, AchievementDefinition> catalog = AchievementCatalog::byId();
        for (const QString& id : earnedIds(snapshot)) {
            const auto definition = catalog.constFind(id);
            if (definition == catalog.constEnd())
                continue;
            // Both times are the capture time, since the FrozenAchievementAwards constructor
            // rejects a candidate whose unlock and update times differ.
            candidates.push_back(
                {id, definition->title, definition->description, snapshot.capturedAt, snapshot.capturedAt});
        }
    }
    return FrozenAchievementAwards(accountId, captured.allowProficiencyAwards, std::move(candidates));
}

std::vector<QString> AchievementAwardService::earnedIds(const AchievementSignalSnapshot& snapshot)
{
    IdList ids;
    // Takes the first source present: ready-made ids, then scores by field, then stored skill
    // rows. The sources are not merged.
    if (snapshot.allowProficiencyAwards) {
        if (snapshot.proficiencyAwardIds) {
            for (const QString& id : *snapshot.proficiencyAwardIds)
                ids.add(id);
        } else if (snapshot.achievementScores) {
            for (const auto& [field, score] : *snapshot.achievementScores)
                addProficiency(ids, field.language, field.skill, score);
        } else {
            for (const UserLanguageSkill& skill : snapshot.languageSkills)
                addProficiency(ids, skill.language, skill.skill, skill.score);
        }
    }

    const auto played = static_cast<int64_t>(snapshot.gameScores.size());
    ids.addAtLeast(played, {{25, "games.played.25"}, {100, "games.played.100"}});
    // Sessions and variety are counted apart: 25 rows of one game reach games.played.25 but count
    // as 1 towards games.breadth.3.
    QSet<QString> distinctGames;
    int64_t vevadiv = 0;
    for (const UserGameScore& score : snapshot.gameScores) {
        distinctGames.insert(score.gameId);
        if (score.gameId == QLatin1String("vevadiv"))
            ++vevadiv;
    }
    ids.addAtLeast(distinctGames.size(), {{3, "games.breadth.3"}, {10, "games.breadth.10"}});
    ids.addAtLeast(vevadiv, {{3, "memorization.vevadiv.3"}, {10, "memorization.vevadiv.10"}});
    const auto completedLessons = std::count_if(snapshot.lessonProgress.begin(), snapshot.lessonProgress.end(),
                                                [](const UserLessonProgress& p) { return p.status == QLatin1String("completed"); });
    ids.addAtLeast(completedLessons, {{1, "learn.completed.1"}, {5, "learn.completed.5"}, {20, "learn.completed.20"}});

    // Sums three sources. With 2 approved suggestions, 1 approved in the progress row and 2
    // approved resources the total is 5, which earns the milestones 1 and 5. Without a progress
    // row only the suggestions count, and the streak, level and map rules are skipped.
    int64_t contributions = snapshot.approvedSuggestionCount;
    if (const auto& progress = snapshot.contextProgress) {
        ids.addAtLeast(progress->bestStreak, {{3, "streak.3"}, {7, "streak.7"}, {30, "streak.30"}});
        ids.addAtLeast(progress->level, {{2, "context.level.2"}, {5, "context.level.5"}});
        ids.addAtLeast(progress->exploredMapElements, {{25, "context.map.25"}});
        contributions += progress->approvedSuggestions + progress->approvedResources;
    }
    ids.addAtLeast(contributions,
                   {{1, "contribution.approved.1"}, {5, "contribution.approved.5"}, {25, "contribution.approved.25"}});
    return ids.take();
}

} // namespace zyv
