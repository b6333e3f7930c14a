#include "features/play/game_flow/game_flow_widgets.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_navigation_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

QVBoxLayout* gameFlowPageColumn(QWidget* page, const QString& title)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppNavigationBar(title, page));
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* centre = new QHBoxLayout(inner);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(inner);
    content->setMaximumWidth(760);
    // Centred once the window is wider than the column; the column takes the width below that.
    centre->addStretch(1);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    return column;
}

OutlinedBox::OutlinedBox(int radius, QWidget* parent) : QFrame(parent), m_radius(radius) {}

void OutlinedBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

RoleIconLabel::RoleIconLabel(const QString& icon, QPalette::ColorRole role, int size, QWidget* parent)
    : QLabel(parent), m_icon(icon), m_role(role), m_size(size)
{
    setFixedSize(size, size);
    repaintIcon();
}

void RoleIconLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        repaintIcon();
}

void RoleIconLabel::repaintIcon()
{
    setPixmap(AppIcon::icon(m_icon, palette().color(m_role), m_size).pixmap(m_size, m_size));
}

} // namespace zyv
