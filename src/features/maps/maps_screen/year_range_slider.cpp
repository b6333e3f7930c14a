/*
 * Keeps an ordered pair of values within a range and moves one of them by pointer or arrow key.
 * The pointer's x becomes a value through valueAt, a key adds or takes one division, and both end
 * in moveThumb, which snaps, keeps the pair in order, repaints and emits valuesChanged. setRange
 * and setValues store and repaint without emitting. setValues clamps to the range held at that
 * moment, so a new range has to be set before its values.
 */
#include "features/maps/maps_screen/year_range_slider.h"

#include "ui/app_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {
// The focus ring has a radius of 11, so a thumb at either end of the track is still drawn whole.
constexpr double kSliderInset = 12;
}

YearRangeSlider::YearRangeSlider(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(120);
    setMinimumHeight(fontMetrics().height() + 26);   // value labels above the thumbs
}

QSize YearRangeSlider::sizeHint() const
{
    return {320, fontMetrics().height() + 28};
}

void YearRangeSlider::setRange(double minimum, double maximum, int divisions)
{
    m_minimum = std::min(minimum, maximum);
    m_maximum = std::max(minimum, maximum);
    // The step is the range divided by this number, so it must not be zero.
    m_divisions = std::max(1, divisions);
    update();
}

void YearRangeSlider::setValues(double start, double end)
{
    m_start = std::clamp(std::min(start, end), m_minimum, m_maximum);
    m_end = std::clamp(std::max(start, end), m_minimum, m_maximum);
    update();
}

void YearRangeSlider::setLabelFormatter(std::function<QString(double)> format)
{
    m_format = std::move(format);
    update();
}

double YearRangeSlider::snapped(double value) const
{
    // With 0 to 100 in 4 divisions the step is 25, and 40 becomes round(1.6) * 25 = 50. A range of
    // no length has no steps and gives its minimum.
    const double step = (m_maximum - m_minimum) / m_divisions;
    if (step <= 0)
        return m_minimum;
    return std::clamp(m_minimum + std::round((value - m_minimum) / step) * step, m_minimum, m_maximum);
}

double YearRangeSlider::xOf(double value) const
{
    const double track = std::max(1.0, width() - 2 * kSliderInset);
    const double span = m_maximum - m_minimum;
    return kSliderInset + (span > 0 ? (value - m_minimum) / span : 0) * track;
}

double YearRangeSlider::valueAt(double x) const
{
    const double track = std::max(1.0, width() - 2 * kSliderInset);
    // The inverse of xOf. At a width of 324 the track is 300 long, so x = 162 is the middle of the
    // range; positions beyond the track give its ends.
    return m_minimum + std::clamp((x - kSliderInset) / track, 0.0, 1.0) * (m_maximum - m_minimum);
}

void YearRangeSlider::moveThumb(int thumb, double value)
{
    value = snapped(value);
    double start = m_start;
    double end = m_end;
    // A thumb stops at the other one instead of passing it: with 20 and 50, dragging the start to
    // 70 leaves it at 50.
    if (thumb == 0)
        start = std::min(value, m_end);
    else
        end = std::max(value, m_start);
    // A drag that stays within one division snaps to the same value and emits nothing.
    if (start == m_start && end == m_end)
        return;
    m_start = start;
    m_end = end;
    update();
    emit valuesChanged(m_start, m_end);
}

void YearRangeSlider::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() - 12.0;
    const double left = kSliderInset;
    const double right = width() - kSliderInset;
    QColor track = scheme.primary;
    track.setAlphaF(0.24f);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(left, cy - 2, right - left, 4), 2, 2);
    p.setBrush(scheme.primary);
    p.drawRoundedRect(QRectF(xOf(m_start), cy - 2, xOf(m_end) - xOf(m_start), 4), 2, 2);
    for (int thumb = 0; thumb < 2; ++thumb) {
        const double x = xOf(thumb == 0 ? m_start : m_end);
        p.setBrush(scheme.primary);
        p.drawEllipse(QPointF(x, cy), 7, 7);
        if (hasFocus() && thumb == m_focused) {
            QColor ring = scheme.primary;
            ring.setAlphaF(0.3f);
            p.setBrush(ring);
            p.drawEllipse(QPointF(x, cy), 11, 11);
        }
    }
    if (m_format) {
        p.setPen(scheme.onSurfaceVariant);
        const QFontMetricsF fm(font());
        const QString a = m_format(m_start);
        const QString b = m_format(m_end);
        const double wa = fm.horizontalAdvance(a);
        const double wb = fm.horizontalAdvance(b);
        double xa = std::clamp(xOf(m_start) - wa / 2, 0.0, std::max(0.0, width() - wa));
        double xb = std::clamp(xOf(m_end) - wb / 2, 0.0, std::max(0.0, width() - wb));
        if (xa + wa + 8 > xb) {   // thumbs close together: the labels part either side of their middle
            // The middle is kept far enough from both edges for each label to fit. The inner
            // maximum stops the upper limit from falling below the lower one, which std::clamp
            // does not allow.
            const double mid = std::clamp((xOf(m_start) + xOf(m_end)) / 2, wa + 4, std::max(wa + 4, width() - wb - 4));
            xa = std::max(0.0, mid - wa - 4);
            xb = mid + 4;
        }
        p.drawText(QPointF(xa, fm.ascent() + 1), a);
        p.drawText(QPointF(xb, fm.ascent() + 1), b);
    }
}

void YearRangeSlider::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    m_active = std::fabs(x - xOf(m_start)) <= std::fabs(x - xOf(m_end)) ? 0 : 1;
    // With both thumbs on one spot the distances tie. The side of the press decides, because the
    // start thumb can't move right past the end thumb.
    if (m_start == m_end)
        m_active = x < xOf(m_start) ? 0 : 1;
    m_focused = m_active;
    moveThumb(m_active, valueAt(x));
}

void YearRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_active >= 0)
        moveThumb(m_active, valueAt(event->position().x()));
}

void YearRangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    // Ends the drag only; m_focused stays, so the arrow keys go on moving the thumb last pressed.
    m_active = -1;
}

void YearRangeSlider::keyPressEvent(QKeyEvent* event)
{
    const double step = (m_maximum - m_minimum) / m_divisions;
    const double value = m_focused == 0 ? m_start : m_end;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveThumb(m_focused, value - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveThumb(m_focused, value + step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

} // namespace zyv

#include "moc_year_range_slider.cpp"
