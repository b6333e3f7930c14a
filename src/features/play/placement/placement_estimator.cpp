/*
 * Runs a short adaptive test: each answer moves the level one step and pulls a running score part
 * of the way towards a target. The level follows right and wrong answers only, while the score
 * also depends on speed. Call answer() once per question, check shouldStop() after it, then call
 * finish() for the result.
 */
#include "features/play/placement/placement_estimator.h"

#include "core/progression/scoring_v2/legacy_score_scale.h"

#include <algorithm>
#include <cmath>

namespace zyv {

int PlacementSegmentResult::level() const { return LegacyScoreScale::difficultyForScore(score); }

int PlacementEstimator::roundScore(double value) { return static_cast<int>(std::round(value)); }

// The starting level comes from the clamped score, so the member default of 2 never shows.
PlacementEstimator::PlacementEstimator(std::optional<int> initialScore, int maximumQuestions)
    : m_maximumQuestions(maximumQuestions),
      m_rawScore(std::clamp(initialScore.value_or(500), 0, 1000))
{
    m_currentLevel = LegacyScoreScale::difficultyForScore(m_rawScore);
}

namespace {

// Speed counts in opposite ways: a quick right answer moves the score most (0.24 * 1.15 = 0.276),
// a quick wrong one least (0.28). Limits are inclusive, so exactly 4 s is still quick.
double stepRate(bool correct, double seconds)
{
    if (correct) {
        const double multiplier = seconds <= 4.0 ? 1.15 : seconds <= 10.0 ? 1.0 : seconds <= 20.0 ? 0.8 : 0.6;
        return 0.24 * multiplier;
    }
    return seconds <= 4.0 ? 0.28 : seconds <= 10.0 ? 0.34 : seconds <= 20.0 ? 0.40 : 0.46;
}

} // namespace

void PlacementEstimator::answer(bool correct, std::optional<std::chrono::milliseconds> elapsed)
{
    ++m_answeredCount;
    if (correct)
        ++m_correctCount;
    const int level = m_currentLevel;
    // Not clamped: at levels 1 and 5 levelCenter is asked for 0 or 6.
    const int neighbour = correct ? level + 1 : level - 1;
    const int target = roundScore((LegacyScoreScale::levelCenter(level) + LegacyScoreScale::levelCenter(neighbour)) / 2.0);
    // A missing time counts as a middling 8 seconds.
    const double seconds = elapsed ? static_cast<double>(elapsed->count()) / 1000.0 : 8.0;
    const double rate = stepRate(correct, seconds);
    // From 500 with target 600, a right answer at 8 s gives 500 + 100 * 0.24 = 524.
    m_rawScore = std::clamp(roundScore(m_rawScore + (target - m_rawScore) * rate), 0, 1000);
    m_currentLevel = std::clamp(correct ? level + 1 : level - 1, 1, 5);
    m_recentBands.push_back(LegacyScoreScale::difficultyForScore(m_rawScore));
    if (m_recentBands.size() > 4)
        m_recentBands.pop_front();
}

bool PlacementEstimator::shouldStop() const
{
    if (m_answeredCount >= m_maximumQuestions)
        return true;
    if (m_answeredCount < minimumQuestions)
        return false;
    // Four equal bands in a row end the test early.
    return m_recentBands.size() == 4
        && std::all_of(m_recentBands.begin(), m_recentBands.end(), [&](int band) { return band == m_recentBands.front(); });
}

int PlacementEstimator::score() const { return std::clamp(m_rawScore, 80, 950); }

PlacementSegmentResult PlacementEstimator::finish(const QString& sessionId, LanguageSkill skill) const
{
    const int counted = std::clamp(m_answeredCount, 0, m_maximumQuestions);
    PlacementSegmentResult result;
    result.skill = skill;
    result.score = score();
    // Reported samples never fall below 16, however few were answered.
    result.confidence = counted < minimumQuestions ? 0.75 : 1.0;
    result.sampleCount = std::max(counted, 16);
    result.correctCount = m_correctCount;
    result.questionCount = m_answeredCount;
    result.sessionId = sessionId;
    return result;
}

} // namespace zyv
