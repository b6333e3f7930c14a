#pragma once

#include "core/user_data/user_data_enums.h"
#include "core/user_data/vocab_deck_candidate.h"
#include "features/play/models/game_metadata.h"
#include "features/play/models/game_result.h"
#include "features/play/services/play_result_service.h"
#include "platform/async/shared_task.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class Route;
class ServiceContainer;

// One item a game asked about, listed on the review screen after the game.
struct GameReviewEntry {
    QString label;    // the item as asked, usually the word itself
    QString answer;   // the expected answer or gloss
    bool correct = false;
    std::optional<QString> detail;       // a short second line ("Across", "LXX equivalent")
    std::optional<QString> lexiconKey;   // the item's identity in the deck selection
    std::optional<VocabDeckCandidate> deckCandidate;
    std::optional<QColor> labelColor;
    std::optional<BiblicalLanguage> language;
};

// The one save of a finished game, awaited by the outro, the review and the result screen alike.
using PlayResultSave = SharedTask<PlayResultSaveResult>;

// Builds the page "Replay" opens instead of a new play-mode game.
using GameReplayBuilder = std::function<std::unique_ptr<Route>(ServiceContainer&)>;

struct GameOutroArgs {
    GameMetadata metadata;
    std::shared_ptr<const GameResult> result;
    bool playEndSound = true;
    std::optional<PlayResultSave> saveFuture;   // a save the game already started or finished
    GameReplayBuilder replayBuilder;
    std::vector<GameReviewEntry> reviewEntries;
};

// The page a game's route is replaced with when the game ends: it starts the save, plays the end
// sound and gives way to the review or the result screen after a second.
std::unique_ptr<Route> makeGameOutroRoute(ServiceContainer& services, GameOutroArgs args);

} // namespace zyv
