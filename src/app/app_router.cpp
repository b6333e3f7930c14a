#include "app/app_router.h"

#include "ui/service_container.h"
#include "app/shell/app_shell.h"
#include "app/shell/parental_section_blocks.h"
#include "app/shell/placeholder_page.h"
#include "core/links/app_link_resolver.h"
#include "core/links/friendly_link.h"
#include "core/links/link_route_args.h"
#include "features/forms_explorer/forms_explorer_screen.h"
#include "features/lexicon/lexicon_screen.h"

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

QWidget* buildPage(const QString& name, const QVariant& args, ServiceContainer& services)
{
    if (name == routes::root || name == routes::read)
        return shell(services, AppSection::read, args);
    if (name == routes::maps)
        return shell(services, AppSection::maps, args);
    if (name == routes::play)
        return shell(services, AppSection::play);
    if (name == routes::home)
        return shell(services, AppSection::home);
    if (name == routes::learn)
        return shell(services, AppSection::learn, args);
    if (name == routes::discuss)
        return shell(services, AppSection::discuss, args);
    if (name == routes::admin)
        return shell(services, AppSection::admin);
    if (name == routes::game)
        return playBlocked(services) ? shell(services, AppSection::play) : gamePage(services, args);
    if (name == routes::studyScope)
        return playBlocked(services) ? shell(services, AppSection::play)
                                     : page(QStringLiteral("Study Scope"), QStringLiteral("studyScopeScreen"));
    if (name == routes::vocabDecks) {
        const auto deck = routeArgumentAs<VocabDeckRouteArgs>(args);
        return page(QStringLiteral("Vocabulary Decks"), QStringLiteral("vocabDeckLibraryScreen"),
                    deck ? QVariant::fromValue(*deck) : QVariant());
    }
    if (name == routes::placementTest)
        return playBlocked(services) ? shell(services, AppSection::play)
                                     : page(QStringLiteral("Placement Test"), QStringLiteral("placementTestScreen"));
    if (name == routes::lexicon)
        return new LexiconScreen(services, args);
    if (name == routes::formsExplorer)
        return new FormsExplorerScreen(services, routeArgumentAs<FormsExplorerRouteArgs>(args).value_or(FormsExplorerRouteArgs{}));
    if (name == routes::settings)
        return page(QStringLiteral("Settings"), QStringLiteral("displaySettingsScreen"), args);
    if (name == routes::updates)
        return page(QStringLiteral("Updates"), QStringLiteral("updateStatusScreen"));
    return shell(services, AppSection::read, args);
}

} // namespace

RouteSettings AppRouter::resolveSettings(const RouteSettings& settings)
{
    if (settings.name.isEmpty())
        return settings;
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

std::unique_ptr<Route> AppRouter::onGenerateRoute(const RouteSettings& given, ServiceContainer& services)
{
    const RouteSettings settings = resolveSettings(given);
    const QString name = settings.name.isEmpty() ? routes::root : settings.name;
    QWidget* content = buildPage(name, settings.arguments, services);
    return std::make_unique<Route>(settings, RouteKind::page, content);
}

} // namespace zyv
