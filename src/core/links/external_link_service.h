#pragma once

#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace zyv {

class UrlLauncher;

class ExternalLinkException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Opens ordinary web addresses outside the application.
class ExternalLinkService {
public:
    virtual ~ExternalLinkService() = default;
    // Throws ExternalLinkException when the address is invalid or is not opened.
    virtual QCoro::Task<> openUrl(QString url) = 0;
};

// Over the platform's URL launcher. Only web and mail addresses (http, https, mailto) are
// handed on: other schemes could start local programs or open files.
class UrlLauncherExternalLinkService final : public ExternalLinkService {
public:
    explicit UrlLauncherExternalLinkService(std::shared_ptr<UrlLauncher> launcher);
    QCoro::Task<> openUrl(QString url) override;

private:
    std::shared_ptr<UrlLauncher> m_launcher;
};

} // namespace zyv
