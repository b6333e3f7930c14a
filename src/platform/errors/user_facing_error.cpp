/*
 * Turns an exception into text, preferring a UserFacingError's own message and reading what() of
 * others as UTF-8.
 */
#include "platform/errors/user_facing_error.h"

namespace zyv {

QString errorText(const std::exception& error)
{
    if (auto* facing = dynamic_cast<const UserFacingError*>(&error))
        return facing->message();
    return QString::fromUtf8(error.what());
}

QString currentExceptionText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
    }
    // Reached for a null pointer or a thrown object not derived from std::exception.
    return QStringLiteral("Unknown error");
}

} // namespace zyv
