#pragma once

#include <QString>

#include <optional>

namespace zyv {

// Where downloaded resources live: "zyv_resources" in the application-support folder.
QString resourcesRootDir();

// True when `path` is absolute and, once cleaned and with every existing part resolved through
// symbolic links, lies strictly inside `folder` (resolved the same way). A relative path, one that
// climbs out with "..", or a link that leads elsewhere is outside.
bool pathLiesInside(const QString& path, const QString& folder);

// pathLiesInside(path, resourcesRootDir()).
bool isInsideResourcesRoot(const QString& path);

// The path when a regular file (not a folder) exists there, else none. Never fails.
std::optional<QString> existingResourceFile(const QString& path);
// True when anything (file, folder, link) exists there; false also when the query fails.
bool resourcePathExistsNow(const QString& path);

} // namespace zyv
