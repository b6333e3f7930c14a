/*
 * Draws a turning arc and stacks it above a centred, word-wrapped label. A timer advances the
 * arc's angle and requests a repaint; it runs only between the show and hide events, so a hidden
 * spinner costs no ticks. The message text is held by the label alone: reading and setting it both
 * go through that label, and setting it also updates the name that assistive technology reads.
 */
#include "shared/widgets/loading_message.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zyv {

ProgressSpinner::ProgressSpinner(bool compact, QWidget* parent)
    : QWidget(parent), m_size(compact ? 22 : 36), m_stroke(compact ? 2.0 : 4.0)
{
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(m_size, m_size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Each tick adds 6 degrees, so a full turn takes 60 ticks of 16 ms, about one second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

QSize ProgressSpinner::sizeHint() const { return {m_size, m_size}; }

void ProgressSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen straddles its path, so half the stroke plus one pixel stays free on each side, or
    // the ring would be cut at the edges: 3 px for the 4 px stroke, 2 px for the 2 px one.
    const qreal inset = m_stroke / 2 + 1;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // QPainter counts in sixteenths of a degree, counter-clockwise; the minus sign makes the ring
    // turn clockwise, and 270 degrees leaves a quarter open.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

LoadingMessage::LoadingMessage(const QString& message, bool compact, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* spinner = new ProgressSpinner(compact, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("loadingMessageText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    layout->addStretch(1);
    // This writes to m_label, so it must follow the label's creation.
    setMessage(message);
}

QString LoadingMessage::message() const { return m_label->text(); }

void LoadingMessage::setMessage(const QString& message)
{
    m_label->setText(message);
    setAccessibleName(message);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace zyv

#include "moc_loading_message.cpp"
