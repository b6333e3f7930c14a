/*
 * Turns raw scroll and drag figures into reading decisions: which verse is current, when to step
 * to another verse or chapter, and whether the section heading shows. The free functions work from
 * their arguments alone. The two classes hold a running sum between calls, which a change of
 * direction restarts, so they need the movements in the order they happen.
 */
#include "features/read/view/reading_scroll.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace zyv {

std::optional<int> chooseTopVisibleVerse(const std::vector<VisibleRow>& rows, double viewportHeight)
{
    const VisibleRow* firstInside = nullptr;   // smallest top >= 0
    const VisibleRow* acrossTop = nullptr;     // largest top < 0
    const VisibleRow* nearest = nullptr;       // smallest |top|
    for (const auto& row : rows) {
        const double bottom = row.top + row.height;
        // A row that just touches an edge counts as outside. With tops at -50 and 50 the verse at
        // 50 wins; a single tall row from -300 to 600 is picked for running across the top.
        if (bottom <= 0 || row.top >= viewportHeight)
            continue;
        if (row.top >= 0 && (!firstInside || row.top < firstInside->top))
            firstInside = &row;
        if (row.top < 0 && (!acrossTop || row.top > acrossTop->top))
            acrossTop = &row;
        if (!nearest || std::abs(row.top) < std::abs(nearest->top))
            nearest = &row;
    }
    for (const VisibleRow* chosen : {firstInside, acrossTop, nearest})
        if (chosen)
            return chosen->verse;
    return std::nullopt;
}

double nextChapterOffsetTowardPendingVerse(int wantedIndex, const std::vector<int>& laidOutIndexes, double offset,
                                           double viewportHeight)
{
    if (laidOutIndexes.empty())
        return offset;
    const auto [lo, hi] = std::minmax_element(laidOutIndexes.begin(), laidOutIndexes.end());
    // Less than a full page, so successive steps overlap: a viewport of 600 moves 540. The result
    // is not clamped to the scroll range.
    const double step = 0.9 * viewportHeight;
    if (wantedIndex < *lo)
        return offset - step;
    if (wantedIndex > *hi)
        return offset + step;
    return offset;
}

EdgeScrollAccumulator::EdgeScrollAccumulator(QObject* parent)
    : QObject(parent)
{
    m_reset.setSingleShot(true);
    m_reset.setInterval(kResetAfter);
    connect(&m_reset, &QTimer::timeout, this, [this] { m_sum = 0; });
}

int EdgeScrollAccumulator::accumulate(int direction, double magnitude, bool busy)
{
    // The negated test refuses NaN too. A refused push leaves the sum and its timer untouched.
    if (busy || !(magnitude > 0) || direction == 0)
        return 0;
    m_reset.start();
    const double push = direction * magnitude;
    if (m_sum != 0 && (m_sum > 0) != (push > 0))
        m_sum = 0;
    m_sum += push;
    // Pushes of 50 and 50 reach 100 and give one step; the 4 px above the threshold are dropped,
    // not carried over.
    if (std::abs(m_sum) >= kThreshold) {
        m_sum = 0;
        return direction > 0 ? 1 : -1;
    }
    return 0;
}

void EdgeScrollAccumulator::reset()
{
    m_reset.stop();
    m_sum = 0;
}

int edgeScrollDirection(std::optional<double> overscroll, std::optional<double> scrollDelta, double position,
                        double minExtent, double maxExtent)
{
    // An overscroll settles the answer even at 0; the scroll delta then goes unread.
    if (overscroll) {
        if (*overscroll > 0)
            return 1;
        if (*overscroll < 0)
            return -1;
        return 0;
    }
    if (scrollDelta) {
        if (*scrollDelta > 0 && position >= maxExtent)
            return 1;
        if (*scrollDelta < 0 && position <= minExtent)
            return -1;
    }
    return 0;
}

bool HeadingVisibilityTracker::update(double scrollDelta, bool autoHide, Clock::time_point now)
{
    if (!autoHide) {
        m_sum = 0;
        return std::exchange(m_visible, true) != true;
    }
    if (m_holdUntil) {
        if (now < *m_holdUntil) {
            m_sum = 0;
            return false;
        }
        m_holdUntil.reset();
    }
    if (std::abs(scrollDelta) < kMinStep)
        return false;
    const int direction = scrollDelta > 0 ? 1 : -1;
    if (direction != m_direction) {
        m_direction = direction;
        m_sum = 0;
    }
    m_sum += std::abs(scrollDelta);
    // The threshold follows the present state, not the direction. Scrolling up while the heading
    // shows reaches 56, clears the sum and returns false, since nothing changed.
    if (m_sum < (m_visible ? kHideAfter : kShowAfter))
        return false;
    m_sum = 0;
    const bool visible = direction < 0;
    return std::exchange(m_visible, visible) != visible;
}

void HeadingVisibilityTracker::holdVisible(Clock::time_point now)
{
    m_visible = true;
    m_sum = 0;
    m_holdUntil = now + kHold;
}

bool HeadingVisibilityTracker::showAgain() { return std::exchange(m_visible, true) != true; }

int classifyVerticalFling(double velocityY)
{
    if (velocityY < -kVerseFlingSpeed)
        return 1;
    if (velocityY > kVerseFlingSpeed)
        return -1;
    return 0;
}

int chapterSwipeStep(double velocityX, int corpusId)
{
    // A speed of exactly 420 counts, whereas a vertical fling must exceed 250. A velocity of 500
    // gives 1 in corpus 1 and -1 elsewhere.
    if (std::abs(velocityX) < kChapterSwipeSpeed)
        return 0;
    const int rightward = velocityX > 0 ? 1 : -1;
    return corpusId == 1 ? rightward : -rightward;
}

} // namespace zyv

#include "moc_reading_scroll.cpp"
