#pragma once

#include "features/play/game_flow/game_play_screen.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zyv {

class ServiceContainer;

// What a game's screen is built from; each game takes the parts its constructor names.
struct GameBuildArgs {
    ServiceContainer& services;
    GameMetadata metadata;
    GamePlayMode mode = GamePlayMode::play;
    std::optional<ZidizVerseSelection> verseSelection;
};

using GameScreenBuilder = std::function<QWidget*(const GameBuildArgs&)>;

// The game's own screen for `args.metadata.id`; an id the table does not know gets the
// scaffolded screen.
QWidget* buildGame(const GameBuildArgs& args);
// The ids of the dispatch table, in the order they are compared.
QStringList gameDispatchIds();

// Stands another screen in one row of the table for as long as it lives (a test's game, or a game
// whose screen is on its way). Overrides of the same id nest: the newest wins, and its end brings
// back the one before.
class ScopedGameScreenOverride {
public:
    ScopedGameScreenOverride(QString id, GameScreenBuilder builder);
    ~ScopedGameScreenOverride();
    ScopedGameScreenOverride(const ScopedGameScreenOverride&) = delete;
    ScopedGameScreenOverride& operator=(const ScopedGameScreenOverride&) = delete;

private:
    QString m_id;
    std::optional<GameScreenBuilder> m_previous;
};

} // namespace zyv
