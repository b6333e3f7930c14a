#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

namespace zyv {

// One laid-out verse row as the chapter view reports it: top relative to the viewport's top edge.
struct VisibleRow {
    int verse = 0;
    double top = 0;
    double height = 0;
    friend bool operator==(const VisibleRow&, const VisibleRow&) = default;
};

// The verse that becomes current after a scroll: the first row whose top edge is at or below the
// viewport's top, else the row running across the top edge, else the nearest. Rows wholly outside
// the viewport are skipped; none when no row meets it.
std::optional<int> chooseTopVisibleVerse(const std::vector<VisibleRow>& rows, double viewportHeight);

// The next offset while scrolling toward a verse whose row is not laid out yet: a step of 0.9
// viewport heights toward the wanted index, or the current offset when it lies among the laid-out
// rows (or none are).
double nextChapterOffsetTowardPendingVerse(int wantedIndex, const std::vector<int>& laidOutIndexes, double offset,
                                           double viewportHeight);

inline constexpr std::chrono::milliseconds kChapterSyncDebounce{90};
inline constexpr std::chrono::milliseconds kChapterSyncSuppression{1200};
inline constexpr std::chrono::milliseconds kScrollToVerseDuration{260};
inline constexpr int kNearScrollMaxAttempts = 72;

// Sums scroll pushes at an edge of the reading area: 96 px in one direction, with no pause of
// 280 ms, is a step to the adjacent chapter. Reversing starts the sum again.
class EdgeScrollAccumulator : public QObject {
    Q_OBJECT
public:
    static constexpr double kThreshold = 96;
    static constexpr std::chrono::milliseconds kResetAfter{280};

    explicit EdgeScrollAccumulator(QObject* parent = nullptr);

    // Returns the direction (-1 or 1) when the sum reaches the threshold (and resets it), else 0.
    // Ignored while `busy` (an edge navigation is running) or for a magnitude not above 0.
    int accumulate(int direction, double magnitude, bool busy = false);
    double sum() const { return m_sum; }
    void reset();

private:
    double m_sum = 0;
    QTimer m_reset;
};

// The direction of an edge scroll: an overscroll's sign, or a scroll update's sign when it pushes
// at the end it moves towards (position at or past that end). 0 otherwise.
int edgeScrollDirection(std::optional<double> overscroll, std::optional<double> scrollDelta, double position,
                        double minExtent, double maxExtent);

// Whether the section heading above the chapter shows while scrolling: 56 px down hides it, 96 px
// up shows it; a positioned load holds it visible for 1400 ms.
class HeadingVisibilityTracker {
public:
    static constexpr double kMinStep = 0.5;
    static constexpr double kHideAfter = 56;
    static constexpr double kShowAfter = 96;
    static constexpr std::chrono::milliseconds kHold{1400};
    using Clock = std::chrono::steady_clock;

    // Returns true when the visibility changed.
    bool update(double scrollDelta, bool autoHide, Clock::time_point now = Clock::now());
    // A load that places the verse below its heading: visible, and held.
    void holdVisible(Clock::time_point now = Clock::now());
    // Every verse load shows it again. Returns true when that changed it.
    bool showAgain();

    bool visible() const { return m_visible; }
    double sum() const { return m_sum; }

private:
    bool m_visible = true;
    int m_direction = 0;   // 1 down, -1 up, 0 none yet
    double m_sum = 0;
    std::optional<Clock::time_point> m_holdUntil;
};

inline constexpr double kVerseFlingSpeed = 250;
inline constexpr double kChapterSwipeSpeed = 420;

// The verse step of a vertical drag's end velocity (px/s, down positive): an upward fling faster
// than 250 goes to the next verse (1), a downward one to the previous (-1), else 0.
int classifyVerticalFling(double velocityY);
// The chapter step of a horizontal swipe (px/s, right positive) at 420 or more: Hebrew and Aramaic
// (corpus 1) read right to left, so a rightward swipe goes forward there and back elsewhere.
int chapterSwipeStep(double velocityX, int corpusId);

} // namespace zyv
