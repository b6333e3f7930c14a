#pragma once

#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/rizuz/rizuz_game.h"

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

class QLabel;
class QTimer;

namespace zyv {

class GameFeedbackTimer;
class InkWordLabel;
class RoundGameFrame;
class ServiceContainer;
struct GameBuildArgs;

// What a test may set of the colour game: its clock and its delays, the pool and the draws.
struct RizuzScreenOptions {
    RoundGameController::MonotonicClock clock;      // default: a steady clock
    std::chrono::milliseconds second{1000};         // one tick of the clock
    std::chrono::milliseconds hintDelay{3000};
    std::chrono::milliseconds advanceDelay{80};
    // The colour pool of a scope; default: the pool builder's.
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)> pool;
    std::optional<uint32_t> seed;                   // each leg's draws from seed + leg number
    RoundGameController::CaptureHook capture;       // default: the scoring hook
};

// The colour-word game: a word drawn in an ink, "Yes" when the ink matches its meaning, as fast
// as possible against a two-minute clock. Every answer's evidence is stored before it counts;
// 80 ms later the next word follows. The clock, the 3-second gloss hint and the advance are held
// while the game is paused, loading or saving an answer. A play game ends when the clock does; a
// study leg then gives way to the next. 240 words used up before the clock bring 240 more in the
// same session.
class RizuzGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kClock{120};
    static constexpr int kQuestionShownUntilCorrect = 3;

    explicit RizuzGamePlayScreen(const GameBuildArgs& args, RizuzScreenOptions options = {});
    ~RizuzGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame& frame() const { return *m_frame; }
    // The shown round; null while loading.
    const RizuzRound* round() const;
    std::chrono::seconds timeLeft() const { return m_timeLeft; }
    bool hintVisible() const { return m_hintVisible; }
    bool questionVisible() const { return m_correctAnswers < kQuestionShownUntilCorrect; }
    int correctAnswerCount() const { return m_correctAnswers; }
    InkWordLabel* word() const { return m_word; }
    std::vector<GameReviewEntry> reviewEntries() const;

    // A tap on "Yes" or "No".
    void answer(const QString& choice);

private:
    struct Leg;

    static QCoro::Task<RoundGameRounds> buildLeg(QPointer<RizuzGamePlayScreen> self, RoundGameLegRequest request);
    static QCoro::Task<> loadNextTimedPlayLeg(QPointer<RizuzGamePlayScreen> self);
    std::shared_ptr<Leg> shownLeg() const;
    void refresh();
    void refreshStatus();
    void refreshPrompt();
    void startCountdown();
    void tick();
    void startHintTimer();
    void hintDue();
    void scheduleAdvance();
    void advanceRound();
    void finishGame();
    void answered(bool correct);
    void recordReview(const RizuzRound& round, const QString& presentation, bool correct);
    bool paused() const;
    void fade(QWidget* line, bool shown);

    ServiceContainer& m_services;
    GamePlayMode m_mode;
    RizuzScreenOptions m_options;
    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;
    InkWordLabel* m_word = nullptr;
    QLabel* m_question = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_countdown = nullptr;
    QTimer* m_hintTimer = nullptr;
    std::unique_ptr<GameFeedbackTimer> m_advance;

    std::chrono::seconds m_timeLeft = kClock;
    bool m_hintVisible = false;
    int m_correctAnswers = 0;
    int m_legSerial = 0;
    bool m_buildingTimedLeg = false;
    QString m_clockSession;            // the session whose load started the clock
    std::shared_ptr<void> m_roundLeg;  // the leg and index of the round the hint was armed for
    int m_roundIndex = -1;

    QStringList m_reviewOrder;
    QHash<QString, GameReviewEntry> m_review;
    QHash<QString, std::pair<int, int>> m_tallies;   // correct, missed
    QSet<QString> m_reviewedRounds;
};

} // namespace zyv
