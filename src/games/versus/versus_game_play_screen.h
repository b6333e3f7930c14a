#pragma once

#include "features/play/game_flow/round_game_controller.h"

#include <QWidget>

class QLabel;

namespace zyv {

class AppButton;
class RoundGameFrame;
class VerseContextPanel;
struct GameBuildArgs;
struct VersusRound;

// VERSUS: a reference written the Hebrew way (the book's own name, chapter and verse in letters)
// and two ordinary references of that book; after the right one, the verse's English text with
// links into the reader and "Next".
class VersusGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    explicit VersusGamePlayScreen(const GameBuildArgs& args);

    RoundGameController* controller() const { return m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    const VersusRound* round() const;
    QLabel* promptLabel() const { return m_prompt; }
    VerseContextPanel* versePanel() const { return m_panel; }
    AppButton* nextButton() const { return m_next; }

private:
    static QCoro::Task<RoundGameRounds> buildLeg(ServiceContainer& services, QPointer<QWidget> screen,
                                                 RoundGameLegRequest request);
    void refresh();

    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_instruction = nullptr;
    VerseContextPanel* m_panel = nullptr;
    AppButton* m_next = nullptr;
    const void* m_panelRound = nullptr;   // the round the panel shows
};

} // namespace zyv
