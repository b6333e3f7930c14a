#pragma once

#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_screen_column.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace zyv {

class GameStatusBar;
class LabeledLinearProgressIndicator;

// A game screen's app bar title: the catalog title, " Study" added in study mode.
QString gameScreenTitle(const QString& title, GamePlayMode mode);

// What a game screen stands in: its app bar (gameScreenTitle) above
// one body that is replaced whole: the loading message, the start-error panel, the game.
class GameScreenFrame {
public:
    // Lays the screen out; the body starts as "Loading game...".
    GameScreenFrame(QWidget* screen, const GameMetadata& metadata, GamePlayMode mode);

    GameAppBar* appBar() const { return m_column.appBar(); }
    QWidget* body() const { return m_column.body(); }
    void showBody(QWidget* body) { m_column.showBody(body); }
    QString startFailure() const { return m_column.startFailure(); }

private:
    GameScreenColumn m_column;
};

// The head of a game's column: the compact status bar at the right and, in study mode, the
// "Study mode" label and the bar shown while the next leg loads.
struct GameStatusHeader {
    GameStatusBar* status = nullptr;
    QLabel* studyLabel = nullptr;                          // study mode only
    LabeledLinearProgressIndicator* nextProgress = nullptr;   // study mode only

    static GameStatusHeader add(QVBoxLayout* column, QWidget* parent, GamePlayMode mode);
    // The study label reads `loadingText` and the bar shows while the next leg loads.
    void setLoadingNext(bool loading, const QString& loadingText) const;
};

} // namespace zyv
