#pragma once

#include "features/play/models/game_metadata.h"
#include "games/abagada/abagada_loop_loading.h"
#include "games/abagada/abagada_scoring_controller.h"
#include "ui/route_observer.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class AbagadaChallengeStage;
class AbagadaChallengeStatus;
class AppButton;
class AudioPlaybackService;
class PlayFeedbackService;
class ScoringPromptObserver;
class ServiceContainer;

// What both Abagada screens show while they load: an icon, a title, a spinner and a detail line.
class AbagadaLoadingPanel final : public QWidget {
    Q_OBJECT
public:
    AbagadaLoadingPanel(const QString& title, const QString& detail, QWidget* parent = nullptr);
    QString title() const;
    void setTitle(const QString& title);

private:
    QLabel* m_title = nullptr;
};

// The row above the rounds: the language, the band's title, how far the band has come and, when
// the scope names no language, a button that goes back to the language choice.
class AbagadaCurrentLevelSummary final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString language;
        QString bandTitle;
        double advanceRatio = 0.0;
        QString remainingLabel;
        bool showProgress = true;
        bool languageChange = false;
    };

    explicit AbagadaCurrentLevelSummary(QWidget* parent = nullptr);
    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    QToolButton* changeButton() const { return m_change; }

signals:
    void languageChangeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values m_values;
    QLabel* m_icon = nullptr;
    QLabel* m_language = nullptr;
    QLabel* m_band = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_remaining = nullptr;
    QToolButton* m_change = nullptr;
};

struct AbagadaLoopScreenInputs {
    GameMetadata game;
    std::shared_ptr<AbagadaCardPackRepository> packs;
    std::shared_ptr<AbagadaProgressRepository> progress;
    std::shared_ptr<const AbagadaCardPack> pack;
    QString language;
    StudyScope scope;
    std::optional<int> levelLimit;
    std::function<void()> languageChange;   // none when the scope names a language
};

// What a test may set: the monotonic clock of the countdown, and the challenge's draws.
struct AbagadaLoopScreenOptions {
    std::function<std::chrono::milliseconds()> clock;   // default: a steady clock
    std::optional<uint32_t> seed;
};

// The playing surface: loop after loop, it loads a band's cards, shows its review sounds once,
// asks up to seven timed rounds and saves the loop as a game score, then loads the next loop.
// Late continuations never act on a newer round: each checks, after every await, the round entry,
// feedback and audio counters and the loop generation that were current when it started.
class AbagadaLoopScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    enum class RoundPhase { idle, preparingPrompt, playingPrompt, acceptingAnswer, showingFeedback, complete };

    static constexpr std::chrono::milliseconds kRoundTime{6000};
    static constexpr std::chrono::milliseconds kTick{100};
    static constexpr std::chrono::milliseconds kWrittenPromptDelay{500};
    static constexpr std::chrono::milliseconds kAdvanceDelay{700};
    static constexpr std::chrono::milliseconds kEncourageDelay{300};
    static constexpr std::chrono::milliseconds kPausedRecheck{150};

    AbagadaLoopScreen(ServiceContainer& services, AbagadaLoopScreenInputs inputs, AbagadaLoopScreenOptions options = {},
                      QWidget* parent = nullptr);
    ~AbagadaLoopScreen() override;

    // New inputs: a change of the language, pack, scope payload or level limit starts a new loop.
    void setInputs(AbagadaLoopScreenInputs inputs);

    // What the learner does.
    void answer(const QString& choice);
    void replay();
    void openReview();
    void continueLoop();

    // What a test reads.
    const AbagadaLoopLoadResult* loop() const { return m_loop.get(); }
    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    RoundPhase roundPhase() const { return m_phase; }
    bool answerReady() const { return m_answerReady; }
    bool feedbackShowing() const { return m_feedbackShowing; }
    const QSet<QString>& rejectedAnswers() const { return m_rejected; }
    const std::optional<QString>& revealedAnswer() const { return m_revealed; }
    std::chrono::milliseconds timeRemaining() const { return m_timeRemaining; }
    bool countdownRunning() const { return m_challengeTimer.isActive(); }
    bool supportMode() const { return m_supportMode; }
    int correctRun() const { return m_correctRun; }
    int missesSinceCorrect() const { return m_missesSinceCorrect; }
    int loopGeneration() const { return m_generation; }
    std::optional<int> fixedBandIndex() const { return m_fixedBandIndex; }
    bool bandReviewScheduled() const { return m_bandReviewScheduled; }
    bool reviewOpen() const { return m_reviewOpen; }
    const std::optional<QString>& lastBandReviewKey() const { return m_lastBandReviewKey; }
    bool scoreSaved() const { return m_scoreSaved; }
    AbagadaScoringController& scoringController() const { return *m_controller; }
    // The round on the stage: the feedback round, else the current one, else the last.
    std::optional<AbagadaChallengeRound> displayedRound() const;
    AbagadaChallengeStage* stage() const { return m_stage; }
    AbagadaChallengeStatus* status() const { return m_status; }
    AbagadaCurrentLevelSummary* summary() const { return m_summary; }
    QWidget* body() const { return m_body; }

    static QString bandReviewKey(const QString& language, int64_t band);
    static bool canReplayPrompt(const AbagadaChallengeRound& round);
    static double visibleAdvanceRatio(const AbagadaLoopLoadResult& loop);
    static QString visibleRemainingLabel(const AbagadaLoopLoadResult& loop);

    void didPushNext() override;
    void didPopNext() override;

signals:
    // Each finished loop, once its score is stored (tests wait on it).
    void loopSaved();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> loadAndEnter(QPointer<AbagadaLoopScreen> self);
    static QCoro::Task<> runBandReview(QPointer<AbagadaLoopScreen> self, std::shared_ptr<AbagadaLoopLoadResult> loop);
    static QCoro::Task<> openReviewSounds(QPointer<AbagadaLoopScreen> self,
                                          std::shared_ptr<AbagadaLoopLoadResult> loop);
    static QCoro::Task<> playPromptAudioThenStartTimer(QPointer<AbagadaLoopScreen> self, int index, uint64_t token);
    static QCoro::Task<> playCardAudio(QPointer<AbagadaLoopScreen> self, AbagadaCard card, bool showError,
                                       bool waitForCompletion);
    static QCoro::Task<> stopAudio(QPointer<AbagadaLoopScreen> self);
    static QCoro::Task<> playCorrectFeedbackThenAdvance(QPointer<AbagadaLoopScreen> self, uint64_t token,
                                                        AbagadaCard card, bool playAnswerAudio, bool encourage);
    static QCoro::Task<> playEncourageFeedback(QPointer<AbagadaLoopScreen> self);
    static QCoro::Task<> finishCorrectFeedbackAdvance(QPointer<AbagadaLoopScreen> self, uint64_t token);
    static QCoro::Task<> completeChallengeAndReset(QPointer<AbagadaLoopScreen> self);
    static QCoro::Task<> saveLoopScore(QPointer<AbagadaLoopScreen> self);

    bool mounted() const;
    bool paused() const;
    std::chrono::milliseconds now() const;
    AbagadaLoopInputs loopInputs() const;
    void refresh();
    void refreshPlaying();
    void showBody(QWidget* body);
    void buildPlayingLayout();
    void detachObserver();
    bool shouldOpenBandReview() const;
    void scheduleBandReview();
    void recordLearnExposure(const AbagadaCard& card);
    void enterCurrentRound(bool resetRoundUi);
    void syncCurrentRoundPromptMode();
    void invalidateRoundEntry();
    void interrupt();
    void markRoundAnswerReadyIfCurrent(int index, uint64_t token);
    void startChallengeTimerIfCurrent(int index, uint64_t token);
    void tickChallengeTimer();
    void handleChallengeTimeout();
    void recordWrongAnswer(const AbagadaChallengeRound& round);
    void recordCorrectProgress(std::shared_ptr<AbagadaLoopLoadResult> loop, const AbagadaChallengeRound& round,
                               bool correct);
    void updateDynamicPromptModeAfterCorrect(const AbagadaChallengeRound& round);
    bool takeEncourageIfEarned();
    void playWrongFeedback();
    void resetLoop(bool resetFixedBandIndex);
    void syncGamePause(bool paused);
    void onApplicationStateChanged(Qt::ApplicationState state);
    void notify(const QString& text);
    // A sound failure or a missing device, told once per loop.
    void notifyAudio(const QString& text);

    ServiceContainer& m_services;
    AbagadaLoopScreenInputs m_inputs;
    AbagadaLoopScreenOptions m_options;
    std::mt19937 m_random;
    std::shared_ptr<AudioPlaybackService> m_audio;
    std::shared_ptr<PlayFeedbackService> m_feedback;

    // The loop.
    bool m_loading = true;
    std::optional<QString> m_loadError;
    std::shared_ptr<AbagadaLoopLoadResult> m_loop;
    int m_generation = 0;
    int m_audioNoticeGeneration = -1;   // the loop whose sound trouble was told
    std::unique_ptr<AbagadaScoringController> m_controller;
    std::optional<int> m_fixedBandIndex;
    bool m_scoreSaved = false;
    std::shared_ptr<const GameResult> m_loopResult;

    // The round.
    RoundPhase m_phase = RoundPhase::idle;
    QSet<QString> m_rejected;
    std::optional<QString> m_revealed;
    bool m_feedbackShowing = false;
    std::optional<AbagadaChallengeRound> m_feedbackRound;
    uint64_t m_feedbackToken = 0;
    uint64_t m_roundEntryToken = 0;
    uint64_t m_audioRequest = 0;
    std::optional<int> m_promptAudioRound;
    bool m_answerReady = false;
    QTimer m_challengeTimer;
    QTimer m_promptTimer;   // the written prompt's 500 ms
    int m_promptTimerIndex = -1;
    uint64_t m_promptTimerToken = 0;
    std::chrono::milliseconds m_timeRemaining = kRoundTime;
    std::optional<std::chrono::milliseconds> m_countdownStart;

    // Support, encouragement and review.
    int m_correctRun = 0;
    int m_missesSinceCorrect = 0;
    bool m_supportMode = false;
    int m_supportSuccesses = 0;
    QSet<int64_t> m_learnExposed;
    bool m_bandReviewScheduled = false;
    bool m_reviewOpen = false;
    std::optional<QString> m_lastBandReviewKey;

    // Lifecycle.
    bool m_lastPaused = false;
    bool m_subscribed = false;
    std::optional<Qt::ApplicationState> m_appState;

    // The view.
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;
    AbagadaLoadingPanel* m_loadingPanel = nullptr;
    AbagadaCurrentLevelSummary* m_summary = nullptr;
    AbagadaChallengeStatus* m_status = nullptr;
    AbagadaChallengeStage* m_stage = nullptr;
    ScoringPromptObserver* m_observer = nullptr;
    AppButton* m_continue = nullptr;
    QVBoxLayout* m_playingColumn = nullptr;
    bool m_playingCompact = false;
    enum class Shown { none, loading, error, empty, reviewPanel, playing } m_shown = Shown::none;
};

} // namespace zyv
