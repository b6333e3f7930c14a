#include "app/shell/section_pages.h"

#include "app/shell/home_environment.h"
#include "app/shell/placeholder_page.h"
#include "features/admin/admin_screen.h"
#include "core/forum/forum_repository.h"
#include "features/discuss/discuss_screen.h"
#include "ui/service_container.h"
#include "features/learn/learn_screen.h"
#include "features/maps/maps_screen/maps_screen.h"
#include "features/play/play_screen.h"
#include "features/read/read_feature.h"

namespace zyv {

QString sectionPageName(AppSection section)
{
    switch (section) {
    case AppSection::read: return QStringLiteral("readFeature");
    case AppSection::maps: return QStringLiteral("mapsScreen");
    case AppSection::play: return QStringLiteral("playScreen");
    case AppSection::home: return QStringLiteral("homeScreen");
    case AppSection::learn: return QStringLiteral("learnScreen");
    case AppSection::discuss: return QStringLiteral("discussScreen");
    case AppSection::admin: return QStringLiteral("adminScreen");
    }
    return {};
}

QWidget* createSectionPage(AppSection section, const AppShellArgs& args, ServiceContainer& services,
                           std::function<void()> onUnreadChanged)
{
    // The sections' own screens replace these pages as they are built.
    QVariant argument;
    switch (section) {
    case AppSection::read:
        if (args.initialVerse)
            argument = QVariant::fromValue(*args.initialVerse);
        else if (args.initialWord)
            argument = QVariant::fromValue(*args.initialWord);
        return new ReadFeature(services, argument);
    case AppSection::maps: return new MapsScreen(services, args.mapArgs.value_or(HistoricalMapRouteArgs::explorer()));
    case AppSection::learn: return learnScreenFromArgs(services, args.learnArgs);
    case AppSection::discuss:
        // A container without the forum (a shell under test) keeps the placeholder.
        if (services.isRegistered<ForumRepository>())
            return discussScreenFromArgs(services, args.discussArgs, /*isActive=*/false, std::move(onUnreadChanged));
        argument = args.discussArgs;
        break;
    case AppSection::play: return new PlayScreen(services);
    case AppSection::admin: return new AdminScreen(services);
    case AppSection::home: return new HomeScreen(services, homeEnvironmentFrom(services));
    }
    return new PlaceholderPage(sectionTitle(section), sectionPageName(section), argument);
}

bool sectionPageShowsTitle(const QWidget* page)
{
    return qobject_cast<const DiscussScreen*>(page) != nullptr;
}

void setSectionPageShown(QWidget* page, bool shown)
{
    if (auto* read = qobject_cast<ReadFeature*>(page))
        read->setSectionShown(shown);
    else if (auto* play = qobject_cast<PlayScreen*>(page))
        play->setSectionShown(shown);
    else if (auto* discuss = qobject_cast<DiscussScreen*>(page))
        discuss->setActive(shown);
    else if (auto* learn = qobject_cast<LearnScreen*>(page))
        learn->setSectionShown(shown);
    else if (auto* home = qobject_cast<HomeScreen*>(page))
        home->setSectionShown(shown);
    else if (auto* placeholder = qobject_cast<PlaceholderPage*>(page))
        placeholder->setSectionShown(shown);
}

} // namespace zyv
