/*
 * Moves a scroll area's vertical bar to a clamped position, at once or by animation. The widget
 * version works out a position and leaves the moving to the value version. A running animation is
 * a named child of the area, and later calls find it by that name.
 */
#include "shared/widgets/scroll_into_view.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace zyv {

namespace {

constexpr const char* kScrollAnimationName = "zyvScrollIntoView";

} // namespace

void scrollVerticallyTo(QScrollArea* area, int value, std::chrono::milliseconds duration, QEasingCurve easing)
{
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    const int to = std::clamp(value, bar->minimum(), bar->maximum());
    // One animation per area: a new scroll takes over from the one under way.
    auto* running = area->findChild<QVariantAnimation*>(QLatin1String(kScrollAnimationName), Qt::FindDirectChildrenOnly);
    if (running) {
        // Deleted directly, as DeleteWhenStopped would remove it only later, from the event loop.
        running->stop();
        delete running;
    }
    if (duration.count() <= 0 || bar->value() == to) {
        bar->setValue(to);
        return;
    }
    auto* animation = new QVariantAnimation(area);
    animation->setObjectName(QLatin1String(kScrollAnimationName));
    animation->setStartValue(bar->value());
    animation->setEndValue(to);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easing);
    QPointer<QScrollBar> target(bar);
    QObject::connect(animation, &QVariantAnimation::valueChanged, bar, [target](const QVariant& v) {
        if (target)
            target->setValue(v.toInt());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void scrollIntoViewAt(QScrollArea* area, QWidget* target, double fraction, std::chrono::milliseconds duration,
                      QEasingCurve easing)
{
    // mapTo() needs the content widget to be an ancestor of the target.
    if (!area || !target || !area->widget() || !area->widget()->isAncestorOf(target))
        return;
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    const int visible = area->viewport()->height();
    // A target at 1000 with a 400 px viewport and fraction 0.25 gives 1000 - 100 = 900.
    scrollVerticallyTo(area, top - int(visible * std::clamp(fraction, 0.0, 1.0)), duration, std::move(easing));
}

} // namespace zyv
