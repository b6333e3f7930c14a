#pragma once

#include <QCoroTask>

class QWebEngineProfile;

namespace zyv {

// The one web-view profile shared by lesson pages, stored in the support folder's "webview2".
// Start-up only checks the web engine and prepares the folder; the profile itself, which loads
// the engine and starts its browser context and helper processes, is made by the first caller of
// environment(), so the first frame does not wait for it. Never fails: without a usable web
// engine there is no profile and lessons say so.
class LearnWebViewEnvironment {
public:
    static QCoro::Task<> initialize();
    // The shared profile, made on the first call after initialize(); null when initialize found
    // no usable engine or folder, or has not run.
    static QWebEngineProfile* environment();
    static void resetForTests();
};

} // namespace zyv
