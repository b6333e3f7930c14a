#pragma once

#include <QList>

#include <functional>

namespace zyv {

enum class DeviceOrientation { PortraitUp, PortraitDown, LandscapeLeft, LandscapeRight };

// The platform's orientation request. A desktop window has no orientation to lock; the request is
// recorded so that the policy's behaviour can be observed, and otherwise changes nothing.
class OrientationPlatform {
public:
    using Listener = std::function<void(const QList<DeviceOrientation>&)>;
    static void setPreferredOrientations(const QList<DeviceOrientation>& orientations);
    static int requestCount();
    static void setListener(Listener listener);   // tests
    static void resetForTests();

    // Full-screen video lifts any orientation lock while it lasts and restores the application's
    // policy when it ends. The policy registers how it reapplies itself; without one, every
    // orientation is asked for. Begin and end come in pairs; `fullscreenOverrides` counts the open ones.
    static void setPolicyReapply(std::function<void()> reapply);
    static void beginFullscreenOrientationOverride();
    static void endFullscreenOrientationOverride();
    static int fullscreenOverrides();
};

} // namespace zyv
