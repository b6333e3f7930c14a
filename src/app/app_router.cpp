/*
 * Finds a page in two stages: the name is resolved as a link if it is one, then looked up in the
 * page table, whose factory builds the page for the new Route.
 */
#include "app/app_router.h"

#include "core/links/app_link_resolver.h"
#include "core/links/friendly_link.h"
#include "core/links/link_route_args.h"

#include <stdexcept>

namespace zyv {

AppRouter::AppRouter(RouteTable pages) : m_pages(std::move(pages))
{
    // onGenerateRoute() dereferences this entry for unknown names, so its presence is settled
    // once, here.
    if (!m_pages.find(routes::read))
        throw std::logic_error("the route table has no Read route");
}

RouteSettings AppRouter::resolveSettings(const RouteSettings& settings)
{
    if (settings.name.isEmpty())
        return settings;
    // Map arguments the caller has already built pass through whole; a link target would replace
    // them.
    if (settings.name == routes::maps && routeArgumentAs<HistoricalMapRouteArgs>(settings.arguments))
        return settings;
    auto target = AppLinkResolver::instance().resolve(settings.name);
    if (!target)
        target = friendlyLinkTarget(settings.name);
    if (!target)
        return settings;
    // A link carries its own arguments; any given with it are dropped.
    return RouteSettings{target->routeName, target->argument};
}

std::unique_ptr<Route> AppRouter::onGenerateRoute(const RouteSettings& given, ServiceContainer& services) const
{
    const RouteSettings settings = resolveSettings(given);
    // Only the lookup uses "/": the Route keeps the settings with their empty name.
    const QString name = settings.name.isEmpty() ? routes::root : settings.name;
    const PageFactory* page = m_pages.find(name);
    if (!page)
        page = m_pages.find(routes::read);   // an unknown name opens Read, with its arguments
    return std::make_unique<Route>(settings, RouteKind::page, (*page)(settings, services));
}

} // namespace zyv
