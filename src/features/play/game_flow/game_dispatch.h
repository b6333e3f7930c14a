#pragma once

#include "features/play/game_flow/game_play_screen.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zyv {

class GameHomePanel;
class ServiceContainer;

// What a game's screen is built from; each game takes the parts its constructor names.
struct GameBuildArgs {
    ServiceContainer& services;
    GameMetadata metadata;
    GamePlayMode mode = GamePlayMode::play;
    std::optional<ZidizVerseSelection> verseSelection;
};

using GameScreenBuilder = std::function<QWidget*(const GameBuildArgs&)>;

// A game's own screen type, as a row of the table builds it.
template <class Screen>
QWidget* gameScreen(const GameBuildArgs& args)
{
    return new Screen(args);
}

// What the game home hands a game's own card when it builds the page.
struct GameHomePanelArgs {
    ServiceContainer& services;
    StudyScope scope;
    int revision = 0;
    // Tells the home whether verse mode is on and which verse is chosen.
    std::function<void(bool verseMode, std::optional<ZidizVerseSelection> selection)> changed;
    QWidget* parent = nullptr;
};

// What a game adds to its home page beyond what every game home shows.
struct GameHomeAdditions {
    // The card between the page actions and the start buttons; it may give none (nullptr).
    std::function<GameHomePanel*(const GameHomePanelArgs&)> panel;
    // Buttons after "How to Play", made with `parent`.
    std::function<std::vector<QWidget*>(QWidget* parent)> actions;
    // The lines of the statistics card, for a game that keeps no score: read again whenever the
    // card is. Unset, the card shows the best score, the plays and the accuracy.
    std::function<QStringList(ServiceContainer& services)> statLines;
};

// The table of game screens: one row per catalog game, in the catalog's order. Each game folder
// fills its row, and the composition root calls them all at start; a row left empty opens a start
// error, since there is no game to play.
class GameScreens {
public:
    GameScreens();

    // Fills `id`'s row with the game's own screen and what its home adds. An id that is not in
    // the table is a programming error and throws.
    void add(const QString& id, GameScreenBuilder builder, GameHomeAdditions home = {});

    // The screen for `args.metadata.id`: a test's stand-in first, then the row's own screen, else
    // a page that shows the start error of unavailableGameMessage (also for an id the table does
    // not know).
    QWidget* build(const GameBuildArgs& args) const;
    // Whether `id` opens a game's own screen (or a test's), not the start error.
    bool hasOwnScreen(const QString& id) const;
    // What the game's home adds; empty for a game that adds nothing.
    GameHomeAdditions homeAdditions(const QString& id) const;
    // The ids of the table, in the order they are compared.
    QStringList ids() const;

private:
    struct Row {
        QString id;
        GameScreenBuilder builder;   // empty: the start error
        GameHomeAdditions home;
    };
    Row* find(const QString& id);
    const Row* find(const QString& id) const;

    std::vector<Row> m_rows;
};

// The start error of a game whose row holds no screen.
QString unavailableGameMessage(const QString& title);

// The application's table, which every game page reads.
GameScreens& gameScreens();

// The game's own screen for `args.metadata.id` from the application's table.
QWidget* buildGame(const GameBuildArgs& args);
// The ids of the application's table, in the order they are compared.
QStringList gameDispatchIds();
// Whether the application's table opens `id`'s own screen; tiles and homes of the others say
// "Coming soon".
bool gameHasOwnScreen(const QString& id);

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
