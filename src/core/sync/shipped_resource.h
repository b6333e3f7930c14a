#pragma once

#include <QString>

namespace zyv {

class ResourceVersionRepository;

// Records an unpacked pack shipped in the data folder (`folder`, holding its manifest.json) as the
// installed resource `resourceId` of type `resourceType`, so that it serves without a server. A pack
// downloaded since is kept while its folder exists; the shipped copy is recorded again when its
// manifest changes. A folder without a manifest records nothing; a failing store is logged.
void recordShippedResourceFolder(ResourceVersionRepository& versions, const QString& resourceId, const QString& folder,
                                 const QString& resourceType);

} // namespace zyv
