#pragma once

#include <QString>

#include <vector>

namespace zyv {

// The sections of the shell, in this order.
enum class AppSection { read, maps, play, home, learn, discuss, admin };

// "Read", "Maps", ... "Admin".
QString sectionTitle(AppSection section);
// The icon role name of a section's destination.
QString sectionIconName(AppSection section);
// The object name of the section's destination button ("destination-read").
QString sectionDestinationName(AppSection section);

// The destinations in the bar's order: Home, Read, Maps, Play, Learn, Discuss, then Admin for
// administrators.
std::vector<AppSection> shellSections(bool isAdmin);

} // namespace zyv
