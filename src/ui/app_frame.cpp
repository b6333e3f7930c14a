#include "ui/app_frame.h"

namespace zyv {

AppFrame* AppFrame::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<const AppFrame*>(w))
            return const_cast<AppFrame*>(frame);
    }
    // A page pushed as a dialog or sheet may sit outside the frame's widget tree.
    if (widget && widget->window())
        return widget->window()->findChild<AppFrame*>();
    return nullptr;
}

ServiceContainer* servicesOf(const QWidget* widget)
{
    auto* frame = AppFrame::of(widget);
    return frame ? &frame->services() : nullptr;
}

} // namespace zyv

#include "moc_app_frame.cpp"
