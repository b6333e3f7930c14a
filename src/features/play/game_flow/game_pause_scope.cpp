/*
 * Publishes a game page's paused flag and its pause and quit actions to the widgets below the
 * provider, which look them up through the static of() methods.
 */
#include "features/play/game_flow/game_pause_scope.h"

namespace zyv {

GamePauseScope::GamePauseScope(QWidget* provider, bool paused) : WidgetScopeValue(provider), m_paused(paused) {}

void GamePauseScope::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // Stored before the signal, so a slot that calls paused() or isPaused() reads the new value.
    m_paused = paused;
    emit pausedChanged(paused);
}

GamePauseScope* GamePauseScope::of(const QWidget* widget)
{
    return nearest<GamePauseScope>(widget);
}

bool GamePauseScope::isPaused(const QWidget* widget)
{
    const auto* scope = of(widget);
    return scope && scope->paused();
}

GamePauseAction::GamePauseAction(QWidget* provider, std::function<void()> pause, std::function<void()> quit)
    : WidgetScopeValue(provider), m_pause(std::move(pause)), m_quit(std::move(quit))
{
}

// An empty callback is allowed and makes the call do nothing, as in quit().
void GamePauseAction::pause() const
{
    if (m_pause)
        m_pause();
}

void GamePauseAction::quit() const
{
    if (m_quit)
        m_quit();
}

GamePauseAction* GamePauseAction::of(const QWidget* widget)
{
    return nearest<GamePauseAction>(widget);
}

} // namespace zyv

#include "moc_game_pause_scope.cpp"
