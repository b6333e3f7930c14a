#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/study_scope/study_scope.h"
#include "games/diveve/diveve_game.h"
#include "games/diveve/diveve_timers.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AppButton;
class DiveveWordGrid;
class GameScreenFrame;
class GameSession;
class GameStatusBar;
class LabeledLinearProgressIndicator;

// What tests replace in the DIVEVE screen; each default is the real one.
struct DiveveScreenOptions {
    // Monotonic time: phase start and end, the seconds shown.
    std::function<std::chrono::milliseconds()> clock;
    std::function<std::unique_ptr<DiveveTimers>(QWidget* screen)> timers;
    // The rounds of one leg for the highest level and scope, leaving out the verse keys given;
    // default: drawn from the scope's pool over the corpus.
    std::function<QCoro::Task<std::vector<DiveveRound>>(int highestLevel, StudyScope scope, QSet<QString> skipped)> leg;
    // The scoped task of an anchor tap; default: recordScopedTask.
    std::function<void(const GameHookContext&, GameSession&, bool correct, BiblicalLanguage language,
                       const QString& questionSource, const QString& strongsKey)>
        scopedTask;
};

// The phase card: a progress bar in the level colour, the phase line and the level badge. A tap
// skips the phase where the screen allows it.
class DivevePhaseTimer final : public QAbstractButton {
    Q_OBJECT
public:
    explicit DivevePhaseTimer(QWidget* parent = nullptr);
    void setPhase(int level, double progress, const QString& text);
    int level() const { return m_level; }
    double progress() const { return m_progress; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_level = 1;
    double m_progress = 0;
};

// The splashes over the verse: the phase's level badge as a phase begins, "Completed" when the
// round is over. Taps pass through.
class DiveveSplash final : public QWidget {
    Q_OBJECT
public:
    explicit DiveveSplash(QWidget* parent = nullptr);
    // None hides it.
    void showPhase(int level);
    void showCompleted();
    void hideSplash();
    bool showsCompleted() const { return m_completed; }
    std::optional<int> phaseLevel() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<int> m_level;
    bool m_completed = false;
};

// DIVEVE: one prose verse at a time; in each phase the learner taps every word whose accent has
// the phase's level, and the phrases those accents close light up. Play mode runs each phase
// against a countdown and ends a round on a review of every phrase; study mode has no countdown
// and goes on from leg to leg.
class DiveveGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr auto kSplash = std::chrono::milliseconds(2700);
    static constexpr auto kPhaseStart = std::chrono::milliseconds(1000);
    static constexpr auto kCompleteAdvance = std::chrono::milliseconds(320);
    static constexpr auto kWrongFlash = std::chrono::milliseconds(520);
    static constexpr auto kMissedReveal = std::chrono::milliseconds(1000);
    static constexpr auto kAfterReveal = std::chrono::milliseconds(1200);
    static constexpr auto kReviewAdvance = std::chrono::milliseconds(3000);
    static constexpr auto kPausedRetry = std::chrono::milliseconds(100);
    static constexpr auto kFollowScroll = std::chrono::milliseconds(220);
    static inline const QString kNoNewRoundsText = QStringLiteral("No new trope rounds are available.");

    struct LoadResult {
        std::shared_ptr<GameSession> session;
        std::vector<DiveveRound> rounds;
    };

    explicit DiveveGamePlayScreen(const GameBuildArgs& args, DiveveScreenOptions options = {},
                                  QWidget* parent = nullptr);
    ~DiveveGamePlayScreen() override;

    // State, for the view and the tests.
    const LoadResult* loaded() const { return m_result ? &*m_result : nullptr; }
    GameSession* session() const { return m_result ? m_result->session.get() : nullptr; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const DiveveRound* round() const;
    int roundIndex() const { return m_roundIndex; }
    int phaseIndex() const { return m_phaseIndex; }
    int phaseLevel() const;
    const QSet<QString>& selectedIds() const { return m_selected; }
    const QSet<QString>& foundIds() const { return m_found; }
    const QSet<QString>& missedIds() const { return m_missed; }
    const QSet<QString>& wrongFlashIds() const { return m_wrongFlash; }
    const QSet<QString>& playedRoundKeys() const { return *m_played; }
    bool revealing() const { return m_revealing; }
    bool roundReview() const { return m_roundReview; }
    bool phaseSplash() const { return m_phaseSplash; }
    bool completedSplash() const { return m_completedSplash; }
    bool inputEnabled() const { return m_inputEnabled; }
    bool countdownRunning() const { return m_countdownRunning; }
    bool finished() const { return m_finished; }
    bool loadingNextLeg() const { return m_loadingNextLeg; }
    double phaseProgress() const { return m_progress; }
    std::chrono::milliseconds phaseDuration() const { return m_phaseDuration; }
    bool hintEnabled() const;
    // "12s", or "Study".
    QString timerText() const;
    DiveveWordGrid* grid() const { return m_grid; }
    DivevePhaseTimer* phaseTimer() const { return m_phaseTimer; }
    AppButton* hintButton() const { return m_hint; }
    GameStatusBar* statusBar() const { return m_status; }
    QLabel* instruction() const { return m_instruction; }
    DiveveSplash* splash() const { return m_splash; }
    QScrollArea* verseArea() const { return m_verseScroll; }

    // What the learner does.
    void toggleWord(const QString& id);
    void hint();
    void skipPhase();
    void tapVerse();

    // The round as seen from outside: every word of a phase's level is right, so several are.
    Answers probeAnswers() const override { return Answers::severalRight; }
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    // The unfound words in view of the verse area, each a chip of the grid.
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> runLoad(QPointer<DiveveGamePlayScreen> self);
    static QCoro::Task<LoadResult> load(QPointer<DiveveGamePlayScreen> self);
    static QCoro::Task<> loadNextStudyLeg(QPointer<DiveveGamePlayScreen> self);

    bool mounted() const;
    bool paused() const;
    GameHookContext context() const;
    std::chrono::milliseconds now() const { return m_clock(); }
    // A one-shot that waits while the game is paused, and does nothing once the screen is gone.
    void armOneShot(DiveveTimers::OneShot slot, std::chrono::milliseconds delay, std::function<void()> action);

    void startPhase();
    void beginPhaseCountdown();
    void tick();
    void revealAndAdvance();
    void scheduleMissedReveal(QStringList missed, int next);
    void scheduleAdvance(std::chrono::milliseconds delay, std::function<void()> action);
    void markWrong(const QString& id);
    void advancePhase();
    void startRoundReview();
    void advanceRoundNow();
    void advanceRound();
    void installLeg(LoadResult result);
    void clearRoundState();
    void finish();

    QWidget* buildGameView();
    void refresh();
    // A verse taller than its area: bring the phase's next target into view when none of those
    // left is in view, and a word the game marks by itself (a hint, a missed target).
    void followNextTarget();
    void showWord(const QString& id);
    bool wordInView(const QString& id) const;

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    DiveveScreenOptions m_options;
    std::function<std::chrono::milliseconds()> m_clock;
    std::unique_ptr<DiveveTimers> m_timers;

    std::optional<LoadResult> m_result;
    std::optional<QString> m_loadError;
    int m_roundIndex = 0;
    int m_phaseIndex = 0;
    QSet<QString> m_selected;
    QSet<QString> m_found;
    QSet<QString> m_missed;
    QSet<QString> m_wrongFlash;
    // Unanchored verse keys of finished rounds: what study continuation leaves out.
    StudyExclusions m_played = std::make_shared<QSet<QString>>();
    bool m_revealing = false;
    bool m_hintUsed = false;
    bool m_roundReview = false;
    bool m_phaseSplash = false;
    bool m_completedSplash = false;
    bool m_inputEnabled = false;
    bool m_countdownRunning = false;
    bool m_finished = false;
    bool m_loadingNextLeg = false;
    std::chrono::milliseconds m_phaseStart{0};
    std::chrono::milliseconds m_phaseEnd{0};
    std::chrono::milliseconds m_phaseDuration{0};
    double m_progress = 0;

    std::unique_ptr<GameScreenFrame> m_frame;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    LabeledLinearProgressIndicator* m_legProgress = nullptr;
    DivevePhaseTimer* m_phaseTimer = nullptr;
    AppButton* m_hint = nullptr;
    QHBoxLayout* m_verseLine = nullptr;
    QWidget* m_verseView = nullptr;
    QPointer<QWidget> m_reference;
    QString m_referenceKey;
    QLabel* m_instruction = nullptr;
    QScrollArea* m_verseScroll = nullptr;
    DiveveWordGrid* m_grid = nullptr;
    DiveveSplash* m_splash = nullptr;
    const DiveveRound* m_shownRound = nullptr;
};

} // namespace zyv
