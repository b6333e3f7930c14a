#pragma once

#include "platform/async/shared_task.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ResourceDownloadService;
class ServiceContainer;
class ResourceVersionRepository;
class UpdateCheckService;
struct LocalResourceVersion;
struct ResourceUpdateStatus;

// The lookup of a game's resource pack could not finish; the text says why.
class GamePackLookupError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Which game packs of the resource manifest belong to one game, and which of them wins.
struct GamePackRules {
    QString gameId;        // listed in the entry's "gameIds" (or "game_ids"), and found in pack ids
    QString preferredId;   // the pack id that ranks first
    QString category;      // the metadata category that also marks a pack whose id names the game
    QString packName;      // for messages: "ZADAR song pack"

    bool isPack(const ResourceUpdateStatus& status) const;
    // 0 for the preferred id, 1 for an id that names the game (any case), 2 for any other.
    int rank(const QString& resourceId) const;
    // Whether an installed resource id is one of this game's packs.
    bool namesPack(const QString& resourceId) const;
};

struct GamePackServices {
    std::shared_ptr<UpdateCheckService> updates;
    std::shared_ptr<ResourceDownloadService> downloads;
    std::shared_ptr<ResourceVersionRepository> versions;

    bool complete() const { return updates && downloads && versions; }
};

// The resource services of the container, those it holds.
GamePackServices gamePackServices(ServiceContainer& services);

struct GamePackLookupOptions {
    // Without an installed pack, a failed manifest check or a manifest without the pack fails the
    // lookup (GamePackLookupError) instead of giving none.
    bool failWithoutInstalled = false;
};

// True when `folder` is an existing folder holding "manifest.json".
bool gamePackFolderHasManifest(const QString& folder);

// The folder of the first installed version of the game's pack whose folder holds a manifest.
std::optional<QString> installedGamePackFolder(const std::vector<LocalResourceVersion>& installed,
                                               const GamePackRules& rules);

// The folder of the game's pack: the best-ranked pack the server offers, downloaded, verified and
// recorded when it is not installed and current; else the installed one. A failed download passes on.
QCoro::Task<std::optional<QString>> lookUpGamePackFolder(GamePackServices services, GamePackRules rules,
                                                         GamePackLookupOptions options);

// A game's pack lookup shared by every caller while it runs and kept for good once it found a
// folder; a lookup that failed or found none is run again by the next caller. Without complete
// services there is no folder and nothing is looked up.
class SharedGamePackLookup {
public:
    SharedGamePackLookup(GamePackServices services, GamePackRules rules, GamePackLookupOptions options);

    QCoro::Task<std::optional<QString>> folder();

private:
    GamePackServices m_services;
    GamePackRules m_rules;
    GamePackLookupOptions m_options;
    SharedTask<std::optional<QString>> m_lookup;
};

// A pack's date: missing, blank or unreadable text gives none.
std::optional<UtcTime> gamePackDate(const json* value);

// A number key truncated toward zero; none when the value is not a number, or is not finite or
// beyond 64 bits (no integer stands for it).
std::optional<int64_t> gamePackInteger(const json& value);

// `relative` joined to `root` when it stays inside it (links followed); none for an empty,
// absolute or climbing path, or a link that leads out: a downloaded pack is outside text.
std::optional<QString> gamePackPathInside(const QString& root, const QString& relative);

} // namespace zyv
