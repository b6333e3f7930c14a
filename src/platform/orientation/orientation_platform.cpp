/*
 * Counts orientation requests and passes them to one replaceable listener. The state is
 * process-wide, held in function-local statics. Beginning or ending a fullscreen override updates
 * the open count before rerunning the policy, so a callback reading fullscreenOverrides sees the
 * new value.
 */
#include "platform/orientation/orientation_platform.h"

namespace zyv {

namespace {
int& counter()
{
    static int n = 0;
    return n;
}
OrientationPlatform::Listener& listener()
{
    static OrientationPlatform::Listener l;
    return l;
}
std::function<void()>& policyReapply()
{
    static std::function<void()> f;
    return f;
}
int& openOverrides()
{
    static int n = 0;
    return n;
}
void reapplyOrientationPolicy()
{
    // With no policy set, an empty list is requested instead.
    if (policyReapply())
        policyReapply()();
    else
        OrientationPlatform::setPreferredOrientations({});
}
} // namespace

void OrientationPlatform::setPolicyReapply(std::function<void()> reapply) { policyReapply() = std::move(reapply); }

void OrientationPlatform::beginFullscreenOrientationOverride()
{
    // Overrides nest: two begins and one end leave 1 open.
    ++openOverrides();
    reapplyOrientationPolicy();
}

void OrientationPlatform::endFullscreenOrientationOverride()
{
    // An unmatched end keeps the count at zero but still reapplies the policy.
    if (openOverrides() > 0)
        --openOverrides();
    reapplyOrientationPolicy();
}

int OrientationPlatform::fullscreenOverrides() { return openOverrides(); }

void OrientationPlatform::setPreferredOrientations(const QList<DeviceOrientation>& orientations)
{
    // Counted even when no listener is set.
    ++counter();
    if (listener())
        listener()(orientations);
}

int OrientationPlatform::requestCount() { return counter(); }
void OrientationPlatform::setListener(Listener l) { listener() = std::move(l); }
void OrientationPlatform::resetForTests()
{
    counter() = 0;
    listener() = {};
    openOverrides() = 0;
}

} // namespace zyv
