/*
 * Measures a prompt as a sum of clock intervals: ready, or the lifting of the last blocker, opens
 * an interval, and a new blocker or finish closes it through accumulate. Reasons gathered on the
 * way stay after their cause has gone, so a single blocking marks the sample for good. The first
 * finish stores the sample, and calls that change state test for it before they act.
 */
#include "core/progression/scoring_v2/scoring_prompt_timing.h"

#include <algorithm>

namespace zyv {

namespace {
constexpr int64_t kLongestActiveMs = 60000;
}

ScoringPromptTiming::ScoringPromptTiming(ElapsedMilliseconds elapsedMilliseconds)
    : m_clock(std::move(elapsedMilliseconds))
{
    if (!m_clock)
        m_stopwatch.start();
}

int64_t ScoringPromptTiming::now() const
{
    return m_clock ? m_clock() : m_stopwatch.elapsed();
}

void ScoringPromptTiming::addReason(const QString& reason)
{
    if (!m_reasons.contains(reason))
        m_reasons << reason;
}

// Closes the open interval, if there is one. A clock that ran backwards, say from 500 to 480, adds
// clock_invalid and no time, so the total from earlier intervals is kept.
void ScoringPromptTiming::accumulate()
{
    if (!m_activeSince)
        return;
    const int64_t delta = now() - *m_activeSince;
    if (delta < 0)
        addReason(QStringLiteral("clock_invalid"));
    else
        m_activeMs += delta;
    m_activeSince.reset();
}

void ScoringPromptTiming::ready()
{
    if (m_isReady || m_sample)
        return;
    m_isReady = true;
    if (m_blockers.isEmpty())
        m_activeSince = now();
}

void ScoringPromptTiming::setBlocked(const QString& reason, bool blocked)
{
    if (m_sample)
        return;
    if (blocked) {
        accumulate();
        m_blockers.insert(reason);
        addReason(reason);
        return;
    }
    m_blockers.remove(reason);
    if (m_isReady && m_blockers.isEmpty() && !m_activeSince)
        m_activeSince = now();
}

void ScoringPromptTiming::assistance(const QString& reason)
{
    if (m_sample)
        return;
    m_assisted = true;
    addReason(reason);
}

void ScoringPromptTiming::setInputClass(const QString& inputClass)
{
    if (!m_sample)
        m_inputClass = inputClass;
}

void ScoringPromptTiming::setDeviceClass(const QString& deviceClass)
{
    if (!m_sample)
        m_deviceClass = deviceClass;
}

ScoringTimingSample ScoringPromptTiming::finish(bool answered)
{
    if (m_sample)
        return *m_sample;
    accumulate();
    // A prompt finished before ready has no active time either, so it gets both loading and
    // clock_invalid.
    if (!m_isReady)
        addReason(QStringLiteral("loading"));
    if (m_activeMs < 1)
        addReason(QStringLiteral("clock_invalid"));
    // Exactly 60000 ms still passes; 60001 adds interrupted, as does an unanswered prompt.
    if (m_activeMs > kLongestActiveMs || !answered)
        addReason(QStringLiteral("interrupted"));
    ScoringTimingSample sample;
    if (m_isReady)
        sample.activeDurationMs = m_activeMs;
    sample.reasons = m_reasons;
    std::sort(sample.reasons.begin(), sample.reasons.end());
    sample.assisted = m_assisted;
    sample.inputClass = m_inputClass;
    sample.deviceClass = m_deviceClass;
    m_sample = sample;
    return sample;
}

} // namespace zyv
