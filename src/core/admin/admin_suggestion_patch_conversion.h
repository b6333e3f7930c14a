#pragma once

#include "core/admin/admin_content_patch.h"
#include "core/suggestions/user_suggestion.h"

#include <optional>

namespace zyv {

// The draft content patch a learner's suggestion stands for: a song reference for a ZADAR song
// reference suggestion, else a correction of one field of a Strong's entry, a Bible word, a verse's
// web text or a pericope heading. None when the suggestion lacks what the patch needs. Pure.
std::optional<AdminContentPatch> adminContentPatchFromSuggestion(const UserSuggestion& suggestion, UtcTime createdAt,
                                                                 const QString& createdByUserId = {});

} // namespace zyv
