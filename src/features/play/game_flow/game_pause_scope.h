#pragma once

#include "shared/widgets/widget_scope_value.h"

#include <functional>

namespace zyv {

// The paused flag of a game page, published to everything below the widget that provides it.
// Timed pieces of a game (its clock, one-shot timers, answer animations) read the nearest one and
// follow pausedChanged, which fires only when the flag really changes.
class GamePauseScope final : public WidgetScopeValue {
    Q_OBJECT
public:
    explicit GamePauseScope(QWidget* provider, bool paused = false);

    bool paused() const { return m_paused; }
    void setPaused(bool paused);

    // The nearest scope above (or on) a widget, or null.
    static GamePauseScope* of(const QWidget* widget);
    // The flag of the nearest scope; false when the widget has none above it.
    static bool isPaused(const QWidget* widget);

signals:
    void pausedChanged(bool paused);

private:
    bool m_paused;
};

// The pause and quit actions of the enclosing pause route, reached by the game's app bar. Finding
// none means the game runs outside a pause route.
class GamePauseAction final : public WidgetScopeValue {
    Q_OBJECT
public:
    GamePauseAction(QWidget* provider, std::function<void()> pause, std::function<void()> quit);

    void pause() const;
    void quit() const;

    static GamePauseAction* of(const QWidget* widget);

private:
    std::function<void()> m_pause;
    std::function<void()> m_quit;
};

} // namespace zyv
