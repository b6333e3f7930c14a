/*
 * Tells screens when another page covers or uncovers them, by keeping a list of subscribers for
 * each route. The navigator's didPush and didPop calls are passed on to the lists of the routes
 * involved; modal routes are ignored, since a dialog leaves the page below it visible.
 */
#include "ui/route_observer.h"

namespace zyv {

RouteObserver& appRouteObserver()
{
    static RouteObserver observer;
    return observer;
}

void RouteObserver::subscribe(RouteAware* subscriber, const Route* route)
{
    auto& list = m_subscribers[route];
    // A repeated subscribe is ignored, so didPush reaches a subscriber once for the route.
    if (!list.contains(subscriber)) {
        list.append(subscriber);
        subscriber->didPush();
    }
}

bool RouteObserver::subscribeFor(RouteAware* subscriber, const QWidget* page)
{
    const Navigator* navigator = page ? Navigator::of(page) : nullptr;
    const Route* route = navigator ? navigator->routeOf(page) : nullptr;
    if (!route)
        return false;
    subscribe(subscriber, route);
    return true;
}

void RouteObserver::unsubscribe(RouteAware* subscriber)
{
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        it->removeAll(subscriber);
        it = it->isEmpty() ? m_subscribers.erase(it) : std::next(it);
    }
}

void RouteObserver::didPush(const Route& route, const Route* previous)
{
    if (route.isModal() || !previous)
        return;
    // value() returns a copy of the list, so a subscriber may unsubscribe during the loop.
    for (auto* s : m_subscribers.value(previous))
        s->didPushNext();
}

void RouteObserver::didPop(const Route& route, const Route* previous)
{
    if (route.isModal())
        return;
    for (auto* s : m_subscribers.value(&route))
        s->didPop();
    m_subscribers.remove(&route);
    if (previous) {
        for (auto* s : m_subscribers.value(previous))
            s->didPopNext();
    }
}

} // namespace zyv
