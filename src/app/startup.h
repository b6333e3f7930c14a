#pragma once

class QMainWindow;

namespace zyv {

// Prepares the database layer: loads SQLite and proves it usable before any screen exists.
void bootstrapApp();

// The module's start-up: bootstrap, pending resource updates, orientation policy, web-view
// environment, then the application root inside the runner's window. Returns non-zero when
// start-up failed before any screen was shown.
int runModule(QMainWindow* window);

} // namespace zyv
