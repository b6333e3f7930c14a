/*
 * Stacks the app bar over one replaceable body and keeps the bar's playing state in step with
 * whether that body is a start error.
 */
#include "features/play/game_flow/game_screen_column.h"

#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_start_error.h"

#include <QVBoxLayout>
#include <QWidget>

namespace zyv {

GameScreenColumn::GameScreenColumn(QWidget* screen, const QString& title, GameAppBar::Options options)
{
    m_layout = new QVBoxLayout(screen);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_appBar = new GameAppBar(title, options, screen);
    m_layout->addWidget(m_appBar);
}

void GameScreenColumn::showBody(QWidget* body)
{
    replaceGameBody(m_layout, m_body, body);
    // A game that could not start has nothing to pause: its bar leads back.
    const bool failed = qobject_cast<GameStartError*>(body) != nullptr;
    // The bar is touched only when an error appears or gives way: loading to game changes nothing,
    // while error to game calls setPlaying(false), then setPlaying(true).
    if (failed || m_showsStartError)
        m_appBar->setPlaying(!failed);
    m_showsStartError = failed;
}

QString GameScreenColumn::startFailure() const
{
    auto* error = qobject_cast<GameStartError*>(m_body.data());
    return error ? error->message() : QString();
}

} // namespace zyv
