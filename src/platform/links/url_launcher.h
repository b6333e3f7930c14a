#pragma once

#include <QUrl>

namespace zyv {

// The platform's way of opening an address (the system browser, the mail program).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the platform did not open it.
    virtual bool launch(const QUrl& url) = 0;
};

// Opens through the desktop's default handlers.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl& url) override;
};

} // namespace zyv
