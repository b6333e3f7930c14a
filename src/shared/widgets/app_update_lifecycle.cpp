/*
 * Stacks a banner above the wrapped content and decides when an update check starts. The first
 * show, a return to the active state and the timer all end in runCheck(), which hands the work to
 * one service as a background task. Banner visibility runs on a separate path: placeBanner()
 * combines what the banner wants with whether a game is active, and is called again when either
 * reports a change.
 */
#include "shared/widgets/app_update_lifecycle.h"

#include "core/app_update/app_update_controller.h"
#include "core/sync/resource_update_coordinator.h"
#include "platform/async/spawn.h"
#include "shared/widgets/resource_update_banner.h"
#include "ui/app_navigation_controller.h"
#include "ui/service_container.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace zyv {

// A null child is replaced by an empty widget, so the layout and child() have something to hold.
AppUpdateLifecycle::AppUpdateLifecycle(ServiceContainer& services, QWidget* child,
                                       std::function<void()> onOpenUpdateStatus, QWidget* parent,
                                       std::chrono::milliseconds interval)
    : QWidget(parent), m_controller(services.find<AppUpdateController>()),
      m_coordinator(services.find<ResourceUpdateCoordinator>()),
      m_navigation(services.find<AppNavigationController>()), m_child(child ? child : new QWidget)
{
    setObjectName(QStringLiteral("appUpdateLifecycle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new ResourceUpdateBanner(services, std::move(onOpenUpdateStatus), this);
    m_banner->hide();
    column->addWidget(m_banner);
    column->addWidget(m_child, 1);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppUpdateLifecycle::setApplicationState);
    m_hourly.setInterval(interval);
    connect(&m_hourly, &QTimer::timeout, this, &AppUpdateLifecycle::tick);
    m_hourly.start();

    connect(m_banner, &ResourceUpdateBanner::wantsToShowChanged, this, &AppUpdateLifecycle::placeBanner);
    if (m_navigation)
        connect(m_navigation, &ChangeNotifier::changed, this, &AppUpdateLifecycle::placeBanner);
    placeBanner();
}

void AppUpdateLifecycle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again after each hide; the flag limits this path to the first.
    if (m_firstShown)
        return;
    m_firstShown = true;
    // A zero timer runs after the first frame has been painted.
    QTimer::singleShot(0, this, &AppUpdateLifecycle::runCheck);
}

void AppUpdateLifecycle::setApplicationState(Qt::ApplicationState state)
{
    const bool resumed = state == Qt::ApplicationActive;
    // Both conditions are needed. m_foreground starts true, so an initial active notification
    // starts no check, while active, inactive, active starts one at the last step.
    const bool returned = resumed && !m_foreground;
    m_foreground = resumed;
    if (returned)
        runCheck();
}

void AppUpdateLifecycle::tick()
{
    // A tick while hidden or in the background is dropped, not made up later.
    if (isVisible() && m_foreground)
        runCheck();
}

void AppUpdateLifecycle::runCheck()
{
    ++m_checks;
    // The coordinator takes precedence and only one service is asked, so one trigger never starts
    // two checks. With neither present only the counter moves.
    if (m_coordinator)
        spawn(m_coordinator->check(false), "update check");
    else if (m_controller)
        spawn(m_controller->check(false), "update check");
}

void AppUpdateLifecycle::placeBanner()
{
    const bool gameActive = m_navigation && m_navigation->hasActiveGame();
    m_banner->setVisible(!gameActive && m_banner->wantsToShow());
}

} // namespace zyv

#include "moc_app_update_lifecycle.cpp"
