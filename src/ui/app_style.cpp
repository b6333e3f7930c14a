#include "ui/app_style.h"

#include "ui/wheel_rule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace zyv {

namespace {

// The mark of a checked box, in the box's own coordinates.
void drawCheckMark(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPainterPath mark;
    mark.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    mark.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    mark.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    painter.setPen(QPen(color, std::max(1.6, box.width() / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
}

// A field's edge in the palette's outline colour (the highlight while focused), over whatever the
// platform style drew.
void drawFieldEdge(QPainter& painter, const QStyleOption& option)
{
    const bool focused = option.state & QStyle::State_HasFocus;
    QColor edge = option.palette.color(focused ? QPalette::Highlight : QPalette::Mid);
    if (!(option.state & QStyle::State_Enabled))
        edge.setAlphaF(0.38f);
    const double width = focused ? 2 : 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.restore();
}

bool isTextField(const QWidget* widget)
{
    return widget && (widget->inherits("QPlainTextEdit") || (widget->inherits("QTextEdit") && !widget->inherits("QTextBrowser")));
}

bool isSegment(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->group() && button->group()->exclusive();
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::install()
{
    if (!qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    WheelRule::install();
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if ((qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        const bool on = option->state & (State_On | State_NoChange);
        QColor edge = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
        if (!enabled)
            edge.setAlphaF(0.38f);
        painter->setPen(QPen(edge, 2));
        painter->setBrush(on ? QBrush(edge) : pal.brush(QPalette::Base));
        if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(box);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(pal.color(QPalette::HighlightedText));
                painter->drawEllipse(box.center(), box.width() / 5, box.height() / 5);
            }
        } else {
            painter->drawRoundedRect(box, 2, 2);
            if (option->state & State_NoChange) {
                painter->setPen(QPen(pal.color(QPalette::HighlightedText), 2));
                painter->drawLine(QPointF(box.left() + 3, box.center().y()), QPointF(box.right() - 3, box.center().y()));
            } else if (on) {
                drawCheckMark(*painter, box, pal.color(QPalette::HighlightedText));
            }
        }
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth <= 0) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool focused = option->state & State_HasFocus;
        QColor edge = focused ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
        if (!enabled)
            edge.setAlphaF(0.38f);
        const double width = focused ? 2 : 1;
        const QRectF box = QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter->setPen(QPen(edge, width));
        painter->setBrush(pal.brush(QPalette::Base));
        painter->drawRoundedRect(box, 4, 4);
        painter->restore();
        return;
    }
    case PE_FrameLineEdit:
        return;   // the panel above draws the edge
    case PE_Frame:
        if (isTextField(widget)) {
            drawFieldEdge(*painter, *option);
            return;
        }
        break;
    case PE_PanelButtonTool:
        // Only a segment of a group of choices shows its checked state as a fill (an expanding
        // header is checked while open, and draws its own look).
        if ((option->state & State_On) && enabled && isSegment(widget)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color(QPalette::Highlight));
            painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 4, 4);
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox || (control == CC_ComboBox && static_cast<const QStyleOptionComboBox*>(option)->frame))
        drawFieldEdge(*painter, *option);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    // A checked tool button's label reads on the fill drawn above.
    if (element == CE_ToolButtonLabel && (option->state & State_On) && (option->state & State_Enabled) && isSegment(widget)) {
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton on = *tool;
            on.palette.setColor(QPalette::ButtonText, option->palette.color(QPalette::HighlightedText));
            on.palette.setColor(QPalette::WindowText, option->palette.color(QPalette::HighlightedText));
            QProxyStyle::drawControl(element, &on, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace zyv

#include "moc_app_style.cpp"
