#include "ui/wheel_rule.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace zyv {

namespace {

// The combo box or spin box `widget` belongs to (a spin box's line edit is its child), or null.
QWidget* wheelField(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool isVertical(const QWheelEvent& event)
{
    const QPoint delta = event.angleDelta().isNull() ? event.pixelDelta() : event.angleDelta();
    // Shift or Alt turns a vertical wheel sideways on purpose.
    return std::abs(delta.y()) > std::abs(delta.x())
        && !(event.modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
}

} // namespace

void WheelRule::install()
{
    static QPointer<WheelRule> installed;
    if (installed || !qApp)
        return;
    installed = new WheelRule(qApp);
    qApp->installEventFilter(installed);
}

QWidget* WheelRule::redirectTarget(QWidget* watched, const QWheelEvent& event)
{
    if (QWidget* field = wheelField(watched)) {
        // An open popup list scrolls as usual; a field without focus hands the wheel to its page.
        if (field->hasFocus() || (watched != field && watched->hasFocus()))
            return nullptr;
        return field->parentWidget();
    }
    if (!isVertical(event))
        return nullptr;
    // A row that scrolls only sideways: its viewport (or its own bar) gets the wheel first.
    QWidget* area = watched;
    if (!qobject_cast<QAbstractScrollArea*>(area))
        area = watched->parentWidget();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(area);
    if (!scroll || (watched != scroll->viewport() && watched != scroll))
        return nullptr;
    if (scroll->verticalScrollBar()->maximum() > scroll->verticalScrollBar()->minimum()
        || scroll->horizontalScrollBar()->maximum() <= scroll->horizontalScrollBar()->minimum())
        return nullptr;
    return scroll->parentWidget();
}

bool WheelRule::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* target = redirectTarget(widget, *wheel);
    if (!target)
        return false;
    // Sent on as the page's own wheel event, up the parents until one takes it, as Qt passes on a
    // wheel the window system sent (an event sent from here would not be passed on by itself).
    for (QWidget* w = target; w; w = w->parentWidget()) {
        QWheelEvent copy(w->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                         wheel->inverted(), wheel->source());
        copy.ignore();
        if (QApplication::sendEvent(w, &copy) && copy.isAccepted())
            break;
        if (w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
    return true;
}

} // namespace zyv

#include "moc_wheel_rule.cpp"
