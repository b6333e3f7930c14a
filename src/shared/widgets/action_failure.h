#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace zyv {

inline const QString kSomethingWentWrong = QStringLiteral("Something went wrong. Please try again.");

// The learner's text for an action that failed unexpectedly: the error's own message when it has
// one for the learner, otherwise a general one.
QString actionFailureMessage(std::exception_ptr error);

// Logs the failure and shows its message in the snack bar of the widget's window (nothing is shown
// when the widget is gone).
void reportActionFailure(const QWidget* context, std::exception_ptr error, const char* what);

} // namespace zyv
