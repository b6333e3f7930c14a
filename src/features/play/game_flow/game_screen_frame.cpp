#include "features/play/game_flow/game_screen_frame.h"

#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/loading_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

GameScreenFrame::GameScreenFrame(QWidget* screen, const GameMetadata& metadata, GamePlayMode mode)
    : m_screen(screen), m_layout(new QVBoxLayout(screen))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const QString title = mode == GamePlayMode::study ? metadata.title + QStringLiteral(" Study") : metadata.title;
    m_appBar = new GameAppBar(title, GameAppBar::Options{}, screen);
    m_layout->addWidget(m_appBar);
    showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, screen));
}

void GameScreenFrame::showBody(QWidget* body)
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

GameStatusHeader GameStatusHeader::add(QVBoxLayout* column, QWidget* parent, GamePlayMode mode)
{
    GameStatusHeader header;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    GameStatusBar::Values values;
    values.compact = true;
    header.status = new GameStatusBar(values, parent);
    row->addWidget(header.status);
    column->addLayout(row);
    if (mode == GamePlayMode::study) {
        header.studyLabel = styledLabel(QStringLiteral("Study mode"), GameTextStyle::bodyMedium, parent);
        header.studyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(header.studyLabel);
        header.nextProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, parent);
        header.nextProgress->hide();
        column->addWidget(header.nextProgress);
    }
    return header;
}

void GameStatusHeader::setLoadingNext(bool loading, const QString& loadingText) const
{
    if (studyLabel)
        studyLabel->setText(loading ? loadingText : QStringLiteral("Study mode"));
    if (nextProgress)
        nextProgress->setVisible(loading);
}

} // namespace zyv
