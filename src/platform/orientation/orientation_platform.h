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
};

} // namespace zyv
