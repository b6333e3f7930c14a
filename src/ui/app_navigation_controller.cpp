/*
 * Keeps a list of route pointers in step with the page stack, plus a map from route to game title,
 * and answers queries by comparing addresses without dereferencing them. The observer edits both
 * containers directly and then asks the controller for a queued notification. A title may be
 * registered for a route that is not on the stack; the queries ignore it until that route is
 * pushed.
 */
#include "ui/app_navigation_controller.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace zyv {

void AppNavigationController::registerGame(const Route* route, const QString& title)
{
    if (!route)
        return;
    // An unchanged title returns early, so registering it again does not wake the listeners.
    const auto it = m_games.constFind(route);
    if (it != m_games.constEnd() && *it == title)
        return;
    m_games.insert(route, title);
    scheduleNotification();
}

std::optional<QString> AppNavigationController::gameBelow(const Route* route) const
{
    // With the stack A, B, C and only B registered, C yields B's title, while B yields none
    // because only A is checked. The begin test also keeps std::prev valid.
    const auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (!route || it == m_routes.end() || it == m_routes.begin())
        return std::nullopt;
    const auto below = m_games.constFind(*std::prev(it));
    if (below == m_games.constEnd())
        return std::nullopt;
    return *below;
}

bool AppNavigationController::hasActiveGame() const
{
    for (auto it = m_games.constBegin(); it != m_games.constEnd(); ++it) {
        if (std::find(m_routes.begin(), m_routes.end(), it.key()) != m_routes.end())
            return true;
    }
    return false;
}

void AppNavigationController::scheduleNotification()
{
    // One notification per turn of the event loop, however many stack changes it saw. The call is
    // dropped with the controller if the container releases it first.
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the listeners run, so a change made by one of them can queue another
            // notification.
            m_notifyScheduled = false;
            notifyListeners();
        },
        Qt::QueuedConnection);
}

void AppNavigationObserver::didPush(const Route& route, const Route*)
{
    m_controller.m_routes.push_back(&route);
    m_controller.scheduleNotification();
}

void AppNavigationObserver::didPop(const Route& route, const Route* previous) { didRemove(route, previous); }

void AppNavigationObserver::didRemove(const Route& route, const Route*)
{
    std::erase(m_controller.m_routes, &route);
    // Without this, a later route allocated at the same address would inherit the title.
    m_controller.m_games.remove(&route);
    m_controller.scheduleNotification();
}

void AppNavigationObserver::didReplace(const Route* newRoute, const Route* oldRoute)
{
    // The new route takes the old one's slot, which keeps the order gameBelow relies on, but not
    // its title.
    const auto it = std::find(m_controller.m_routes.begin(), m_controller.m_routes.end(), oldRoute);
    m_controller.m_games.remove(oldRoute);
    if (it != m_controller.m_routes.end() && newRoute)
        *it = newRoute;
    m_controller.scheduleNotification();
}

} // namespace zyv

#include "moc_app_navigation_controller.cpp"
