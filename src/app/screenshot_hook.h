#pragma once

class QWidget;

namespace zyv {

class AppComponent;

// For scripts/screenshot: when ZYV_SCREENSHOT names a file, opens ZYV_SCREENSHOT_ROUTE (if set),
// opens a part of the Read screen named by ZYV_SCREENSHOT_READER ("versions", "english-chapter")
// halfway through, waits ZYV_SCREENSHOT_DELAY_MS (default 1500) for the window to draw, saves a
// PNG of the window and quits. ZYV_SCREENSHOT_SIGN_IN ("NAME:PASSWORD") signs in against the
// configured server before the route opens. It prints the Discuss badge's count ("discussBadge=")
// and every snack bar message as it is shown ("snack=").
void scheduleScreenshotIfRequested(QWidget* window, AppComponent& root);

} // namespace zyv
