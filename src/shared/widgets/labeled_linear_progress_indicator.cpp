/*
 * Paints an endless sweeping bar under an optional label. Showing the widget starts a clock and a
 * repaint timer; each timeout repaints the bar's strip, and paintEvent works out the segment from
 * the clock alone, so a late frame skips ahead instead of slowing the sweep. Hiding stops the
 * timer. The label text feeds the drawn QLabel, the accessible name and the announcements, while
 * the layout's bottom margin keeps the QLabel clear of the bar.
 */
#include "shared/widgets/labeled_linear_progress_indicator.h"

#include "ui/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

namespace {
// The length of one sweep; at the timer's 16 ms that is about 100 repaints.
constexpr qreal kCycleMs = 1600.0;

// The indicator as assistive technology sees it: one progress bar named by its label, without
// the label drawn inside it as a second node.
class IndicatorAccessible : public QAccessibleWidget {
public:
    explicit IndicatorAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}
    // The drawn QLabel is a real child widget, so the base class would report it. These three
    // overrides must agree that there are no children.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const LabeledLinearProgressIndicator*>(widget())->label();
        return QAccessibleWidget::text(t);
    }
};

// Qt offers each factory the object's meta-object class name, so the comparison needs the
// namespace as well. Returning null lets Qt go on to other factories; renaming the class without
// changing this string would lose the progress bar role.
QAccessibleInterface* indicatorAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("zyv::LabeledLinearProgressIndicator") && object && object->isWidgetType())
        return new IndicatorAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
} // namespace

LabeledLinearProgressIndicator::LabeledLinearProgressIndicator(QString label, bool showLabel, qreal barHeight,
                                                               QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_showLabel(showLabel), m_barHeight(std::max<qreal>(0.5, barHeight))
{
    // A static initialiser runs once, so the factory is installed with the first indicator and not
    // again for later ones.
    static const bool accessibleInstalled = (QAccessible::installFactory(indicatorAccessible), true);
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("labeledLinearProgress"));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, barPixels());
    layout->setSpacing(0);
    if (m_showLabel) {
        m_text = new QLabel(m_label, this);
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        QFont small = m_text->font();
        small.setPointSizeF(small.pointSizeF() * kSmallBodyScale);
        m_text->setFont(small);
        layout->addWidget(m_text);
        layout->setContentsMargins(0, 0, 0, barPixels() + kLabelGap);
    }
    // Repaints the strip only, not the label. toAlignedRect rounds outwards: in a widget 20 high,
    // a bar of 2.5 covers 17.5 to 20 and the update covers 17 to 20.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(barRect().toAlignedRect()); });
}

void LabeledLinearProgressIndicator::setLabel(const QString& label)
{
    // Setting the same label again must not make a screen reader repeat it.
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    if (m_text)
        m_text->setText(label);
    // While hidden the new label is only stored; showEvent announces it later.
    if (isVisible())
        announce();
}

QSize LabeledLinearProgressIndicator::sizeHint() const
{
    // The label's height at the width it has (a wrapped label's own hint assumes a narrow width).
    const int label = m_text ? m_text->heightForWidth(width() > 0 ? width() : 400) + kLabelGap : 0;
    // The vertical policy is Fixed, so a layout takes this height as it is. Until the widget has a
    // width, the label is measured at 400.
    return {100, label + barPixels()};
}

QSize LabeledLinearProgressIndicator::minimumSizeHint() const { return {0, sizeHint().height()}; }

// Rounded up so that a fractional bar has whole pixels reserved: 2.5 reserves 3.
int LabeledLinearProgressIndicator::barPixels() const { return int(std::ceil(m_barHeight)); }

QRectF LabeledLinearProgressIndicator::barRect() const
{
    return {0, qreal(height()) - m_barHeight, qreal(width()), m_barHeight};
}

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
    // Restarting the clock makes each showing begin its sweep at the left edge.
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
    // A theme colour that is not set falls back to the widget's own palette.
    const QColor bar = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight);
    QColor track = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : palette().color(QPalette::Mid);
    QPainter p(this);
    const QRectF r = barRect();
    p.fillRect(r, track);
    // One segment sweeping across, its width growing and shrinking with the sweep.
    const qreal t = std::fmod(m_clock.isValid() ? qreal(m_clock.elapsed()) : 0.0, kCycleMs) / kCycleMs;
    // The head runs to 1.4 widths so that the segment can leave at the right. With a width of 100
    // and t at 0.5, head is 70 and length 50, so 20 to 70 is filled. Near t = 1, head is 140 and
    // length 20, so left is 120, past the clamped right of 100.
    const qreal head = t * 1.4 * r.width();
    const qreal length = r.width() * (0.2 + 0.3 * std::sin(t * M_PI));
    const qreal left = std::max<qreal>(0, head - length);
    const qreal right = std::min<qreal>(r.width(), head);
    // False at the very start and near the end of a sweep, when no part of the segment lies on the
    // bar.
    if (right > left)
        p.fillRect(QRectF(r.left() + left, r.top(), right - left, r.height()), bar);
}

} // namespace zyv

#include "moc_labeled_linear_progress_indicator.cpp"
