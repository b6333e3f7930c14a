#pragma once

#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/models/game_metadata.h"
#include "games/ruzod/ruzod_game.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QButtonGroup;
class QLabel;

namespace zyv {

class AppButton;
class ChipButton;
class PericopeHeadingRepository;
class RoundGameFrame;
class VerseContextPanel;
struct GameBuildArgs;

// RUZOD: a passage or a section heading and its reference, asked one way and then the other; a
// "Headings"/"Verses" choice above the game restarts it in the other dataset until a question is
// settled. Answers send no evidence: each tap goes to the session, the scoped-task record and the
// session's verse-context answers.
class RuzodGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    explicit RuzodGamePlayScreen(const GameBuildArgs& args);
    ~RuzodGamePlayScreen() override;

    RuzodDataset dataset() const { return m_dataset; }
    // Restarts the game in the other dataset: a new leg and session, the points so far dropped.
    void setDataset(RuzodDataset dataset);

    RoundGameController* controller() const { return m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    const RuzodRound* round() const;
    QButtonGroup* datasetGroup() const { return m_group; }
    ChipButton* datasetChip(RuzodDataset dataset) const;
    QLabel* promptLabel() const { return m_prompt; }
    QLabel* instructionLabel() const { return m_instruction; }
    VerseContextPanel* versePanel() const { return m_panel; }
    AppButton* nextButton() const { return m_next; }

private:
    struct Leg {
        ServiceContainer* services = nullptr;
        QPointer<RuzodGamePlayScreen> screen;
        uint64_t generation = 0;
        RuzodDataset dataset = RuzodDataset::headings;
        std::shared_ptr<PericopeHeadingRepository> headings;
    };
    static QCoro::Task<RoundGameRounds> buildLeg(Leg leg, RoundGameLegRequest request);
    static QCoro::Task<std::vector<RuzodRound>> headingRounds(Leg leg, RoundGameLegRequest request);
    static QCoro::Task<std::vector<RuzodRound>> verseRounds(Leg leg, RoundGameLegRequest request);

    void startGame();
    QWidget* makeDatasetControl();
    void answered(bool correct);
    void refresh();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    std::shared_ptr<PericopeHeadingRepository> m_headings;
    RuzodDataset m_dataset = RuzodDataset::headings;
    // Raised by every dataset change: a leg built under an older one is dropped.
    uint64_t m_generation = 0;

    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    QButtonGroup* m_group = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_instruction = nullptr;
    VerseContextPanel* m_panel = nullptr;
    AppButton* m_next = nullptr;
    const void* m_panelRound = nullptr;
};

} // namespace zyv
