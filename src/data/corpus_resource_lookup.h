#pragma once

#include "core/user_data/local_resource_version.h"

#include <QString>

#include <functional>
#include <optional>

namespace zyv {

// Gives the installed-resource record of the downloaded corpus, or none. Runs on the UI thread
// (the user database is read there); errors it throws reach the caller of the corpus opening.
using CorpusResourceRecordReader = std::function<std::optional<LocalResourceVersion>()>;

// The reader over the process-wide user database's `resource_versions` table.
CorpusResourceRecordReader userDatabaseCorpusRecord();

// Where a recorded resource lies: its local path, trimmed, when a regular file exists there.
std::optional<QString> resolvedResourceLocalPath(const std::optional<LocalResourceVersion>& record);

} // namespace zyv
