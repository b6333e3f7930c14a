/*
 * Keeps one process-wide policy that asks the platform for orientations once its view has a size.
 * install() creates it and tries at once, then again from the event loop; the event filter tries
 * on each Resize or Show of the view. These attempts end in apply(), which gives up while the view
 * is unmeasured and sends a request only when it differs from the last one.
 */
#include "app/app_orientation_policy.h"

#include <QEvent>
#include <QTimer>

#include <memory>

namespace zyv {

namespace {
std::unique_ptr<AppOrientationPolicy>& slot()
{
    static std::unique_ptr<AppOrientationPolicy> policy;
    return policy;
}
} // namespace

AppOrientationPolicy::AppOrientationPolicy(QWidget* view) : m_view(view)
{
    if (m_view)
        m_view->installEventFilter(this);
}

AppOrientationPolicy& AppOrientationPolicy::install(QWidget* view)
{
    if (slot())
        return *slot();
    slot().reset(new AppOrientationPolicy(view));
    AppOrientationPolicy* policy = slot().get();
    policy->apply();
    // The callback looks the policy up when it runs and holds no pointer to it, so once
    // resetForTests() has destroyed the policy it finds null and does nothing.
    OrientationPlatform::setPolicyReapply([] {
        if (auto* current = installed())
            current->apply();
    });
    // Once more after the first frame: the window may only be measured by then.
    QTimer::singleShot(0, policy, [policy] { policy->apply(); });
    return *policy;
}

AppOrientationPolicy* AppOrientationPolicy::installed() { return slot().get(); }

void AppOrientationPolicy::resetForTests()
{
    slot().reset();
    OrientationPlatform::setPolicyReapply({});
}

std::optional<double> AppOrientationPolicy::shortestSideDp() const
{
    if (!m_view)
        return std::nullopt;
    const double ratio = m_view->devicePixelRatioF();
    const QSize logical = m_view->size();
    const double w = logical.width() * ratio;
    const double h = logical.height() * ratio;
    if (w <= 0 || h <= 0 || !(ratio > 0))
        return std::nullopt;
    // The sides are compared in device pixels and scaled back: a view of 800 by 600 at ratio 2
    // gives 1600 by 1200, then 1200 / 2 = 600.
    return std::min(w, h) / ratio;
}

bool AppOrientationPolicy::sameOrientations(const QList<DeviceOrientation>& requested) const
{
    // An unset m_lastApplied is not the same as an empty list: the first empty request goes out,
    // and later ones are held back.
    return m_lastApplied && *m_lastApplied == requested;
}

void AppOrientationPolicy::apply()
{
    if (!shortestSideDp())
        return;
    // The empty set means every orientation; a desktop asks for nothing else.
    const QList<DeviceOrientation> requested;
    if (sameOrientations(requested))
        return;
    m_lastApplied = requested;
    OrientationPlatform::setPreferredOrientations(requested);
}

void AppOrientationPolicy::beginFullscreenOrientationOverride() { OrientationPlatform::beginFullscreenOrientationOverride(); }

void AppOrientationPolicy::endFullscreenOrientationOverride() { OrientationPlatform::endFullscreenOrientationOverride(); }

bool AppOrientationPolicy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        didChangeMetrics();
    return QObject::eventFilter(watched, event);
}

} // namespace zyv

#include "moc_app_orientation_policy.cpp"
