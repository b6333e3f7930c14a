#pragma once

#include "features/play/game_flow/game_play_screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QGridLayout;
class QVBoxLayout;

namespace zyv {

class GamePauseAction;
class GamePauseScope;

// The opaque menu over a paused game: its title, an optional notice, Resume, Restart and Quit.
class GamePauseMenu final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onResume;
        std::function<void()> onRestart;
        std::function<void()> onQuit;
    };

    GamePauseMenu(const QString& title, const QString& notice, Actions actions, QWidget* parent = nullptr);
};

// Owns the paused state of a game page. The page asks it before leaving (a back attempt pauses
// instead); while paused the game takes no input and reads paused through the scope, and the menu
// covers it. The paused state lives here, outside the game it holds, so a game reloaded below it
// keeps it.
class PausableGamePlayRoute final : public QWidget {
    Q_OBJECT
public:
    PausableGamePlayRoute(ServiceContainer& services, GameMetadata metadata, GamePlayMode mode, QString notice,
                          QWidget* parent = nullptr);

    bool paused() const { return m_paused; }
    bool allowPop() const { return m_allowPop; }
    const QString& notice() const { return m_notice; }
    GamePauseScope* pauseScope() const { return m_scope; }
    GamePauseMenu* menu() const { return m_menu; }
    QWidget* child() const { return m_child; }

    // Puts a new game subtree in place of the old one, which is discarded.
    void setChild(QWidget* child);
    void setNotice(QString notice);

    void pause();
    void resume();
    // Replaces the page with a fresh game of the same metadata and mode (no verse selection).
    void restart();
    // Lets the page go and leaves it.
    void quit();

private:
    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    QString m_notice;
    bool m_paused = false;
    bool m_allowPop = false;
    GamePauseScope* m_scope = nullptr;
    QWidget* m_gameLayer = nullptr;
    QVBoxLayout* m_gameColumn = nullptr;
    QGridLayout* m_stack = nullptr;
    QPointer<QWidget> m_child;
    QPointer<GamePauseMenu> m_menu;
};

} // namespace zyv
