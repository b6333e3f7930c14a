#pragma once

#include <QCoroTask>

#include <functional>

class QMainWindow;

namespace zyv {

// Makes English (United States) the default locale of the process.
void useApplicationLocale();

// Prepares the database layer: loads SQLite and proves it usable before any screen exists.
void bootstrapApp();

// The steps of start-up, each finished before the next begins. The bootstrap may fail and ends
// start-up before any screen exists; activating pending resources and preparing the web view never
// stop it.
struct StartupSteps {
    std::function<void()> bootstrap;
    std::function<QCoro::Task<>()> activatePendingResources;
    std::function<void()> installOrientationPolicy;
    std::function<QCoro::Task<>()> prepareWebView;
    std::function<void()> runRoot;
};

// Runs the steps in order. Throws what the bootstrap throws.
QCoro::Task<> runStartup(StartupSteps steps);

// What `runModule` returns when another copy of the application already runs on this home: it was
// told and asked to come to the front, and this start ends without a window.
inline constexpr int kAlreadyOpenExitCode = 3;
inline const char* const kAlreadyOpenMessage = "Morrowlark is already open.";

// Takes the one-copy-per-home lock for `window`'s lifetime and brings the window to the front when
// a second start asks. False when another copy holds it: that copy has been asked to come forward.
bool holdSingleInstance(QMainWindow* window);

// The module's start-up inside the runner's window. Returns non-zero when start-up failed before
// any screen was shown (kAlreadyOpenExitCode when another copy runs on this home).
int runModule(QMainWindow* window);

} // namespace zyv
