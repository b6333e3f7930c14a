/*
 * Shows a label and a count on one line and paints a rounded bar below them. setProgress clamps
 * and stores the two numbers, then refreshes the count, the accessible description and the bar's
 * strip; fraction, countText and paintEvent read the stored values. The bar is not a child widget,
 * so the layout's bottom margin holds its place.
 */
#include "shared/widgets/labeled_progress_bar.h"

#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

QLabel* smallLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * kSmallBodyScale);
    label->setFont(small);
    return label;
}
} // namespace

LabeledProgressBar::LabeledProgressBar(QString label, QWidget* parent) : QWidget(parent), m_label(std::move(label))
{
    setObjectName(QStringLiteral("labeledProgressBar"));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // Ten pixels in all: the bar fills the lowest 4 and the gap the 6 above it.
    column->setContentsMargins(0, 0, 0, kBarHeight + kLabelGap);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    m_text = smallLabel(m_label, this);
    m_text->setObjectName(QStringLiteral("progressLabel"));
    m_text->setWordWrap(true);
    m_count = smallLabel(QString(), this);
    m_count->setObjectName(QStringLiteral("progressCount"));
    m_count->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The label takes the spare width and wraps within it, while the count keeps its natural
    // width.
    line->addWidget(m_text, 1);
    line->addWidget(m_count, 0);
    column->addLayout(line);
}

void LabeledProgressBar::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    m_text->setText(label);
    setAccessibleName(label);
}

void LabeledProgressBar::setProgress(int64_t done, int64_t total)
{
    // The total is fixed first because std::clamp needs an upper bound no lower than 0. So 12 of
    // 10 becomes 10 of 10, and 7 of -3 becomes 0 of 0.
    total = std::max<int64_t>(0, total);
    done = std::clamp<int64_t>(done, 0, total);
    // Compared after clamping, so repeated calls beyond the total cost no repaint.
    if (done == m_done && total == m_total)
        return;
    m_done = done;
    m_total = total;
    m_count->setText(countText());
    setAccessibleDescription(countText());
    update(barRect().toAlignedRect());
}

double LabeledProgressBar::fraction() const { return m_total > 0 ? double(m_done) / double(m_total) : 0.0; }

QString LabeledProgressBar::countText() const
{
    // The empty text also clears the count and description left by an earlier total.
    if (m_total <= 0)
        return {};
    const QLocale locale;
    // The numbers are formatted first to get the locale's digit grouping.
    return tr("%1 of %2").arg(locale.toString(qlonglong(m_done)), locale.toString(qlonglong(m_total)));
}

QRectF LabeledProgressBar::barRect() const
{
    return {0, qreal(height() - kBarHeight), qreal(width()), qreal(kBarHeight)};
}

void LabeledProgressBar::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor bar = scheme.primary.isValid() ? scheme.primary : palette().color(QPalette::Highlight);
    const QColor track =
        scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : palette().color(QPalette::Mid);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = barRect();
    const qreal radius = r.height() / 2;
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    const qreal filled = r.width() * fraction();
    if (filled > 0) {
        p.setBrush(bar);
        // A small share is widened to the bar's height so that both rounded ends fit: 1 of 1,000
        // on 200 pixels is 0.2 wide but is drawn 4 wide. Zero progress draws nothing.
        p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(filled, r.height()), r.height()), radius, radius);
    }
}

} // namespace zyv

#include "moc_labeled_progress_bar.cpp"
