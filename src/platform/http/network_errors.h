#pragma once

#include "platform/errors/user_facing_error.h"

#include <QString>

#include <exception>

namespace zyv {

// The one error that stands for "the server could not be reached at all".
class ZYVNetworkException : public UserFacingError {
public:
    ZYVNetworkException() : UserFacingError(QStringLiteral("No Internet Access.")) {}
};

// A remote call in a build that names no server (and no ZYV_API_BASE_URL in the environment).
// Screens show it as they show an offline error: the server cannot be reached at all.
class ServerNotConfiguredError : public UserFacingError {
public:
    ServerNotConfiguredError() : UserFacingError(QStringLiteral("No server is configured for this build.")) {}
};

// True when the error means that the server was unreachable (by type, or by its text).
bool isNoInternetAccessError(const std::exception& error);
bool isNoInternetAccessError(std::exception_ptr error);
// "No Internet Access." for such errors (a missing server keeps its own text), else the error's
// own text.
QString networkErrorMessage(const std::exception& error);
QString networkErrorMessage(std::exception_ptr error);
// The test by text alone (errors that reach us only as text).
bool textMeansNoInternetAccess(const QString& text);

} // namespace zyv
