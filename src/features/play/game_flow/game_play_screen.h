#pragma once

#include "features/play/games/verse_passage.h"
#include "features/play/models/game_metadata.h"

#include <QString>

#include <memory>
#include <optional>

namespace zyv {

class Route;
class ServiceContainer;

enum class GamePlayMode { play, study };

// "play" or "study": part of the key a running game is rebuilt by.
QString gamePlayModeName(GamePlayMode mode);

// Where the gloss game's verse mode starts: a passage the learner picked on the game home
// (continuation false) or the verse cursor its own replay continues from (continuation true).
struct ZidizVerseSelection {
    PassageReference passage;
    bool continuation = false;

    bool operator==(const ZidizVerseSelection&) const = default;
};

// The routed page every game runs in: pushed by the game home's Play and Study, by Restart in the
// pause menu, by Replay on the result screen and by the gloss game's own replay.
std::unique_ptr<Route> makeGamePlayRoute(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode,
                                         std::optional<ZidizVerseSelection> verseSelection = std::nullopt);

} // namespace zyv
