#pragma once

#include <QEasingCurve>

#include <chrono>

class QScrollArea;
class QWidget;

namespace zyv {

// Scrolls `area` vertically so that `target` (a widget inside it) sits `fraction` of the way down
// the visible height, as far as the content allows: animated over `duration`, at once when it is
// zero. A newer call on the same area replaces a running one.
void scrollIntoViewAt(QScrollArea* area, QWidget* target, double fraction, std::chrono::milliseconds duration,
                      QEasingCurve easing = QEasingCurve::InOutCubic);

// Scrolls `area` vertically to `value` (clamped to the bar's range) in the same way.
void scrollVerticallyTo(QScrollArea* area, int value, std::chrono::milliseconds duration,
                        QEasingCurve easing = QEasingCurve::InOutCubic);

} // namespace zyv
