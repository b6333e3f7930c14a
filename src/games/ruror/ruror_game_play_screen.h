#pragma once

#include "features/play/game_flow/game_dispatch.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace zyv {

struct AnswerChoice;
class GameSession;
class RoundGameController;
class ServiceContainer;
class RoundGameFrame;
struct RoundGameLegRequest;
struct RoundGameRounds;
struct RurorRound;

// ZOZ'OR: four forms of one language, three with one morphology code and one whose code differs in
// a single dimension; the learner finds the odd one. A hint names the dimension after 3 s on a
// round; a settled round shows each form's value in that dimension and both codes, and moves on
// at a tap anywhere (in study mode also after 900 ms).
class RurorGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHintDelayMs = 3000;
    static constexpr int kHintFadeMs = 220;
    static constexpr int kStudyAdvanceMs = 900;
    static constexpr int kBadgeWidth = 132;

    explicit RurorGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~RurorGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    // The shown round's own record, or null.
    const RurorRound* round() const;
    bool hintVisible() const { return m_hintVisible; }
    QLabel* hintLabel() const { return m_hint; }
    double hintOpacity() const;
    QWidget* explanation() const { return m_explanation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HintRound {
        const GameSession* session = nullptr;
        int index = -1;
        bool operator==(const HintRound&) const = default;
    };

    static QCoro::Task<RoundGameRounds> buildLeg(QPointer<RurorGamePlayScreen> self, RoundGameLegRequest request);
    void refresh();
    // Re-arms the hint for a newly shown round; true when the round changed.
    bool ensureHintTimer();
    void showHint();
    void updateHint(bool roundChanged);
    void decorateChoice(int index, AnswerChoice& choice);
    void refreshExplanation();
    void scheduleStudyAdvance();
    void continueAfterReview();
    HintRound shownRound() const;

    ServiceContainer& m_services;
    RoundGameController* m_controller = nullptr;   // owned by the frame
    RoundGameFrame* m_frame = nullptr;
    GamePlayMode m_mode;
    QLabel* m_hint = nullptr;
    QGraphicsOpacityEffect* m_hintEffect = nullptr;
    QPropertyAnimation* m_hintFade = nullptr;
    QTimer* m_hintTimer = nullptr;
    HintRound m_hintRound;
    bool m_hintVisible = false;
    bool m_hintShown = false;   // what the hint line shows now
    bool m_hintAwaitingPaint = false;
    QWidget* m_prompt = nullptr;
    QWidget* m_explanation = nullptr;
    QLabel* m_oddDimension = nullptr;
    QLabel* m_matchingCode = nullptr;
    QLabel* m_matchingMeaning = nullptr;
    QLabel* m_oddCode = nullptr;
    QLabel* m_oddMeaning = nullptr;
    // The settled round's badges; the buttons own them while shown.
    HintRound m_badgeRound;
    std::vector<QPointer<QWidget>> m_badges;
};

} // namespace zyv
