/*
 * Draws the hover and press shading of a button whose content is made of child widgets.
 * paintEvent() lays a translucent tint over a plain row, while paintCard() draws a complete card
 * and opens its own painter, so it must be called during a paint event. The enter and leave
 * handlers request a repaint, because the shade depends on underMouse(), which is read only while
 * painting.
 */
#include "shared/widgets/pressable_row.h"

#include "ui/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zyv {

PressableRow::PressableRow(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

QLabel* PressableRow::rowLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void PressableRow::paintEvent(QPaintEvent*)
{
    if (!isEnabled() || (!underMouse() && !isDown()))
        return;
    QPainter p(this);
    QColor hover = palette().color(QPalette::Text);
    // A press wins over hovering and doubles the tint, from 0.06 to 0.12.
    hover.setAlphaF(isDown() ? 0.12 : 0.06);
    p.fillRect(rect(), hover);
}

void PressableRow::paintCard()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The outline is 1 wide and centred on the path. The half-pixel inset keeps it inside the
    // widget: a row 100 wide has its path from 0.5 to 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, scheme.surfaceContainer);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.drawPath(path);
    if (isEnabled() && (underMouse() || isDown())) {
        QColor shade = scheme.onSurface;
        shade.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.fillPath(path, shade);
    }
}

void PressableRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void PressableRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace zyv

#include "moc_pressable_row.cpp"
