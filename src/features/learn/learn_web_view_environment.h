#pragma once

#include <QCoroTask>

namespace zyv {

// The one web-view environment shared by lesson pages, prepared once at start-up. Never fails:
// without a usable web engine no environment is set and lessons say so.
class LearnWebViewEnvironment {
public:
    static QCoro::Task<> initialize();
};

} // namespace zyv
