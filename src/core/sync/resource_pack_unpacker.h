#pragma once

#include "core/sync/resource_model.h"

#include <QString>

#include <optional>

namespace zyv {

// A ZIP entry name made safe to join under a folder: backslashes become slashes and "." and ".."
// segments and repeated slashes collapse. None when the name could leave the folder (".", "..",
// "../...", "/..."); an empty text for an empty name.
std::optional<QString> normalizedPackEntryName(const QString& name);

// Unpacks the pack ZIP `zipPath` of `entry` into "<safe id>.dir" inside `versionDir`, through a
// temporary "<safe id>.dir.extract" folder that replaces the target only when every entry was
// written. Checks the pack's manifest.json first; refuses a second entry of a name already
// written, an entry of more than 512 MB and a pack that unpacks to more than 8 times its archive or
// 2 GB. The archive is read from its file entry by entry, each streamed to disk: memory stays small
// whatever the pack's size. Gives the target folder. Throws ResourceDownloadException; leaves no
// temporary folder behind. Runs on the calling thread.
QString unpackResourcePack(const QString& zipPath, const ResourceManifestEntry& entry, const QString& versionDir);

} // namespace zyv
