#pragma once

#include "features/play/services/play_feedback_cue.h"
#include "games/divav/divav_game.h"

#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

class GameSession;

// The mark a wrong gate leaves on the road: the car's lane and track position at the miss.
struct DivavSkidTrail {
    DivavLane lane = DivavLane::center;
    double distance = 0;
    bool operator==(const DivavSkidTrail&) const = default;
};

// One loaded drive: its session, the rounds in play order and a track position per round.
struct DivavDrive {
    std::shared_ptr<GameSession> session;
    std::vector<DivavRound> rounds;
    std::vector<double> gateDistances;
};

// The drive itself, without a widget: the countdown, the car's motion frame by frame, the lane
// input, the arrangement and judging of each gate, points, cues and the finish bonus. The screen
// feeds it ticker frames and keys and shows what it reads back.
class DivavRace {
public:
    static constexpr double kViewDepth = 420;
    static constexpr double kStartSpeed = 72;
    static constexpr double kTopSpeed = 288;
    static constexpr double kLowestSpeed = 36;
    static constexpr double kCoastSpeed = 57.6;
    static constexpr double kFinishBeyondLastGate = 320;
    static constexpr double kCoastBeyondFinish = 520;
    static constexpr double kTrailKeep = 680;
    static constexpr double kSteerTilt = 0.34;
    // A stalled frame (a window drag, a busy machine) drives no further than this: gates must not
    // be judged on answers the car never got to see.
    static constexpr double kLongestFrame = 0.1;
    static constexpr auto kCountdownStep = std::chrono::milliseconds(850);
    static constexpr auto kSteerHold = std::chrono::milliseconds(260);
    static constexpr auto kFinishCoast = std::chrono::milliseconds(3000);

    struct Hooks {
        std::function<void(PlayFeedbackCue)> cue;
        // A judged gate, for the deck and focus scores.
        std::function<void(const DivavRound& round, bool correct)> gate;
        // The car crossed the finish line; the screen lets it coast, then ends the drive.
        std::function<void()> finishLine;
        // Monotonic time: the finish bonus counts the seconds since the race started.
        std::function<std::chrono::milliseconds()> clock;
        // A uniform draw in [0, 1) for the keep rule; none draws from a generator of its own.
        std::function<double()> keepDraw;
    };

    DivavRace(DivavDrive drive, bool study, std::shared_ptr<QSet<QString>> excludedRoundIds, Hooks hooks);

    const DivavDrive& drive() const { return m_drive; }
    GameSession& session() const { return *m_drive.session; }

    // Red lamp and its beep; amber, green and the race follow on the ticker's frames.
    void startCountdown();
    // One ticker frame, `elapsed` since the ticker started. Paused frames drive nothing, and the
    // first frame after a pause change only takes its time.
    void tick(std::chrono::milliseconds elapsed, bool paused);
    // The ticker was stopped (a hidden stage): its next frame only takes its time.
    void forgetLastFrame() { m_lastFrame.reset(); }

    // Left/right arrows, A/D and 1/2/3; auto-repeated presses of a held key are no new choice.
    bool handleKey(int key, bool autoRepeat);
    void selectLane(DivavLane lane);
    void moveLane(int step);

    void setLoadingNextLeg(bool loading) { m_loadingNextLeg = loading; }
    bool loadingNextLeg() const { return m_loadingNextLeg; }
    // After the coast: true when the drive should now end (once).
    bool completeFinishCoast();
    void markFinished() { m_finished = true; }

    // The round of gate `index` with its lanes as arranged for the car (fixed at first use).
    const DivavRound* roundForIndex(int index);
    const DivavRound* activeRound() { return roundForIndex(m_gateIndex); }
    double activeGateDistance() const;
    double courseDistance() const;
    double feedbackProgress() const;

    int gateIndex() const { return m_gateIndex; }
    int roundCount() const { return int(m_drive.rounds.size()); }
    // "g/n" with g the next gate, at most n.
    QString progressText() const;
    double distance() const { return m_distance; }
    double speed() const { return m_speed; }
    double raceTime() const { return m_raceTime; }
    double steer() const { return m_steer; }
    int streak() const { return m_streak; }
    DivavLane lane() const { return m_lane; }
    std::optional<DivavLane> feedbackLane() const { return m_feedbackLane; }
    std::optional<DivavLane> feedbackCorrectLane() const { return m_feedbackCorrectLane; }
    std::optional<bool> feedbackCorrect() const { return m_feedbackCorrect; }
    const std::vector<DivavSkidTrail>& skidTrails() const { return m_skidTrails; }
    int countdownStep() const { return m_countdownStep; }
    bool countdownStarted() const { return m_countdownStarted; }
    bool racing() const { return m_racing; }
    bool finishing() const { return m_finishing; }
    bool finished() const { return m_finished; }
    int arrangedGates() const { return m_arrangedGates; }
    int keptGates() const { return m_keptGates; }
    std::optional<int64_t> finishBonus() const { return m_finishBonus; }

    // Test hooks: a drive state set directly.
    void setSpeedForTest(double speed) { m_speed = speed; }
    void setLaneForTest(DivavLane lane) { m_lane = lane; }

private:
    void startRace();
    void drive(double dt);
    void resolveGate(const DivavRound& round);
    void finishSoon();
    bool shouldKeepCorrectAnswerInCurrentLane();
    void cue(PlayFeedbackCue which) const;
    std::chrono::milliseconds now() const;

    DivavDrive m_drive;
    bool m_study = false;
    std::shared_ptr<QSet<QString>> m_excluded;
    Hooks m_hooks;
    std::mt19937 m_random;

    std::optional<std::chrono::milliseconds> m_lastFrame;
    std::chrono::milliseconds m_frameAt{0};
    std::chrono::milliseconds m_countdownTime{0};
    std::optional<std::chrono::milliseconds> m_steerUntil;
    std::optional<std::chrono::milliseconds> m_raceStartedAt;
    bool m_paused = false;

    int m_gateIndex = 0;
    double m_distance = 0;
    double m_speed = kStartSpeed;
    double m_raceTime = 0;
    double m_steer = 0;
    int m_streak = 0;
    DivavLane m_lane = DivavLane::center;
    std::optional<DivavLane> m_feedbackLane;
    std::optional<DivavLane> m_feedbackCorrectLane;
    std::optional<bool> m_feedbackCorrect;
    std::optional<double> m_feedbackEndsAt;
    std::vector<DivavSkidTrail> m_skidTrails;
    std::map<int, DivavRound> m_arranged;
    int m_arrangedGates = 0;
    int m_keptGates = 0;
    int m_countdownStep = 0;
    bool m_countdownStarted = false;
    bool m_racing = false;
    bool m_finishing = false;
    bool m_finished = false;
    bool m_loadingNextLeg = false;
    std::optional<int64_t> m_finishBonus;
};

} // namespace zyv
