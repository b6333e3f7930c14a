/*
 * Hands each address to Qt's desktop services and returns their result.
 */
#include "platform/links/url_launcher.h"

#include <QDesktopServices>

namespace zyv {

bool DesktopUrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

} // namespace zyv
