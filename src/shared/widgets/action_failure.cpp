/*
 * Turns a caught exception into text for the learner, and reports a failure to the log and, while
 * the widget exists, to the snack bar.
 */
#include "shared/widgets/action_failure.h"

#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"
#include "ui/snack_bar.h"

namespace zyv {

QString actionFailureMessage(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        // A blank message falls through to the general text, as a null pointer does.
        if (!e.message().trimmed().isEmpty())
            return e.message();
    } catch (...) {
    }
    return kSomethingWentWrong;
}

void reportActionFailure(const QWidget* context, std::exception_ptr error, const char* what)
{
    qCWarning(lcUi).noquote() << what << "failed:" << currentExceptionText(error);
    if (context)
        SnackBarHost::show(context, actionFailureMessage(error));
}

} // namespace zyv
