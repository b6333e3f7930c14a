/*
 * Answers questions about one read of a learner's scores: the legacy field, the provisional field
 * and the field to practise next. The profile and the projection are held through shared pointers
 * to const, so copying a snapshot copies pointers and not the data. Legacy lookups are strict and
 * throw on a missing or doubled entry, while provisional lookups fall back to constant
 * projections.
 */
#include "core/progression/scoring_v2/score_snapshot.h"

#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

#include <algorithm>
#include <vector>

namespace zyv {

namespace {
std::shared_ptr<const ProgressionProfileReadModel> emptyProfile()
{
    // One shared instance serves all identity-only snapshots and gives progressionProfile()
    // something to dereference.
    static const auto profile = std::make_shared<const ProgressionProfileReadModel>(ProgressionProfileReadModel::empty());
    return profile;
}

// The one element that matches; a state error when none or several do.
template <typename T, typename Pred>
const T& single(const std::vector<T>& items, Pred matches)
{
    const T* found = nullptr;
    for (const T& item : items) {
        if (!matches(item))
            continue;
        // The scan goes on after the first match so that a duplicate is noticed.
        if (found)
            throw ScoringStateError(QStringLiteral("Too many elements"));
        found = &item;
    }
    if (!found)
        throw ScoringStateError(QStringLiteral("No element"));
    return *found;
}
} // namespace

ScoreSnapshot::ScoreSnapshot(ScoreSnapshotContext context) : m_context(std::move(context)), m_profile(emptyProfile()) {}

ScoreSnapshot::ScoreSnapshot(ScoreSnapshotContext context, ProgressionProfileReadModel profile,
                             ScoreDiagnostics diagnostics)
    : m_context(std::move(context)),
      m_profile(std::make_shared<const ProgressionProfileReadModel>(std::move(profile))),
      m_diagnostics(std::move(diagnostics))
{
    // Tests the members because the arguments have been moved from by now.
    if (m_diagnostics.projection && !(m_diagnostics.projection->context() == m_context))
        throw StaleScoreSnapshot();
}

const LanguageSkillReadModel& ScoreSnapshot::legacyField(BiblicalLanguage language, LanguageSkill skill) const
{
    const LanguageProgressReadModel& entry =
        single(m_profile->languages, [language](const auto& l) { return l.language == language; });
    // The reference points into the shared profile, so it must not outlive the last snapshot
    // holding that profile.
    return single(entry.skills, [skill](const auto& s) { return s.skill == skill; });
}

const ScoreFieldProjection& ScoreSnapshot::provisionalField(BiblicalLanguage language, LanguageSkill skill) const
{
    if (!m_diagnostics.projection)
        return ScoreFieldProjection::unavailable();
    return m_diagnostics.projection->field(language, skill);
}

std::optional<ScoreFieldKey> ScoreSnapshot::provisionalRecommendation() const
{
    const VocabularyScoreProjection* projection = m_diagnostics.projection.get();
    if (!projection || projection->fieldProjections().empty())
        return std::nullopt;
    struct Candidate {
        ScoreFieldKey key;
        double score;
    };
    std::vector<Candidate> candidates;
    // Scores start at 0, so -1 puts unscored fields first: with Hebrew reading at 420 and Greek
    // reading unscored, Greek reading is chosen.
    for (const auto& [key, field] : projection->fieldProjections())
        candidates.push_back({key, field.score().value_or(-1.0)});
    // The sort is stable, so fields of one language with equal scores keep the order in which the
    // projection yields them.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score < b.score;
        return static_cast<int>(a.key.language) < static_cast<int>(b.key.language);
    });
    return candidates.front().key;
}

} // namespace zyv
