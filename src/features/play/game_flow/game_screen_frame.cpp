/*
 * Builds the shared surroundings of a game screen: its title, its column with a first loading
 * body, and the status header placed at the top of a game's own layout. The play mode is fixed
 * when these are built; later updates go through the pointers the header keeps.
 */
#include "features/play/game_flow/game_screen_frame.h"

#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/loading_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

QString gameScreenTitle(const QString& title, GamePlayMode mode)
{
    return mode == GamePlayMode::study ? title + QStringLiteral(" Study") : title;
}

GameScreenFrame::GameScreenFrame(QWidget* screen, const GameMetadata& metadata, GamePlayMode mode)
    : m_column(screen, gameScreenTitle(metadata.title, mode))
{
    showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, screen));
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
    // Outside study mode both pointers stay null, which setLoadingNext() relies on to do nothing
    // there.
    if (mode == GamePlayMode::study) {
        header.studyLabel = styledLabel(QStringLiteral("Study mode"), GameTextStyle::bodyMedium, parent);
        header.studyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(header.studyLabel);
        header.nextProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, parent);
        // Starts hidden, since the bar belongs to the wait for a next leg.
        header.nextProgress->hide();
        column->addWidget(header.nextProgress);
    }
    return header;
}

void GameStatusHeader::setLoadingNext(bool loading, const QString& loadingText) const
{
    // Only the label takes `loadingText`; the bar keeps its own caption. Passing false restores
    // the "Study mode" text.
    if (studyLabel)
        studyLabel->setText(loading ? loadingText : QStringLiteral("Study mode"));
    if (nextProgress)
        nextProgress->setVisible(loading);
}

} // namespace zyv
