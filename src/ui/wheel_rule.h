#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

namespace zyv {

// How the mouse wheel moves through the application's pages: a field that changes with the wheel
// (a combo box, a spin box) takes the wheel only while it has focus, so that scrolling a page over
// it never changes a setting; and a row that scrolls only sideways passes a vertical wheel on to
// the page it sits in. Either way the wheel scrolls the page under the pointer.
class WheelRule final : public QObject {
    Q_OBJECT
public:
    // Installs the rule on the application, once.
    static void install();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // The widget that should take `event` instead of `watched`, or null to leave it be.
    static QWidget* redirectTarget(QWidget* watched, const QWheelEvent& event);
};

} // namespace zyv
