/*
 * Fills the route table with factories, each of which builds its page when the route is opened.
 * Section routes run through section(), which passes the route's arguments to shell(), where they
 * become the start values the chosen section understands. The game, study scope and placement test
 * routes are wrapped in playPage(), which falls back to the shell on Play while that section is
 * blocked. Settings uses neither wrapper, so a Play block does not affect it.
 */
#include "app/shell/shell_routes.h"

#include "app/shell/app_shell.h"
#include "app/shell/parental_section_blocks.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "features/play/game_flow/game_home_screen.h"
#include "features/play/models/game_catalog.h"
#include "features/play/placement/placement_test_screen.h"
#include "features/play/study_scope/study_scope_screen.h"
#include "screens/display_settings_screen.h"
#include "ui/route_table.h"

#include <optional>

namespace zyv {

namespace {

// No parent is passed to the new shell, so the caller of the factory has to place the page and
// take ownership of it.
QWidget* shell(ServiceContainer& services, AppSection section, const QVariant& args = {})
{
    AppShellArgs shellArgs;
    shellArgs.section = section;
    switch (section) {
    case AppSection::read:
        // The argument is tried as a verse first and as a word only when that fails, so at most
        // one of the two start values is set.
        shellArgs.initialVerse = routeArgumentAs<VerseReference>(args);
        if (!shellArgs.initialVerse)
            shellArgs.initialWord = routeArgumentAs<BibleWordReference>(args);
        break;
    case AppSection::maps: shellArgs.mapArgs = routeArgumentAs<HistoricalMapRouteArgs>(args); break;
    // Learn and Discuss receive the argument untouched, so its type is not checked here.
    case AppSection::learn: shellArgs.learnArgs = args; break;
    case AppSection::discuss: shellArgs.discussArgs = args; break;
    case AppSection::play:
    case AppSection::home:
    case AppSection::admin: break;
    }
    return new AppShell(services, shellArgs);
}

// Accepts the game as GameRouteArgs or as a bare QString id. The type is compared exactly because
// toString() would also convert other values: a route opened with the number 7 yields no id rather
// than "7".
QWidget* gamePage(ServiceContainer& services, const QVariant& args)
{
    std::optional<QString> id;
    if (auto game = routeArgumentAs<GameRouteArgs>(args))
        id = game->gameId;
    else if (args.metaType() == QMetaType::fromType<QString>())
        id = args.toString();
    const auto game = id ? GameCatalog::byId(*id) : std::nullopt;
    // A missing id and one the catalog does not know end the same way, on the Play section, so the
    // route still gets a page.
    if (!game)
        return shell(services, AppSection::play);
    return new GameHomeScreen(services, *game);
}

// Games, the study scope and the placement test belong to Play: while the parental controls
// block Play, they open the shell as the blocked section does.
bool playBlocked(ServiceContainer& services) { return isSectionBlocked(services, AppSection::play); }

// The shell on a section; the sections that take no arguments ignore the route's.
PageFactory section(AppSection which)
{
    return [which](const RouteSettings& settings, ServiceContainer& services) {
        return shell(services, which, settings.arguments);
    };
}

// A page of Play that opens the shell on Play while Play is blocked.
PageFactory playPage(PageFactory open)
{
    // The block is read inside the returned lambda, so a change in the parental controls counts
    // from the next opening without registering the routes again.
    return [open = std::move(open)](const RouteSettings& settings, ServiceContainer& services) {
        return playBlocked(services) ? shell(services, AppSection::play) : open(settings, services);
    };
}

} // namespace

void registerShellRoutes(RouteTable& table)
{
    table.add(routes::root, section(AppSection::read));
    table.add(routes::read, section(AppSection::read));
    table.add(routes::maps, section(AppSection::maps));
    table.add(routes::play, section(AppSection::play));
    table.add(routes::home, section(AppSection::home));
    table.add(routes::learn, section(AppSection::learn));
    table.add(routes::discuss, section(AppSection::discuss));
    table.add(routes::admin, section(AppSection::admin));
    table.add(routes::game, playPage([](const RouteSettings& settings, ServiceContainer& services) {
                  return gamePage(services, settings.arguments);
              }));
    table.add(routes::studyScope, playPage([](const RouteSettings&, ServiceContainer& services) -> QWidget* {
                  return new StudyScopeScreen(services);
              }));
    table.add(routes::placementTest, playPage([](const RouteSettings&, ServiceContainer& services) -> QWidget* {
                  return new PlacementTestScreen(services);
              }));
    table.add(routes::settings, [](const RouteSettings& settings, ServiceContainer& services) -> QWidget* {
        return DisplaySettingsScreen::fromRouteArgument(services, settings.arguments);
    });
}

} // namespace zyv
