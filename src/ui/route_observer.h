#pragma once

#include "ui/navigator.h"

#include <QHash>
#include <QPointer>

namespace zyv {

// A screen that wants to know when another page covers it or uncovers it again.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}
    virtual void didPopNext() {}
    virtual void didPushNext() {}
    virtual void didPop() {}
};

// The process-wide observer of page routes that route-aware screens subscribe to.
class RouteObserver final : public NavigatorObserver {
public:
    void subscribe(RouteAware* subscriber, const Route* route);
    // Subscribes for the page route that holds `page`; false while it is in none yet (a page is
    // placed in its route when it is first shown).
    bool subscribeFor(RouteAware* subscriber, const QWidget* page);
    void unsubscribe(RouteAware* subscriber);

    void didPush(const Route& route, const Route* previous) override;
    void didPop(const Route& route, const Route* previous) override;

private:
    QHash<const Route*, QList<RouteAware*>> m_subscribers;
};

RouteObserver& appRouteObserver();

} // namespace zyv
