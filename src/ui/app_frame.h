#pragma once

#include <QWidget>

namespace zyv {

class Navigator;
class ServiceContainer;
class SnackBarHost;

// What a widget may ask of the window's frame: its page stack, its snack bars and the service
// graph. The application's frame implements it; widgets find it from themselves with `of`.
class AppFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual Navigator& navigator() const = 0;
    virtual SnackBarHost& snackBar() const = 0;
    virtual ServiceContainer& services() const = 0;

    // The frame of the window that holds `widget`, or null.
    static AppFrame* of(const QWidget* widget);
};

// The service graph of the window that holds `widget`, or null when it is not in a frame yet.
ServiceContainer* servicesOf(const QWidget* widget);

} // namespace zyv
