/*
 * Logs the failure of a task that nobody awaits as a warning, with its label and the exception's
 * text.
 */
#include "platform/async/spawn.h"

#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

void logDetachedFailure(const char* what, std::exception_ptr error)
{
    qCWarning(lcPlatform).noquote() << QStringLiteral("%1 failed: %2").arg(QString::fromUtf8(what), currentExceptionText(error));
}

} // namespace zyv
