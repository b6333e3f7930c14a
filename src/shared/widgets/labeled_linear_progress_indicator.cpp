#include "shared/widgets/labeled_linear_progress_indicator.h"

#include "app/app_theme.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {
constexpr int kLabelGap = 4;
constexpr qreal kCycleMs = 1600.0;
} // namespace

LabeledLinearProgressIndicator::LabeledLinearProgressIndicator(QString label, bool showLabel, int barHeight, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_showLabel(showLabel), m_barHeight(std::max(1, barHeight))
{
    setObjectName(QStringLiteral("labeledLinearProgress"));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, m_barHeight);
    layout->setSpacing(0);
    if (m_showLabel) {
        m_text = new QLabel(m_label, this);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        QFont small = m_text->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        m_text->setFont(small);
        layout->addWidget(m_text);
        layout->setContentsMargins(0, 0, 0, m_barHeight + kLabelGap);
    }
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(barRect()); });
}

void LabeledLinearProgressIndicator::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    if (m_text)
        m_text->setText(label);
    if (isVisible())
        announce();
}

QSize LabeledLinearProgressIndicator::sizeHint() const
{
    const int label = m_text ? m_text->sizeHint().height() + kLabelGap : 0;
    return {100, label + m_barHeight};
}

QSize LabeledLinearProgressIndicator::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRect LabeledLinearProgressIndicator::barRect() const { return {0, height() - m_barHeight, width(), m_barHeight}; }

void LabeledLinearProgressIndicator::announce()
{
    // What a live region does: the label is read out when it appears or changes.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void LabeledLinearProgressIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_clock.start();
    m_timer.start();
    announce();
}

void LabeledLinearProgressIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void LabeledLinearProgressIndicator::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor bar = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight);
    QColor track = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : palette().color(QPalette::Mid);
    QPainter p(this);
    const QRect r = barRect();
    p.fillRect(r, track);
    // One segment sweeping across, its width growing and shrinking with the sweep.
    const qreal t = std::fmod(m_clock.isValid() ? qreal(m_clock.elapsed()) : 0.0, kCycleMs) / kCycleMs;
    const qreal head = t * 1.4 * r.width();
    const qreal length = r.width() * (0.2 + 0.3 * std::sin(t * M_PI));
    const qreal left = std::max<qreal>(0, head - length);
    const qreal right = std::min<qreal>(r.width(), head);
    if (right > left)
        p.fillRect(QRectF(r.left() + left, r.top(), right - left, r.height()), bar);
}

} // namespace zyv
