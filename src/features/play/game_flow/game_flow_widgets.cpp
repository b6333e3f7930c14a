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

namespace {
constexpr int kIconSize = 20;
constexpr int kHeight = 40;
} // namespace

GameFlowButton::GameFlowButton(const QString& text, const QString& icon, Style style, QWidget* parent)
    : QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent), m_icon(icon), m_style(style)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setWeight(style == Style::outlined ? QFont::Medium : QFont::DemiBold);
    setFont(f);
}

QSize GameFlowButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    const int iconWidth = AppIcon::has(m_icon) ? kIconSize + 8 : 0;
    return {textWidth + iconWidth + (m_style == Style::text ? 24 : 44), kHeight};
}

void GameFlowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const bool enabled = isEnabled();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QColor ink;
    if (m_style == Style::filled) {
        QColor fill = p.color(QPalette::Highlight);
        if (!enabled)
            fill.setAlphaF(0.38f);
        else if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            fill = fill.lighter(108);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        ink = p.color(QPalette::HighlightedText);
    } else {
        if (enabled && (isDown() || underMouse())) {
            QColor wash = p.color(QPalette::Highlight);
            wash.setAlphaF(isDown() ? 0.16f : 0.08f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            painter.drawRoundedRect(box, radius, radius);
        }
        if (m_style == Style::outlined) {
            painter.setPen(QPen(p.color(QPalette::Mid), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, radius, radius);
        }
        ink = !enabled ? p.color(QPalette::Disabled, QPalette::ButtonText)
              : m_style == Style::text ? p.color(QPalette::Link)
                                       : p.color(QPalette::ButtonText);
    }
    if (hasFocus() && enabled) {
        painter.setPen(QPen(p.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }
    const QString label = QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const bool withIcon = AppIcon::has(m_icon);
    const int textWidth = fontMetrics().horizontalAdvance(label);
    const int contentWidth = textWidth + (withIcon ? kIconSize + 8 : 0);
    int x = (width() - contentWidth) / 2;
    if (withIcon) {
        AppIcon::paint(painter, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), m_icon, ink);
        x += kIconSize + 8;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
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
