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

// True when the error means that the server was unreachable (by type, or by its text).
bool isNoInternetAccessError(const std::exception& error);
bool isNoInternetAccessError(std::exception_ptr error);
// "No Internet Access." for such errors, else the error's own text.
QString networkErrorMessage(const std::exception& error);
QString networkErrorMessage(std::exception_ptr error);
// The test by text alone (errors that reach us only as text).
bool textMeansNoInternetAccess(const QString& text);

} // namespace zyv
