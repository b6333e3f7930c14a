#include "app/shell/shell_routes.h"

#include "app/shell/app_shell.h"
#include "app/shell/parental_section_blocks.h"
#include "app/shell/placeholder_page.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "ui/route_table.h"

#include <optional>

namespace zyv {

namespace {

QWidget* shell(ServiceContainer& services, AppSection section, const QVariant& args = {})
{
    AppShellArgs shellArgs;
    shellArgs.section = section;
    switch (section) {
    case AppSection::read:
        shellArgs.initialVerse = routeArgumentAs<VerseReference>(args);
        if (!shellArgs.initialVerse)
            shellArgs.initialWord = routeArgumentAs<BibleWordReference>(args);
        break;
    case AppSection::maps: shellArgs.mapArgs = routeArgumentAs<HistoricalMapRouteArgs>(args); break;
    case AppSection::learn: shellArgs.learnArgs = args; break;
    case AppSection::discuss: shellArgs.discussArgs = args; break;
    case AppSection::play:
    case AppSection::home:
    case AppSection::admin: break;
    }
    return new AppShell(services, shellArgs);
}

QWidget* page(const QString& title, const QString& objectName, const QVariant& args = {})
{
    return new PlaceholderPage(title, objectName, args, /*withAppBar=*/true);
}

// The title of a game the catalog knows; the catalog comes with the study scope, and until then
// no game is known.
std::optional<QString> catalogGameTitle(const QString&) { return std::nullopt; }

QWidget* gamePage(ServiceContainer& services, const QVariant& args)
{
    std::optional<QString> id;
    if (auto game = routeArgumentAs<GameRouteArgs>(args))
        id = game->gameId;
    else if (args.metaType() == QMetaType::fromType<QString>())
        id = args.toString();
    const auto title = id ? catalogGameTitle(*id) : std::nullopt;
    if (!title)
        return shell(services, AppSection::play);
    return page(*title, QStringLiteral("gameHomeScreen"), QVariant::fromValue(GameRouteArgs{*id}));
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
    table.add(routes::studyScope, playPage([](const RouteSettings&, ServiceContainer&) {
                  return page(QStringLiteral("Study Scope"), QStringLiteral("studyScopeScreen"));
              }));
    table.add(routes::vocabDecks, [](const RouteSettings& settings, ServiceContainer&) {
        const auto deck = routeArgumentAs<VocabDeckRouteArgs>(settings.arguments);
        return page(QStringLiteral("Vocabulary Decks"), QStringLiteral("vocabDeckLibraryScreen"),
                    deck ? QVariant::fromValue(*deck) : QVariant());
    });
    table.add(routes::placementTest, playPage([](const RouteSettings&, ServiceContainer&) {
                  return page(QStringLiteral("Placement Test"), QStringLiteral("placementTestScreen"));
              }));
    table.add(routes::settings, [](const RouteSettings& settings, ServiceContainer&) {
        return page(QStringLiteral("Settings"), QStringLiteral("displaySettingsScreen"), settings.arguments);
    });
}

} // namespace zyv
