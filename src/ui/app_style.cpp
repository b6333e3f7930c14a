/*
 * Draws the controls that need more contrast itself and leaves the rest to the Fusion style it
 * wraps. Each draw override tests for its own cases, paints them from the option's palette and
 * state, and otherwise passes the call to QProxyStyle; for combo and spin boxes it lets the base
 * paint first and adds an edge on top. The style keeps no state between calls. A chosen segment is
 * drawn in two parts, its fill in drawPrimitive and its label colour in drawControl, and both
 * depend on the same isSegment test.
 */
#include "ui/app_style.h"

#include "ui/banded_fill.h"
#include "ui/color_contrast.h"
#include "ui/wheel_rule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace zyv {

namespace {

// The mark of a checked box, in the box's own coordinates.
void drawCheckMark(QPainter& painter, const QRectF& box, const QColor& color)
{
    // The points are fractions of the box, so the mark scales with it: in a box 16 wide and high
    // at the origin it runs from (3.5, 8.3) down to (6.7, 11.5) and up to (12.5, 4.8). The pen is
    // an eighth of the width, here 2, and stays at 1.6 for boxes narrower than 12.8.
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
    // A pen is centred on its path, so insetting by half its width keeps the whole stroke inside
    // the option's rectangle: 0.5 for the plain edge, 1 for the focused one.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.restore();
}

// A scroll bar in flat colours of the page: a faint track, a rounded thumb that reads in both
// themes (darker while hovered, darker still while dragged) and plain arrows. The geometry (and so
// every hit) stays the platform style's.
void drawFlatScrollBar(const QStyle& style, const QStyleOptionSlider& bar, QPainter& painter, const QWidget* widget)
{
    const QColor page = bar.palette.color(QPalette::Window);
    const QColor ink = bar.palette.color(QPalette::WindowText);
    const bool enabled = bar.state & QStyle::State_Enabled;
    const bool vertical = bar.orientation == Qt::Vertical;
    const auto pressed = [&](QStyle::SubControl part) {
        // State_Sunken describes the bar as a whole and activeSubControls names the part involved,
        // so both are needed to tell which part is held down.
        return (bar.activeSubControls & part) && (bar.state & QStyle::State_Sunken);
    };
    painter.save();
    fillInBands(painter, bar.rect, mixColors(page, ink, 0.05));
    // The edge towards the content.
    fillInBands(painter, vertical ? QRect(bar.rect.left(), bar.rect.top(), 1, bar.rect.height())
                                  : QRect(bar.rect.left(), bar.rect.top(), bar.rect.width(), 1),
                mixColors(page, ink, 0.14));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const QStyle::SubControl part : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        // Asking the style for the rectangle keeps the drawn arrow on the spot where clicks are
        // tested. An empty rectangle means there is no such button to draw.
        const QRect button = style.subControlRect(QStyle::CC_ScrollBar, &bar, part, widget);
        if (button.isEmpty())
            continue;
        if (pressed(part))
            painter.fillRect(button, mixColors(page, ink, 0.16));
        const double size = std::min(button.width(), button.height()) * 0.36;
        const QPointF c = QRectF(button).center();
        const bool back = part == QStyle::SC_ScrollBarSubLine;
        // The sign turns the triangle round: the base lies on one side of the centre and the tip
        // on the other. For the back button of a vertical bar, 16 by 16, size is 5.76, the base
        // sits 2.88 below the centre and the tip 2.88 above, so it points up.
        const double d = back ? -1 : 1;
        QPolygonF arrow;
        if (vertical)
            arrow << QPointF(c.x() - size, c.y() - d * size / 2) << QPointF(c.x() + size, c.y() - d * size / 2)
                  << QPointF(c.x(), c.y() + d * size / 2);
        else
            arrow << QPointF(c.x() - d * size / 2, c.y() - size) << QPointF(c.x() - d * size / 2, c.y() + size)
                  << QPointF(c.x() + d * size / 2, c.y());
        painter.setBrush(mixColors(page, ink, enabled ? 0.55 : 0.25));
        painter.drawPolygon(arrow);
    }

    QRect thumb = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, widget);
    // A disabled bar, or one with nothing to scroll, shows just its track and arrows.
    if (!thumb.isEmpty() && enabled && bar.maximum > bar.minimum) {
        const int across = vertical ? thumb.width() : thumb.height();
        // The thumb is drawn slimmer than the area that can be grabbed. With 16 pixels across, the
        // inset is 4; the near side moves in by 4 and the far side by 3, leaving 9.
        const int inset = std::max(2, across / 4);
        thumb = vertical ? thumb.adjusted(inset, 1, -inset + 1, -1) : thumb.adjusted(1, inset, -1, -inset + 1);
        double shade = 0.30;
        // Dragging is tested first because the pointer is usually over the thumb as well, and the
        // hover shade would otherwise win.
        if (pressed(QStyle::SC_ScrollBarSlider))
            shade = 0.55;
        else if ((bar.state & QStyle::State_MouseOver) && (bar.activeSubControls & QStyle::SC_ScrollBarSlider))
            shade = 0.42;
        const QColor fill = mixColors(page, ink, shade);
        // A pill: round caps, and the straight middle filled in bands (see fillInBands).
        const int width = vertical ? thumb.width() : thumb.height();
        const int length = vertical ? thumb.height() : thumb.width();
        painter.setBrush(fill);
        // A thumb no longer than it is wide has no straight middle, so one rounded rectangle
        // replaces the two caps and the bands.
        if (length <= width) {
            painter.drawRoundedRect(QRectF(thumb), width / 2.0, width / 2.0);
        } else {
            const QRect first(thumb.topLeft(), QSize(width, width));
            // QRect's bottom and right are the last pixel inside, hence the + 1. For a thumb with
            // top 0, height 30 and width 9, bottom is 29 and the last cap covers rows 21 to 29.
            const QRect last = vertical ? QRect(thumb.left(), thumb.bottom() - width + 1, width, width)
                                        : QRect(thumb.right() - width + 1, thumb.top(), width, width);
            painter.drawEllipse(QRectF(first));
            painter.drawEllipse(QRectF(last));
            // The middle starts and ends about halfway through the caps, so no gap shows between
            // them: in the same example it covers rows 4 to 25.
            const int half = width / 2;
            fillInBands(painter, vertical ? thumb.adjusted(0, half, 0, -half) : thumb.adjusted(half, 0, -half, 0), fill);
        }
    }
    painter.restore();
}

bool isTextField(const QWidget* widget)
{
    // QTextBrowser derives from QTextEdit and has to be excluded by name; its frame stays the base
    // style's. A null widget gives false.
    return widget && (widget->inherits("QPlainTextEdit") || (widget->inherits("QTextEdit") && !widget->inherits("QTextBrowser")));
}

bool isSegment(const QWidget* widget)
{
    // The cast yields null for a null widget or one that is not a button, so callers need not
    // check first.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && button->group() && button->group()->exclusive();
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::install()
{
    // QApplication takes ownership of the style. A repeated call keeps the one in place, though
    // WheelRule::install still runs each time.
    if (!qobject_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    WheelRule::install();
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Only the WheelFocus policy is changed, so a box that was given another one, such as NoFocus,
    // keeps it.
    if ((qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const QPalette& pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    // A case that returns has drawn the element completely; one that breaks goes on to the base
    // style at the end.
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        // A partly checked box counts as on here, so it gets the same highlighted edge and fill as
        // a checked one.
        const bool on = option->state & (State_On | State_NoChange);
        QColor edge = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
        if (!enabled)
            edge.setAlphaF(0.38f);
        painter->setPen(QPen(edge, 2));
        // The fill reuses the edge colour with its alpha, so a disabled checked box fades as a
        // whole.
        painter->setBrush(on ? QBrush(edge) : pal.brush(QPalette::Base));
        if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(box);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(pal.color(QPalette::HighlightedText));
                // The radii are a fifth of the box, so a box 16 wide gets a dot 6.4 across.
                painter->drawEllipse(box.center(), box.width() / 5, box.height() / 5);
            }
        } else {
            painter->drawRoundedRect(box, 2, 2);
            // This has to come before the test of on, which is also true for the partial state and
            // would draw a check mark instead of the dash.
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
        // A line edit without a frame, such as the editor inside an editable combo box, must not
        // get an edge of its own.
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
        // PE_Frame is shared by many framed widgets, so the rest keep the base style's frame.
        if (isTextField(widget)) {
            drawFieldEdge(*painter, *option);
            return;
        }
        break;
    case PE_PanelButtonTool:
        // Only a segment of a group of choices shows its checked state as a fill (an expanding
        // header is checked while open, and draws its own look).
        if ((option->state & State_On) && enabled && isSegment(widget)) {
            // This replaces the base panel rather than painting over it. drawControl recolours the
            // label under the same conditions, so change the two together, or the text may not
            // read on its background.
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
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawFlatScrollBar(*this, *bar, *painter, widget);
            return;
        }
    }
    // The base goes first because it paints the control's background, which would cover an edge
    // drawn earlier. The cast to the combo box option is reached only after the control type has
    // been checked, and a combo box without a frame gets no edge.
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
            // The option is const and belongs to the caller, so the label colours are changed on a
            // copy. Fusion then lays out the icon and text as usual, with HighlightedText as their
            // ink to match the Highlight fill.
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
