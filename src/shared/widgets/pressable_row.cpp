#include "shared/widgets/pressable_row.h"

#include <QLabel>
#include <QPainter>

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
    hover.setAlphaF(isDown() ? 0.12 : 0.06);
    p.fillRect(rect(), hover);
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
