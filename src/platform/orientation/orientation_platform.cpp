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
} // namespace

void OrientationPlatform::setPreferredOrientations(const QList<DeviceOrientation>& orientations)
{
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
}

} // namespace zyv
