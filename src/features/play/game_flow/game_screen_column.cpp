#include "features/play/game_flow/game_screen_column.h"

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
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_layout->addWidget(body, 1);
    body->show();
}

} // namespace zyv
