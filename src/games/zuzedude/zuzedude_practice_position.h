#pragma once

#include "core/audio/zuzedude_replay_segment.h"
#include "platform/time/utc_time.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

// Where the practice page is in a passage's audio. The position is never read from the player: it
// is estimated from the wall clock at the rate the player really plays at.
class ZuzedudePracticePosition {
public:
    static constexpr int64_t kResumeLeadMs = 350;
    static constexpr int64_t kVerseEndSlackMs = 120;
    static constexpr int64_t kDoubleTapMs = 520;
    // What a verse of unknown length counts as wherever lengths are added.
    static constexpr int64_t kUnknownDurationMs = 5000;

    ZuzedudePracticePosition() = default;
    // Places the stored passage position in its verse; durations are ms, 0 when unknown.
    ZuzedudePracticePosition(QList<int64_t> verseDurationsMs, int64_t storedPositionMs);

    int verseIndex() const { return m_verseIndex; }
    int verseCount() const { return int(m_durations.size()); }
    int64_t positionMs() const { return m_position; }
    int64_t landmarkMs() const { return m_landmark; }
    const std::optional<ZuzedudeReplaySegment>& segment() const { return m_segment; }
    bool readyToRecord() const { return m_readyToRecord; }
    bool hasNextVerse() const { return m_verseIndex < verseCount() - 1; }
    bool canRestart() const { return m_verseIndex > 0 || m_position > 0 || m_landmark > 0; }
    // The whole passage's length, at least 1.
    int64_t totalMs() const;
    int64_t totalPositionMs() const;
    bool atCurrentVerseEnd() const;

    // Starts a play of the current verse: from the start, or 350 ms before the landmark. Returns
    // the position the player is to start at.
    int64_t beginPlay(bool fromStart, UtcTime now);
    // Brings the estimate up to `now` while audio plays; `rate` is the speed the player honours.
    void storeLiveElapsed(UtcTime now, double rate);
    void stopLiveClock() { m_liveAnchor.reset(); }
    // The estimate runs from `now` (the player has started).
    void startLiveClock(UtcTime now) { m_liveAnchor = now; }
    bool isLive() const { return m_liveAnchor.has_value(); }
    // The segment runs from the landmark to where the learner stopped, which becomes the landmark.
    void setLandmarkSegmentForCurrentPosition();
    void setReadyToRecord(bool ready) { m_readyToRecord = ready; }
    QString recordingSegmentId(const QString& bookAbbrev, int chapter, int verse) const;
    // A restart tap: back to the verse's start, or one verse back within 520 ms of the last tap.
    void restartOrPreviousVerse(UtcTime now);
    void goToNextVerse();
    // Back to the start of the current verse, with nothing waiting to be recorded.
    void resetVerse() { resetWithinVerse(); }
    // Back to the start of the first verse (a completed passage starting over).
    void startOver();
    // The verse's audio played to its end: the position is its end (for an unknown length, the
    // furthest of the estimate and the landmark).
    void reachVerseEnd();
    // A position inside the current verse, kept within it.
    int64_t currentDurationMs() const { return currentDuration(); }

    void startPracticeActivity(UtcTime now);
    // Practice time since the last call; the clock goes on only when `keepRunning`.
    int64_t consumePracticeActivityMs(UtcTime now, bool keepRunning);

private:
    int64_t currentDuration() const;
    static int64_t counted(int64_t duration) { return duration > 0 ? duration : kUnknownDurationMs; }
    int64_t clampToVerse(int64_t ms) const;
    void resetWithinVerse();

    QList<int64_t> m_durations;
    int m_verseIndex = 0;
    int64_t m_position = 0;
    int64_t m_landmark = 0;
    std::optional<ZuzedudeReplaySegment> m_segment;
    bool m_readyToRecord = false;
    std::optional<UtcTime> m_liveAnchor;
    std::optional<UtcTime> m_practiceStart;
    std::optional<UtcTime> m_lastRestartTap;
};

} // namespace zyv
