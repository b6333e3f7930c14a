#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/study_scope/study_scope.h"
#include "games/bua_bua/bua_bua_board.h"
#include "games/bua_bua/bua_bua_game.h"
#include "games/bua_bua/bua_bua_scoring_interaction.h"
#include "games/bua_bua/bua_bua_scoring_semantics.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;

namespace zyv {

class GameFeedbackTimer;
class GameLoadGuard;
class GameRouteLease;
class GameSession;
class GameSessionFactory;
class GameStatusBar;
class LabeledLinearProgressIndicator;
class ScoringPromptObserver;
class ServiceContainer;
struct GameHookContext;

// What a test may set of BUA-BUA: the pool and LXX draws, the random draws, the clocks and the
// feedback delays.
struct BuaBuaScreenOptions {
    std::chrono::milliseconds second{1000};          // one tick of the mode's clock
    bool clockRuns = true;                           // false: the clock ticks only by tickClock()
    std::chrono::milliseconds matchFeedback{500};
    std::chrono::milliseconds mismatchFeedback{750};
    // The vocabulary pool and the LXX entries of a scope; default: the pool builder's.
    PairGamePoolDraw pool;
    PairGameLxxDraw lxx;
    std::optional<uint32_t> seed;                    // each build draws from seed + build number
    BuaBuaBoard::MonotonicClock boardClock;          // default: a steady clock
};

// One loaded leg: the session it counts in, its puzzle, the frozen scope and the difficulty it
// was built at.
struct BuaBuaLoadResult {
    std::shared_ptr<GameSession> session;
    BuaBuaPuzzle puzzle;
    StudyScope scope;
    int difficulty = 1;
};

// BUA-BUA: rising word and gloss bubbles popped in matching pairs; a wrong pair grows both and
// raises the pressure. Play mode races 240 seconds over legs of 40 copies; study mode plays legs
// of 6 without end, earns a point a counted second and saves its session every 240 of them. A
// board that can no longer release a bubble ends either.
class BuaBuaGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr int kStudyCopies = 6;
    static constexpr int kPlayCopies = 40;
    static constexpr int kPoolLimit = 160;
    static constexpr int kDeckLegSize = 6;
    static constexpr int kDeckMinimumTargets = 3;
    static constexpr int kClockSeconds = 240;
    static inline const QString kInstruction = QStringLiteral("Pop matching vocabulary bubbles.");
    static inline const QString kPressureHint = QStringLiteral("Wrong pairs expand and raise pressure.");
    static inline const QString kStudyLabel = QStringLiteral("Study mode");
    static inline const QString kStudyLoadingLabel = QStringLiteral("Loading next study prompts...");
    static inline const QString kRestartFailure = QStringLiteral("Unable to prepare the next session: ");

    explicit BuaBuaGamePlayScreen(const GameBuildArgs& args, BuaBuaScreenOptions options = {});
    ~BuaBuaGamePlayScreen() override;

    // State, for the tests and the status line.
    const BuaBuaLoadResult* loaded() const { return m_loaded.get(); }
    GameSession* session() const;
    BuaBuaBoard* board() const { return m_board; }
    GameStatusBar* statusBar() const { return m_status; }
    QLabel* studyLabel() const { return m_studyLabel; }
    LabeledLinearProgressIndicator* legProgress() const { return m_legProgress; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QSet<QString>& selectedBubbleIds() const { return m_selected; }
    const QSet<QString>& poppedBubbleIds() const { return m_popped; }
    const QSet<QString>& seenPairIds() const { return m_seen; }
    const QHash<QString, int>& expansions() const { return m_expansions; }
    const QSet<QString>& matchedPairIds() const { return m_matched; }
    bool feedbackActive() const { return m_feedbackActive; }
    bool legLoading() const { return m_legLoading; }
    bool finished() const { return m_finished; }
    bool stale() const { return m_stale; }
    int remainingSeconds() const { return m_remaining; }
    int studyElapsedSeconds() const { return m_studyElapsed; }
    int sessionClockSeconds() const { return m_sessionClock; }
    int attempts() const { return m_attempts; }
    int pressure() const;
    // The stage the last puzzle was finished with: "initial", "exhausted-study-reset" or
    // "difficulty-frequency-fallback".
    const QString& lastBuildStage() const { return m_lastStage; }
    // The scoring of this game load, or null when it plays unscored.
    const BuaBuaScoringInteraction* scoring() const { return m_scoring ? &*m_scoring : nullptr; }
    // How many scored questions opened since the screen was created.
    int openedQuestions() const { return m_openedQuestions; }
    std::vector<GameReviewEntry> reviewEntries() const;

    // A tap on a bubble with the board's current frame, as the board reports it.
    void tapBubble(const BuaBuaBubble& bubble, const BuaBuaBoard::RenderedFrame& frame);
    // One tick of the mode's clock.
    void tickClock();

    // The round as walked from outside: the selected bubble is the question, the bubbles of the
    // other side on the board its answers (one per reading); a first bubble is picked when none is.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

private:
    // Legs and clocks.
    static QCoro::Task<BuaBuaPuzzle> buildPuzzle(QPointer<BuaBuaGamePlayScreen> self, int difficulty,
                                                 std::shared_ptr<GameLoadGuard> guard, StudyScope scope);
    static QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> nextLeg(QPointer<BuaBuaGamePlayScreen> self,
                                                                        std::shared_ptr<const BuaBuaLoadResult> current);
    static QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> buildNextLeg(
        QPointer<BuaBuaGamePlayScreen> self, std::shared_ptr<const BuaBuaLoadResult> current);
    static QCoro::Task<> loadNextTimedLeg(QPointer<BuaBuaGamePlayScreen> self,
                                          std::shared_ptr<const BuaBuaLoadResult> current);
    static QCoro::Task<> loadNextStudyLeg(QPointer<BuaBuaGamePlayScreen> self,
                                          std::shared_ptr<const BuaBuaLoadResult> current);
    static QCoro::Task<> restartStudySession(QPointer<BuaBuaGamePlayScreen> self,
                                             std::shared_ptr<const BuaBuaLoadResult> current);
    static QCoro::Task<BuaBuaPuzzle> auditScope(QPointer<BuaBuaGamePlayScreen> self, BuaBuaPuzzle puzzle, int difficulty,
                                                std::shared_ptr<GameLoadGuard> guard, StudyScopePoolResult pool,
                                                StudyScope requestScope, StudyScope selectionScope, QString stage);
    static QCoro::Task<> loadScoring(QPointer<BuaBuaGamePlayScreen> self, std::shared_ptr<GameLoadGuard> guard,
                                     QString sessionId, BuaBuaPuzzle puzzle);
    void replaceScoredLeg(const BuaBuaPuzzle& puzzle);
    void stopScoring(const char* why, const QString& detail);
    std::shared_ptr<GameLoadGuard> legGuard(std::shared_ptr<const BuaBuaLoadResult> current);
    void startTimedPlayCountdown();
    void startStudySurvivalTimer();
    BuaBuaPuzzle drawPuzzle(const StudyScopePoolResult& pool, int copies, const QSet<QString>& excluded,
                            const std::vector<LexiconEntry>& lxx, const std::optional<QString>& payload);

    // Play.
    static QCoro::Task<> runFirstLoad(QPointer<BuaBuaGamePlayScreen> self);
    static QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> load(QPointer<BuaBuaGamePlayScreen> self);
    bool isActive();
    bool mounted() const;
    bool paused() const;
    GameHookContext context();
    StudyScope freezeScope() const;
    GameSessionFactory sessionFactory() const;
    std::shared_ptr<GameLoadGuard> loadGuard();
    QCoro::Task<StudyScopePoolResult> drawPool(StudyScope scope);
    QCoro::Task<std::vector<LexiconEntry>> drawLxx(StudyScope scope);
    bool scoringServicePresent() const;
    void becomeStale();
    void showGame();
    void showStartError(const QString& message);
    void installLeg(std::shared_ptr<const BuaBuaLoadResult> leg);
    void checkSelectedPair();
    void scheduleFeedbackTimer(std::chrono::milliseconds delay, std::function<void()> action);
    void endFeedback(bool matched);
    void markPairsSeen(const QSet<QString>& pairIds);
    void recordReviewEntry(const QString& pairId, bool correct);
    void recordUnpoppedPairs();
    // `reason`: why the game ends early; none at the clock's end.
    void finish(QString reason = {});
    void refresh();
    void refreshBoard();
    bool probeReady() const;

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    BuaBuaScreenOptions m_options;
    int m_buildSerial = 0;

    std::shared_ptr<const BuaBuaLoadResult> m_loaded;
    std::optional<QString> m_loadError;
    QSet<QString> m_selected;
    QSet<QString> m_popped;
    QSet<QString> m_seen;
    QHash<QString, int> m_expansions;
    QSet<QString> m_matched;
    QStringList m_reviewOrder;
    QHash<QString, GameReviewEntry> m_review;
    bool m_feedbackActive = false;
    bool m_legLoading = false;
    bool m_finished = false;
    bool m_stale = false;
    bool m_started = false;
    int m_remaining = kClockSeconds;
    int m_studyElapsed = 0;
    int m_sessionClock = 0;
    int m_attempts = 0;
    QString m_lastStage;
    std::optional<BuaBuaScoringInteraction> m_scoring;
    std::optional<BuaBuaScoringSemantics> m_semantics;
    int m_openedQuestions = 0;
    std::unique_ptr<GameFeedbackTimer> m_feedbackTimer;
    QTimer* m_clock = nullptr;
    std::function<void()> m_tick;
    GameRouteLease* m_routeLease = nullptr;

    GameScreenFrame m_frame;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    LabeledLinearProgressIndicator* m_legProgress = nullptr;
    QPointer<ScoringPromptObserver> m_observer;
    BuaBuaBoard* m_board = nullptr;
};

} // namespace zyv
