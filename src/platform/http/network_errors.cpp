/*
 * Decides whether a failure means the network is out of reach and picks the text for it. Two
 * exception types settle the question by themselves; for others the error's text is searched for
 * known phrases. The exception_ptr overloads rethrow to get at the exception and pass it to the
 * overloads taking a reference.
 */
#include "platform/http/network_errors.h"

#include "platform/errors/user_facing_error.h"

namespace zyv {

namespace {
const QString kNoInternet = QStringLiteral("No Internet Access.");
}

bool textMeansNoInternetAccess(const QString& text)
{
    // Markers must be written in lower case, because they are sought in lower-cased text:
    // "Connection refused by host" matches "connection refused".
    static const char* const kMarkers[] = {"no internet access.",
                                           "failed host lookup",
                                           "software caused connection abort",
                                           "connection refused",
                                           "connection reset",
                                           "network is unreachable",
                                           "xmlhttprequest error",
                                           "failed to fetch",
                                           "clientexception",
                                           "timeoutexception",
                                           "socketexception"};
    const QString lower = text.toLower();
    for (const char* marker : kMarkers) {
        if (lower.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

bool isNoInternetAccessError(const std::exception& error)
{
    if (dynamic_cast<const ZYVNetworkException*>(&error) || dynamic_cast<const ServerNotConfiguredError*>(&error))
        return true;
    return textMeansNoInternetAccess(errorText(error));
}

bool isNoInternetAccessError(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isNoInternetAccessError(e);
    } catch (...) {
        return false;
    }
}

QString networkErrorMessage(const std::exception& error)
{
    // Tested first because isNoInternetAccessError is also true for this type, and the general
    // text would then replace its own message.
    if (const auto* missing = dynamic_cast<const ServerNotConfiguredError*>(&error))
        return missing->message();
    return isNoInternetAccessError(error) ? kNoInternet : errorText(error);
}

QString networkErrorMessage(std::exception_ptr error)
{
    // No error gives an empty text here, where currentExceptionText would give "Unknown error".
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return networkErrorMessage(e);
    } catch (...) {
        return currentExceptionText(std::current_exception());
    }
}

} // namespace zyv
