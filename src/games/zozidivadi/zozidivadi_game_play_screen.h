#pragma once

#include "features/play/game_flow/round_game_controller.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zyv {

struct GameBuildArgs;
class RoundGameFrame;
class ServiceContainer;
struct ZozidivadiRound;

// The decoding game: a written word with its verse link and two transliterations. A round stays
// open until the right one is picked and moves on 900 ms later; each round's first answer is its
// deck assessment.
class ZozidivadiGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    // `hooks` stand in for the session factory, the capture hook or the clock (tests).
    explicit ZozidivadiGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks = {});

    static RoundGamePolicy policy();
    static constexpr std::chrono::milliseconds kAdvanceDelay{900};

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    // The shown round's builder record; null while nothing is shown.
    const ZozidivadiRound* round() const;
    // The round ids whose deck assessment is recorded for the shown round.
    const QSet<QString>& recordedQuestionIds() const { return m_recordedQuestionIds; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void answered(bool correct);
    void recordStudyQuestion(const ZozidivadiRound& round, bool correct);
    void updatePromptFont();

    ServiceContainer& m_services;
    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    QLabel* m_prompt = nullptr;
    QVBoxLayout* m_linkSlot = nullptr;
    QWidget* m_link = nullptr;
    QLabel* m_instruction = nullptr;
    const void* m_shownSession = nullptr;
    int m_shownRound = -1;
    QSet<QString> m_recordedQuestionIds;
};

} // namespace zyv
