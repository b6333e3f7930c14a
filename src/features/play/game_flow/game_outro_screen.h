#pragma once

#include "core/user_data/user_data_enums.h"
#include "core/user_data/vocab_deck_candidate.h"
#include "features/play/models/game_metadata.h"
#include "features/play/models/game_result.h"
#include "features/play/services/play_result_service.h"
#include "platform/async/shared_task.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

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
    bool savesResult = true;                    // false: a stand-in's result, shown and never saved
    GameReplayBuilder replayBuilder;
    std::vector<GameReviewEntry> reviewEntries;
    // Why the game ended, where that is not the last round ("The board filled up."); shown under
    // "Complete" and on the page after it.
    QString endReason{};
};

// The page a game's route is replaced with when the game ends: it starts the save, plays the end
// sound and gives way to the review or the result screen after a second.
std::unique_ptr<Route> makeGameOutroRoute(ServiceContainer& services, GameOutroArgs args);

// Starts saving a result through the container's play-result service; none when the service cannot
// be read. A failure is logged once here and stays in the save for whoever shows it.
std::optional<PlayResultSave> startPlayResultSave(ServiceContainer& services, std::shared_ptr<const GameResult> result);

// The outro page: no app bar and no buttons, a trophy above "Complete".
class GameOutroScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 1000;

    GameOutroScreen(ServiceContainer& services, GameOutroArgs args, QWidget* parent = nullptr);

    const GameOutroArgs& args() const { return m_args; }
    // The save handed on to the review and result screens; none without a play-result service or
    // for a result that is not saved.
    const std::optional<PlayResultSave>& save() const { return m_save; }

private:
    void playEndSound();
    void step();

    ServiceContainer& m_services;
    GameOutroArgs m_args;
    std::optional<PlayResultSave> m_save;
    bool m_stepDue = false;
    bool m_stepped = false;
};

} // namespace zyv
