#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/play_feedback_cue.h"
#include "games/divav/divav_game.h"
#include "games/divav/divav_race.h"
#include "games/divav/divav_ticker.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace zyv {

class DivavStage;
class GameFeedbackTimer;
class GameScreenFrame;
class GameSession;
class GameStatusBar;

// What tests replace in the DIVAV screen; each default is the real one.
struct DivavScreenOptions {
    std::function<std::unique_ptr<DivavTicker>(QObject* owner)> ticker;
    std::function<std::chrono::milliseconds()> clock;   // monotonic
    // The rounds of one drive; default: from the scope's pool over the corpus.
    std::function<QCoro::Task<DivavRoundSet>(DivavDriveRequest request)> rounds;
    // Where the cues go; default: the feedback service, not waited for.
    std::function<void(PlayFeedbackCue)> cue;
    std::function<double()> keepDraw;
};

// DIVAV: the learner steers a car down a three-lane road; at each gate the answer is the lane the
// car is in. Play mode ends on the outro; study mode drives on, leg after leg.
class DivavGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    explicit DivavGamePlayScreen(const GameBuildArgs& args, DivavScreenOptions options = {},
                                 QWidget* parent = nullptr);
    ~DivavGamePlayScreen() override;

    DivavRace* race() const { return m_race.get(); }
    GameSession* session() const;
    DivavStage* stage() const { return m_stage; }
    GameStatusBar* statusBar() const { return m_status; }
    QLabel* studyLabel() const { return m_studyLabel; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool loadingNextLeg() const { return m_loadingNextLeg; }
    bool finished() const { return m_finished; }
    DivavTicker* ticker() const { return m_ticker.get(); }
    const QSet<QString>& excludedRoundIds() const { return *m_excluded; }

    // The drive seen from outside: the gate's prompt and its three lane signs, offered in the last
    // seconds of the approach, where the lane taken is judged soon after the tap.
    static constexpr double kProbeApproachSeconds = 3;
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeEndLeg() override;

private:
    static QCoro::Task<> runLoad(QPointer<DivavGamePlayScreen> self);
    static QCoro::Task<DivavDrive> load(QPointer<DivavGamePlayScreen> self);
    static QCoro::Task<> loadNextStudyLeg(QPointer<DivavGamePlayScreen> self);

    bool mounted() const;
    bool paused() const;
    GameHookContext context() const;
    void installDrive(DivavDrive drive);
    void frame(std::chrono::milliseconds elapsed);
    void updateTicker();
    void refresh();
    void playCue(PlayFeedbackCue cue);
    void finishLine();
    void completeFinishCoast();
    void finish();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    DivavScreenOptions m_options;
    std::unique_ptr<DivavTicker> m_ticker;
    StudyExclusions m_excluded = std::make_shared<QSet<QString>>();

    std::unique_ptr<DivavRace> m_race;
    std::optional<QString> m_loadError;
    bool m_loadingNextLeg = false;
    bool m_finished = false;
    bool m_stageVisible = false;
    bool m_driveOver = false;   // the coast is over: the ticker stays stopped
    std::unique_ptr<GameFeedbackTimer> m_finishTimer;

    std::unique_ptr<GameScreenFrame> m_frame;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    DivavStage* m_stage = nullptr;
};

} // namespace zyv
