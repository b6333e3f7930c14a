#pragma once

#include "features/play/game_flow/round_game_controller.h"

#include <QWidget>

class QLabel;

namespace zyv {

struct GameBuildArgs;
class AppButton;
class RoundGameFrame;
struct ViveviRound;

// The odd-one-out game of Strong's families: four forms, three of one family; the family and the
// odd form's key are explained from the first miss on, and a settled round waits for Continue.
class ViveviGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    // `hooks` stand in for the session factory, the capture hook or the clock (tests).
    explicit ViveviGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks = {});

    static RoundGamePolicy policy();

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    // The shown round's builder record; null while nothing is shown.
    const ViveviRound* round() const;

private:
    void refresh();

    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    QWidget* m_explanation = nullptr;
    QLabel* m_family = nullptr;
    QLabel* m_odd = nullptr;
    AppButton* m_continue = nullptr;
};

} // namespace zyv
