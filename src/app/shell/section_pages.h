#pragma once

#include "app/shell/app_section.h"
#include "core/links/link_route_args.h"
#include "models/verse_word.h"

#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace zyv {

class ServiceContainer;

// What a shell is opened with: the section to show first and the arguments of its sections.
struct AppShellArgs {
    AppSection section = AppSection::read;
    // Read opens at a verse or at one word (which it selects); at most one of the two is set.
    std::optional<VerseReference> initialVerse;
    std::optional<BibleWordReference> initialWord;
    std::optional<HistoricalMapRouteArgs> mapArgs;
    QVariant learnArgs;
    QVariant discussArgs;
};

// The page of one section, built on its first visit. `onUnreadChanged` is for Discuss: it asks the
// shell to refresh the unread count.
QWidget* createSectionPage(AppSection section, const AppShellArgs& args, ServiceContainer& services,
                           std::function<void()> onUnreadChanged);

// Tells a section's page whether it is the one shown.
void setSectionPageShown(QWidget* page, bool shown);

// Whether the page heads itself with the section's title (then a pushed shell's bar shows only Back).
bool sectionPageShowsTitle(const QWidget* page);

// The object names of the section pages ("readFeature", "homeScreen" ...).
QString sectionPageName(AppSection section);

} // namespace zyv
