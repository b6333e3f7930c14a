#pragma once

#include "app/app_routes.h"
#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/route_table.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace zyv {

class AuthenticatedSyncBootstrap;
class Navigator;
class NavigatorObserver;
class PromoBanner;
class ServiceContainer;
class SnackBarHost;

// The application's frame inside the main window: the routed page stack above the banner slot,
// the theme, and the keys Page Up, Page Down and Escape.
class AppComponent : public AppFrame {
    Q_OBJECT
public:
    static constexpr int kBannerHeight = 60;
    static constexpr int kThemeAnimationMs = 200;

    // `routes` makes every page pushed by name; start-up gives the application's, and a frame
    // built without them (in tests) gets the same.
    AppComponent(ServiceContainer& services, std::vector<NavigatorObserver*> observers, QWidget* parent = nullptr,
                 RouteBuilder routes = applicationRoutes());
    ~AppComponent() override;

    Navigator& navigator() const override { return *m_navigator; }
    QWidget& bannerSlot() const { return *m_bannerSlot; }
    PromoBanner& promoBanner() const { return *m_banner; }
    SnackBarHost& snackBar() const override { return *m_snackBar; }
    ServiceContainer& services() const override { return m_services; }

    // Opens the first page, the route "/".
    void openInitialRoute();

    // The frame of the window that holds `widget`, or null.
    static AppComponent* of(const QWidget* widget);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme(bool animate);
    void scrollFocused(int direction);
    void goBack();

    ServiceContainer& m_services;
    RouteBuilder m_routes;
    Navigator* m_navigator = nullptr;
    QWidget* m_bannerSlot = nullptr;
    PromoBanner* m_banner = nullptr;
    SnackBarHost* m_snackBar = nullptr;
    // Keeps owner storage in step with the signed-in profile while the application runs.
    QPointer<AuthenticatedSyncBootstrap> m_syncBootstrap;
    std::vector<NavigatorObserver*> m_observers;
    QVariantAnimation m_themeAnimation;
    QPalette m_fromPalette;
    QPalette m_toPalette;
    bool m_themeApplied = false;
};

} // namespace zyv
