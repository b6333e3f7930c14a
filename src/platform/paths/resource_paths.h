#pragma once

#include <QString>

namespace zyv {

// Where downloaded resources live: "zyv_resources" in the application-support folder.
QString resourcesRootDir();

// True when `path` is absolute and, once cleaned and with every existing part resolved through
// symbolic links, lies strictly inside `folder` (resolved the same way). A relative path, one that
// climbs out with "..", or a link that leads elsewhere is outside.
bool pathLiesInside(const QString& path, const QString& folder);

// pathLiesInside(path, resourcesRootDir()).
bool isInsideResourcesRoot(const QString& path);

} // namespace zyv
