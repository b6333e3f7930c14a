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
}

QString GameScreenColumn::startFailure() const
{
    auto* error = qobject_cast<GameStartError*>(m_body.data());
    return error ? error->message() : QString();
}

} // namespace zyv
