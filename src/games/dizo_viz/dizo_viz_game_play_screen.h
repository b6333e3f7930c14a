#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_policy.h"
#include "games/dizo_viz/dizo_viz_game.h"

#include <QPointer>
#include <QWidget>

namespace zyv {

struct AnswerChoice;
class RoundGameFrame;

// DI'ZO VIZ: four accent names, each with a mark; the learner finds the one written with another
// accent's mark. The picked button then shows the name with its own mark and its level.
class DizoVizGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kAdvanceDelay = std::chrono::milliseconds(2000);
    static inline const QString kTaskKind = QStringLiteral("dizo-viz.mark-pair-discrimination");
    static inline const QString kNoNewPromptsText = QStringLiteral("No new cantillation prompts are available.");

    // `hooks` replace the controller's defaults (tests script the clock and the capture).
    explicit DizoVizGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks = {},
                                   QWidget* parent = nullptr);

    static RoundGamePolicy policy();

    RoundGameController& controller() const;
    RoundGameFrame* frame() const { return m_frame; }
    const DizoVizRound* round() const;

private:
    void answered(bool correct, bool resolved);
    void decorate(int index, AnswerChoice& choice);

    RoundGameFrame* m_frame = nullptr;
    QPointer<RoundGameController> m_controller;
    bool m_continuationFailed = false;   // the next batch could not load: the last round stays
};

} // namespace zyv
