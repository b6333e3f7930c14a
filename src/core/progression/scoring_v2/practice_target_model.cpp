/*
 * Steers a practice demand between 1 and 5 by the share of correct answers among the latest
 * counted responses of a field. observe checks a response and drops one already seen, next records
 * it and updates the window, adjustmentFor turns the rate into a state, and stepOf turns that
 * state into a change of demand. Each step builds a new target through the checking constructor,
 * so the range holds after every response. PracticeTargetVector then ties the targets to a
 * snapshot of the same context.
 */
#include "core/progression/scoring_v2/practice_target_model.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

PracticeAdjustment adjustmentFor(double rate, PracticeAdjustment previous)
{
    using A = PracticeAdjustment;
    // Hysteresis: a state is kept a little beyond the rate that entered it.
    if (rate < 0.68)
        return A::ease;
    if (previous == A::ease && rate < 0.72)
        return A::ease;
    if (rate > 0.87)
        return A::strongProbe;
    if (previous == A::strongProbe && rate > 0.83)
        return A::strongProbe;
    if (rate > 0.82)
        return A::probe;
    // A strong probe that weakens steps down through probe: at 0.80 it becomes probe, while ease
    // or consolidate at 0.80 gives consolidate.
    if ((previous == A::probe || previous == A::strongProbe) && rate > 0.78)
        return A::probe;
    return A::consolidate;
}

double stepOf(PracticeAdjustment adjustment)
{
    switch (adjustment) {
    case PracticeAdjustment::ease:
        return -0.1;
    case PracticeAdjustment::probe:
        return 0.05;
    case PracticeAdjustment::strongProbe:
        return 0.1;
    case PracticeAdjustment::consolidate:
        break;
    }
    return 0.0;
}

} // namespace

FieldPracticeTarget::FieldPracticeTarget(double demand, PracticeAdjustment adjustment, std::vector<bool> recent,
                                         QSet<QString> observedQuestions)
    : m_demand(demand), m_adjustment(adjustment), m_recent(std::move(recent)),
      m_observedQuestions(std::move(observedQuestions))
{
    // NaN would pass both range comparisons, hence the finite test. The window is checked through
    // the member because the parameter has been moved from.
    if (!std::isfinite(demand) || demand < 1.0 || demand > 5.0 || m_recent.size() > size_t(kWindow))
        throw ScoringArgumentError(QStringLiteral("Invalid practice target"));
}

FieldPracticeTarget FieldPracticeTarget::observe(const PracticeResponse& response) const&
{
    return FieldPracticeTarget(*this).observe(response);
}

FieldPracticeTarget FieldPracticeTarget::observe(const PracticeResponse& response) &&
{
    if (response.questionInstanceId.isEmpty() || response.band < 1 || response.band > 5)
        throw ScoringArgumentError(QStringLiteral("Invalid practice observation"));
    // A repeated question id leaves the target as it was, whatever the second response says.
    if (m_observedQuestions.contains(response.questionInstanceId))
        return std::move(*this);
    return next(m_demand, m_adjustment, std::move(m_recent), std::move(m_observedQuestions), response);
}

FieldPracticeTarget FieldPracticeTarget::next(double demand, PracticeAdjustment adjustment, std::vector<bool> recent,
                                              QSet<QString> observed, const PracticeResponse& r)
{
    // The id is recorded before the response is known to count, so an assisted or manual answer
    // also uses up its question.
    observed.insert(r.questionInstanceId);
    const bool moving = !r.manual && !r.assisted && !r.repeatExposure && r.eligible && r.firstAttempt;
    if (!moving)
        return FieldPracticeTarget(demand, adjustment, std::move(recent), std::move(observed));
    recent.push_back(r.correct);
    if (recent.size() > size_t(kWindow))
        recent.erase(recent.begin());
    // Below five counted answers the window grows but demand and state stay put.
    if (recent.size() < 5)
        return FieldPracticeTarget(demand, adjustment, std::move(recent), std::move(observed));
    const double rate = double(std::count(recent.begin(), recent.end(), true)) / double(recent.size());
    const PracticeAdjustment nextAdjustment = adjustmentFor(rate, adjustment);
    // A rising demand never passes the band of the material that earned it.
    const double ceiling = std::max(demand, double(r.band));
    // The step applies on every counted response, not just on a change of state. With demand 3.0
    // and strongProbe, a band 4 answer gives 3.1 but a band 3 answer leaves 3.0; demand 3.4 with a
    // band 2 answer holds at 3.4, since the ceiling is never below the current demand.
    const double nextDemand = std::min(std::max(demand + stepOf(nextAdjustment), 1.0), ceiling);
    return FieldPracticeTarget(nextDemand, nextAdjustment, std::move(recent), std::move(observed));
}

PracticeTargetVector::PracticeTargetVector(ScoreSnapshotContext context, ScoreFieldMap<FieldPracticeTarget> targets,
                                           ScoreSnapshot snapshot, PracticeTargetReconstruction reconstruction)
    : m_context(std::move(context)), m_targets(std::move(targets)), m_snapshot(std::move(snapshot)),
      m_reconstruction(reconstruction)
{
    if (!(m_snapshot.context() == m_context))
        throw StaleScoreSnapshot();
}

std::optional<FieldPracticeTarget> PracticeTargetVector::field(BiblicalLanguage language, LanguageSkill skill) const
{
    if (const FieldPracticeTarget* t = m_targets.find({language, skill}))
        return *t;
    return std::nullopt;
}

} // namespace zyv
