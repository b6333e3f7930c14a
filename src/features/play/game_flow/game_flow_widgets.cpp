/*
 * Holds the small shared pieces of the game pages: a page column, the swap of a game's body and
 * three widgets that paint themselves. The painted widgets take their colours from the theme or
 * their palette while drawing; RoleIconLabel keeps a finished pixmap instead and so has to renew
 * it.
 */
#include "features/play/game_flow/game_flow_widgets.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

QVBoxLayout* gameFlowPageColumn(QWidget* page, const QString& title)
{
    return scrollingPage(page, title, {760, QMargins(24, 16, 24, 24), 12}).column;
}

void replaceGameBody(QVBoxLayout* layout, QPointer<QWidget>& body, QWidget* next)
{
    // Null on the first call, and also when the old body was deleted elsewhere, since the QPointer
    // clears itself. deleteLater lets a body whose own signal led here finish its handler.
    if (body) {
        layout->removeWidget(body);
        body->hide();
        body->deleteLater();
    }
    body = next;
    layout->addWidget(next, 1);
    next->show();
}

FilledPanel::FilledPanel(QWidget* parent, qreal radius) : QWidget(parent), m_radius(radius) {}

void FilledPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, AppTheme::active().scheme.surfaceContainer);
}

OutlinedBox::OutlinedBox(int radius, QWidget* parent) : QFrame(parent), m_radius(radius) {}

void OutlinedBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards keeps the whole 1-pixel pen inside: at width 100 the line runs from 0.5
    // to 99.5 and covers 0 to 100.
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
