/*
 * Paints one line of text and, when it is wider than the widget, moves it through a repeating
 * cycle of waits and scrolls. A single-shot timer measures the waits and an animation drives the
 * scrolls; the end of either reaches stepFinished, which reads m_phase to choose the next step.
 * Resizing, showing, and text or font changes go through relayout, which resets the line if it
 * fits and otherwise schedules the first wait. m_timerPending stays set for the whole cycle, so a
 * repeated relayout at the same width does not restart it.
 */
#include "shared/widgets/overflow_marquee_text.h"

#include "widgets/reader_word_presentation.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zyv {

OverflowMarqueeText::OverflowMarqueeText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    // The ignored horizontal policy lets a layout make the widget narrower than its text, which is
    // what produces an overflow.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OverflowMarqueeText::stepFinished);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, &OverflowMarqueeText::stepFinished);
}

void OverflowMarqueeText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // Must come before relayout: at an unchanged width, schedule would find m_timerPending still
    // set and leave the old cycle running.
    reset();
    updateGeometry();
    relayout();
    update();
}

void OverflowMarqueeText::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

std::optional<int> OverflowMarqueeText::stepDurationMs() const
{
    if (m_timer.isActive())
        return m_timer.interval();
    if (m_animation.state() == QAbstractAnimation::Running)
        return m_animation.duration();
    return std::nullopt;
}

int OverflowMarqueeText::overflow() const
{
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    return std::max(0, textWidth - width());
}

void OverflowMarqueeText::advance()
{
    if (m_timer.isActive()) {
        // Stopping a QTimer emits no timeout, so the step is finished by hand.
        m_timer.stop();
        stepFinished();
    } else if (m_animation.state() == QAbstractAnimation::Running) {
        // Jumping to the end emits the last value and then finished().
        m_animation.setCurrentTime(m_animation.duration());
    }
}

QSize OverflowMarqueeText::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(m_text), fm.height()};
}

QSize OverflowMarqueeText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void OverflowMarqueeText::relayout()
{
    if (overflow() <= 0)
        reset();
    else
        schedule();
}

void OverflowMarqueeText::schedule()
{
    // A new width changes the scroll distance, so the cycle starts over; at the same width it
    // carries on undisturbed. reset leaves m_lastWidth alone, so the comparison still works
    // afterwards.
    if (!m_lastWidth || *m_lastWidth != width()) {
        m_lastWidth = width();
        reset();
    }
    if (m_timerPending || reducedMotionRequested())
        return;
    m_timerPending = true;
    wait(Phase::waiting, kFirstWaitMs);
}

void OverflowMarqueeText::reset()
{
    m_timer.stop();
    m_animation.stop();   // stopping emits no finished(): the cycle ends here
    m_timerPending = false;
    m_phase = Phase::idle;
    m_offset = 0;
    update();
}

void OverflowMarqueeText::run()
{
    // Hidden: leave the pending mark in place, so nothing is scheduled again until a reset.
    if (!running())
        return;
    // Measured afresh on every round, and the cycle ends here if the text has come to fit.
    const int distance = overflow();
    if (distance <= 0) {
        m_timerPending = false;
        m_phase = Phase::idle;
        return;
    }
    // The time grows with the distance: 100 px take 18 * 100 + 1800 = 3600 ms.
    scrollTo(Phase::toEnd, distance, static_cast<int>(std::lround(kMsPerPixel * distance)) + kBaseScrollMs,
             QEasingCurve::InOutCubic);
}

void OverflowMarqueeText::wait(Phase phase, int ms)
{
    m_phase = phase;
    m_timer.start(ms);
}

void OverflowMarqueeText::scrollTo(Phase phase, double target, int ms, QEasingCurve curve)
{
    // The phase is set before the animation starts, because stepFinished relies on it to tell
    // which scroll has ended.
    m_phase = phase;
    m_animation.stop();
    // Starting from the current offset keeps the text from jumping when the direction turns.
    m_animation.setStartValue(m_offset);
    m_animation.setEndValue(target);
    m_animation.setDuration(ms);
    m_animation.setEasingCurve(curve);
    m_animation.start();
}

void OverflowMarqueeText::stepFinished()
{
    switch (m_phase) {
    // The first wait and the wait between rounds both lead into a new scroll to the end.
    case Phase::waiting:
    case Phase::again:
        run();
        return;
    case Phase::toEnd:
        if (running())
            wait(Phase::resting, kRestMs);
        return;
    case Phase::resting:
        if (running())
            scrollTo(Phase::back, 0, kBackMs, QEasingCurve::OutCubic);
        return;
    case Phase::back:
        if (running())
            wait(Phase::again, kAgainMs);
        return;
    case Phase::idle:
        return;
    }
}

void OverflowMarqueeText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetrics fm = fontMetrics();
    // Centres the line vertically: with a height of 20, a font height of 16 and an ascent of 12,
    // the baseline is at 2 + 12 = 14.
    const int baseline = (height() - fm.height()) / 2 + fm.ascent();
    // An overflowing line is drawn whole and cut by the clip, even while it waits at offset 0.
    // With reduced motion it is elided instead, since schedule never starts a cycle then.
    if (overflow() > 0 && !reducedMotionRequested()) {
        p.drawText(QPointF(-m_offset, baseline), m_text);
        return;
    }
    p.drawText(QPointF(0, baseline), fm.elidedText(m_text, Qt::ElideRight, width()));
}

void OverflowMarqueeText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OverflowMarqueeText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void OverflowMarqueeText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden line starts over when it is shown again.
    reset();
}

void OverflowMarqueeText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width is unchanged, so without this reset a running cycle would keep the distance
        // measured with the old font.
        reset();
        updateGeometry();
        relayout();
    }
}

void OverflowMarqueeText::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget does not count, so dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace zyv

#include "moc_overflow_marquee_text.cpp"
