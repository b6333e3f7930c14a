#pragma once

#include <QString>

class QWidget;

namespace zyv {

// How far a game page has come since Play: still loading, showing its game, or showing its start
// error (with the message the learner reads). Read from the widgets shown, so that it holds for
// every game whatever its screen is made of.
struct GameStartState {
    enum class Kind { loading, started, error };
    Kind kind = Kind::loading;
    QString message;   // the start error's text

    // "ok", "loading" or "error:<message>", as a line of a run's log reads it.
    QString text() const;
};

// The state of the game page `page` (a GamePlayScreen, or any widget holding one).
GameStartState gameStartState(const QWidget* page);

} // namespace zyv
