#pragma once

#include "core/progression/progression_contribution_profile.h"
#include "features/play/models/game_metadata.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// The twenty-nine games, compiled in. No state: the entries are constants.
class GameCatalog {
public:
    // Every entry in display order, as a new list the caller may keep or reorder.
    static std::vector<GameMetadata> games();
    // The entry whose id equals `id` exactly (case-sensitive, untrimmed), or none.
    static std::optional<GameMetadata> byId(const QString& id);
    // The contribution profile of a game id, also of ids with no catalog entry ("monochrome");
    // the empty profile for an id none is known for.
    static ProgressionContributionProfile profileFor(const QString& id);
};

} // namespace zyv
