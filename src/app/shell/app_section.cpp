#include "app/shell/app_section.h"

namespace zyv {

QString sectionTitle(AppSection section)
{
    switch (section) {
    case AppSection::read: return QStringLiteral("Read");
    case AppSection::maps: return QStringLiteral("Maps");
    case AppSection::play: return QStringLiteral("Play");
    case AppSection::home: return QStringLiteral("Home");
    case AppSection::learn: return QStringLiteral("Learn");
    case AppSection::discuss: return QStringLiteral("Discuss");
    case AppSection::admin: return QStringLiteral("Admin");
    }
    return {};
}

QString sectionIconName(AppSection section)
{
    switch (section) {
    case AppSection::read: return QStringLiteral("menu_book");
    case AppSection::maps: return QStringLiteral("public");
    case AppSection::play: return QStringLiteral("sports_esports");
    case AppSection::home: return QStringLiteral("home");
    case AppSection::learn: return QStringLiteral("school");
    case AppSection::discuss: return QStringLiteral("forum");
    case AppSection::admin: return QStringLiteral("admin_panel_settings");
    }
    return {};
}

QString sectionDestinationName(AppSection section)
{
    return QStringLiteral("destination-") + sectionTitle(section).toLower();
}

std::vector<AppSection> shellSections(bool isAdmin)
{
    std::vector<AppSection> sections = {AppSection::home,  AppSection::read,  AppSection::maps,
                                        AppSection::play,  AppSection::learn, AppSection::discuss};
    if (isAdmin)
        sections.push_back(AppSection::admin);
    return sections;
}

} // namespace zyv
