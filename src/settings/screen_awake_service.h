#pragma once

#include <QCoroTask>

namespace zyv {

// Passes the keep-screen-on choice to the host over the "zyv/display" channel. A host without a
// handler, or one that answers with an error, leaves the screen as it is.
class ScreenAwakeService {
public:
    static QCoro::Task<> setKeepScreenOn(bool enabled);
};

} // namespace zyv
