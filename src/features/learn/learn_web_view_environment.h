#pragma once

#include <QCoroTask>

class QWebEngineProfile;

namespace zyv {

// The one web-view profile shared by lesson pages, prepared once at start-up and stored in the
// support folder's "webview2". Never fails: without a usable web engine there is no profile and
// lessons say so.
class LearnWebViewEnvironment {
public:
    static QCoro::Task<> initialize();
    static QWebEngineProfile* environment();
    static void resetForTests();
};

} // namespace zyv
