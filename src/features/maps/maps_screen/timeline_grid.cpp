/*
 * Draws two year rulers: lines at a round step across a movable window, and a few fixed years
 * across the full bounds. The free functions do the arithmetic without needing a widget. Each
 * paint works everything out again from the widget's two stored years and its current size, so
 * nothing is cached. In the grid the path runs from span to step to ticks to an x for each tick.
 * Both widgets let mouse events pass through to what lies under them.
 */
#include "features/maps/maps_screen/timeline_grid.h"

#include "features/maps/maps_screen/map_year_labels.h"
#include "ui/app_theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace timeline_grid {

namespace {

constexpr int kGridSteps[] = {10, 25, 50, 100, 250, 500, 1000, 2000};
constexpr int kScaleYears[] = {-4004, -3000, -2000, -1000, 1};

// The largest multiple of `step` not above `year` (toward minus infinity for negative years).
long long gridFloorMultiple(long long year, long long step)
{
    // Integer division in C++ cuts toward zero: -130 / 50 is -2, which would give -100, a year
    // after -130. The extra decrement makes it -3 and the result -150.
    long long q = year / step;
    if (year % step != 0 && year < 0)
        --q;
    return q * step;
}

QFont gridSmallLabelFont(const QWidget& w, bool semiBold)
{
    QFont f = w.font();
    // A font sized in pixels reports -1 points; the lower bound then yields 7 points instead of an
    // invalid size.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.85));
    if (semiBold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QColor gridWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

int gridInterval(double span, double width)
{
    // One line per 130 pixels, held between 2 and 8. A width of 1000 gives round(7.69) = 8 lines,
    // and a span of 2000 years then needs 250 a line, so the step is 250.
    const double target = std::round(std::clamp(width / 130.0, 2.0, 8.0));
    for (int step : kGridSteps) {
        if (span / target <= step)
            return step;
    }
    // Reached by wide spans on narrow widgets: 8000 years over 2 lines is 4000 a line, above the
    // last listed step.
    return 5000;
}

double gridSpan(int startYear, int endYear)
{
    // The lower bound keeps gridX from dividing by zero in a one-year window, and subtracting as
    // doubles avoids integer overflow between far apart years.
    return std::clamp(std::fabs(static_cast<double>(endYear) - startYear), 1.0, 8000.0);
}

std::vector<int> gridTicks(int startYear, int endYear, int step)
{
    std::vector<int> out;
    if (step <= 0)
        return out;
    // For -130 to 120 at step 100 the multiple below is -200, outside the window, so the ticks are
    // -100, 0 and 100. The wide type lets the last addition pass the int range.
    long long tick = gridFloorMultiple(startYear, step);
    if (tick < startYear)
        tick += step;
    for (; tick <= endYear; tick += step)
        out.push_back(static_cast<int>(tick));
    return out;
}

double gridX(int year, int startYear, double span, double width)
{
    return std::clamp((static_cast<double>(year) - startYear) / span, 0.0, 1.0) * width;
}

std::vector<int> scaleMarks(int minimumYear, int maximumYear)
{
    std::vector<int> out;
    // TimelineScale::paintEvent divides by the difference of the bounds, so equal bounds must
    // yield no marks.
    if (minimumYear == maximumYear)
        return out;
    for (int mark : kScaleYears) {
        if (minimumYear <= mark && mark <= maximumYear)
            out.push_back(mark);
    }
    return out;
}

} // namespace timeline_grid

AdaptiveTimelineGrid::AdaptiveTimelineGrid(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AdaptiveTimelineGrid::setWindow(int startYear, int endYear)
{
    if (startYear == m_startYear && endYear == m_endYear)
        return;
    m_startYear = startYear;
    m_endYear = endYear;
    update();
}

void AdaptiveTimelineGrid::paintEvent(QPaintEvent*)
{
    using namespace timeline_grid;
    const double w = width();
    const double span = gridSpan(m_startYear, m_endYear);
    const int step = gridInterval(span, w);
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    const QFont font = gridSmallLabelFont(*this, false);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const bool labels = w >= kLabelMinWidth;
    const double top = 6;
    const double bottom = height() - 4;
    for (int tick : gridTicks(m_startYear, m_endYear, step)) {
        const double x = gridX(tick, m_startYear, span, w);
        double lineTop = top;
        if (labels) {
            const QString text = map_year_labels::formatYear(tick, step < 500);
            const double tw = metrics.horizontalAdvance(text);
            p.setPen(scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
            // Labels at the edges stay whole inside the canvas.
            const double lx = std::max(0.0, std::min(x - tw / 2, w - tw));
            p.drawText(QRectF(lx, top, tw, metrics.height()), Qt::AlignCenter, text);
            lineTop += metrics.height() + 2;
        }
        // A widget too short to hold more than the label gets no line, rather than one of negative
        // height.
        if (bottom > lineTop)
            p.fillRect(QRectF(x - 0.5, lineTop, 1, bottom - lineTop), gridWithAlpha(scheme.onSurface, 0.22));
    }
}

TimelineScale::TimelineScale(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TimelineScale::setYearBounds(int minimumYear, int maximumYear)
{
    m_minimum = minimumYear;
    m_maximum = maximumYear;
    update();
}

int TimelineScale::contentHeight() const
{
    // Mirrors paintEvent: marks begin at 6, are 18 high, and the text starts 2 below them in the
    // same semi-bold font. Change both together.
    return 6 + 18 + 2
           + static_cast<int>(std::ceil(QFontMetricsF(timeline_grid::gridSmallLabelFont(*this, true)).height()));
}

void TimelineScale::paintEvent(QPaintEvent*)
{
    using namespace timeline_grid;
    const auto marks = scaleMarks(m_minimum, m_maximum);
    if (marks.empty())
        return;
    const double w = width();
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    const QFont font = gridSmallLabelFont(*this, true);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double span = static_cast<double>(m_maximum) - m_minimum;
    for (int mark : marks) {
        const double x = std::clamp((mark - static_cast<double>(m_minimum)) / span, 0.0, 1.0) * w;
        p.fillRect(QRectF(x - 0.5, 6, 1, 18), gridWithAlpha(scheme.onSurface, 0.42));
        if (w >= kLabelMinWidth) {
            const QString text = map_year_labels::formatYear(mark, w >= kScaleEraMinWidth);
            const double tw = metrics.horizontalAdvance(text);
            p.setPen(gridWithAlpha(scheme.onSurface, 0.72));
            // Labels at the ends stay whole inside the scale.
            const double lx = std::max(0.0, std::min(x - tw / 2, w - tw));
            p.drawText(QRectF(lx, 6 + 18 + 2, tw, metrics.height()), Qt::AlignCenter, text);
        }
    }
}

} // namespace zyv

#include "moc_timeline_grid.cpp"
