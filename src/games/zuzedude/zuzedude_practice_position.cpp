/*
 * Estimates where the learner is in a passage from verse lengths and clock readings passed in by
 * the caller. Beside the position within the current verse it keeps a landmark, the point up to
 * which the learner has already worked; the stretch between the two becomes the segment to record.
 * A play goes through beginPlay, startLiveClock and repeated storeLiveElapsed calls, and then
 * setLandmarkSegmentForCurrentPosition. A second, separate clock measures practice time and is
 * emptied by each save.
 */
#include "games/zuzedude/zuzedude_practice_position.h"

#include <algorithm>
#include <cmath>

namespace zyv {

ZuzedudePracticePosition::ZuzedudePracticePosition(QList<int64_t> verseDurationsMs, int64_t storedPositionMs)
    : m_durations(std::move(verseDurationsMs))
{
    int64_t start = 0;
    int64_t offset = 0;
    for (int i = 0; i < m_durations.size(); ++i) {
        // With lengths 4000, 0 and 3000, the unknown verse counts as 5000 and spans 4000 to 9000.
        // A stored 6000 therefore lands in verse index 1 at offset 2000.
        const int64_t end = start + counted(m_durations[i]);
        if (start <= storedPositionMs && storedPositionMs < end) {
            m_verseIndex = i;
            offset = storedPositionMs - start;
            break;
        }
        start = end;
    }
    // A position that matched no verse leaves index and offset at 0. In the example above a stored
    // 12000, the passage's end, reopens at the first verse.
    m_verseIndex = m_durations.isEmpty() ? 0 : std::clamp(m_verseIndex, 0, int(m_durations.size()) - 1);
    m_position = m_landmark = m_durations.isEmpty() ? 0 : clampToVerse(offset);
}

int64_t ZuzedudePracticePosition::currentDuration() const
{
    return m_durations.isEmpty() ? 0 : m_durations[m_verseIndex];
}

int64_t ZuzedudePracticePosition::clampToVerse(int64_t ms) const
{
    const int64_t duration = currentDuration();
    // A verse of unknown length has no upper bound, so the estimate can run on.
    return duration > 0 ? std::clamp<int64_t>(ms, 0, duration) : std::max<int64_t>(ms, 0);
}

int64_t ZuzedudePracticePosition::totalMs() const
{
    int64_t total = 0;
    for (int64_t d : m_durations)
        total += counted(d);
    return std::max<int64_t>(total, 1);
}

int64_t ZuzedudePracticePosition::totalPositionMs() const
{
    if (m_durations.isEmpty())
        return 0;
    int64_t before = 0;
    for (int i = 0; i < m_verseIndex; ++i)
        before += counted(m_durations[i]);
    return std::clamp<int64_t>(before + m_position, 0, totalMs());
}

bool ZuzedudePracticePosition::atCurrentVerseEnd() const
{
    const int64_t duration = currentDuration();
    // A 4000 ms verse counts as ended from 3880. With an unknown length this stays false.
    return duration > 0 && m_position >= std::max<int64_t>(duration - kVerseEndSlackMs, 0);
}

int64_t ZuzedudePracticePosition::beginPlay(bool fromStart, UtcTime now)
{
    if (fromStart)
        m_position = m_landmark = 0;
    // A landmark at 2000 starts the player at 1650, one at 200 starts it at 0. The landmark itself
    // stays, so the repeated lead-in is not part of the next segment.
    m_position = std::max<int64_t>(clampToVerse(m_landmark) - kResumeLeadMs, 0);
    m_readyToRecord = false;
    m_liveAnchor = now;
    // The practice clock starts once the player has started: a play that fails counts no time.
    return m_position;
}

void ZuzedudePracticePosition::storeLiveElapsed(UtcTime now, double rate)
{
    if (!m_liveAnchor || m_durations.isEmpty())
        return;
    const int64_t elapsed = (now.micros() - m_liveAnchor->micros()) / 1000;
    // 500 ms of wall time at rate 0.75 advance the position by 375 ms.
    m_position = clampToVerse(m_position + std::llround(double(elapsed) * rate));
    // Moving the anchor keeps the next call from counting the same time again.
    m_liveAnchor = now;
}

void ZuzedudePracticePosition::setLandmarkSegmentForCurrentPosition()
{
    if (m_durations.isEmpty())
        return;
    const int64_t end = clampToVerse(m_position);
    // Position 3000 with landmark 1000 gives the segment 1000 to 3000. Stopping at 2800 with
    // landmark 3000, still inside the lead-in, gives an empty segment that is not ready to record,
    // and the landmark moves back to 2800.
    const int64_t start = std::clamp<int64_t>(m_landmark, 0, end);
    m_segment = ZuzedudeReplaySegment{std::chrono::milliseconds(start), std::chrono::milliseconds(end)};
    m_position = m_landmark = end;
    m_readyToRecord = start < end;
}

QString ZuzedudePracticePosition::recordingSegmentId(const QString& bookAbbrev, int chapter, int verse) const
{
    // Without a segment the id describes an empty stretch at the current position.
    const ZuzedudeReplaySegment segment = m_segment.value_or(
        ZuzedudeReplaySegment{std::chrono::milliseconds(m_position), std::chrono::milliseconds(m_position)});
    return segment.segmentId(bookAbbrev, chapter, verse);
}

void ZuzedudePracticePosition::resetWithinVerse()
{
    m_position = m_landmark = 0;
    m_segment.reset();
    m_readyToRecord = false;
}

void ZuzedudePracticePosition::restartOrPreviousVerse(UtcTime now)
{
    // The tap time is stored on each tap, so a third quick tap goes back one more verse. On the
    // first verse a quick tap just restarts it.
    const bool previous = m_lastRestartTap && now.micros() - m_lastRestartTap->micros() <= kDoubleTapMs * 1000
        && m_verseIndex >= 1;
    m_lastRestartTap = now;
    if (previous)
        --m_verseIndex;
    resetWithinVerse();
}

void ZuzedudePracticePosition::goToNextVerse()
{
    if (!hasNextVerse())
        return;
    ++m_verseIndex;
    resetWithinVerse();
    // Forgetting the tap keeps a restart soon after a skip from jumping back a verse.
    m_lastRestartTap.reset();
}

void ZuzedudePracticePosition::startOver()
{
    m_verseIndex = 0;
    resetWithinVerse();
}

void ZuzedudePracticePosition::reachVerseEnd()
{
    const int64_t duration = currentDuration();
    m_position = duration > 0 ? duration : std::max(m_position, m_landmark);
}

void ZuzedudePracticePosition::startPracticeActivity(UtcTime now)
{
    // A clock already running keeps its start, so unsaved time is not lost.
    if (!m_practiceStart)
        m_practiceStart = now;
}

int64_t ZuzedudePracticePosition::consumePracticeActivityMs(UtcTime now, bool keepRunning)
{
    if (!m_practiceStart)
        return 0;
    const int64_t elapsed = std::max<int64_t>((now.micros() - m_practiceStart->micros()) / 1000, 0);
    // Restarting at now means the next save adds just the time since this one. A clock that moved
    // backwards counts as 0.
    if (keepRunning)
        m_practiceStart = now;
    else
        m_practiceStart.reset();
    return elapsed;
}

} // namespace zyv
