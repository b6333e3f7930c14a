#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "games/rerozari/rerozari_game.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;

namespace zyv {

class AppButton;
class GameFeedbackTimer;
class GameLoadGuard;
class GameSession;
class GameStatusBar;
class RerozariGrid;
class RerozariKeyboard;
class ServiceContainer;
struct GameHookContext;

// What a test may set: the pool draw, the seed, the clock and the study advance delay.
struct RerozariScreenOptions {
    std::function<QCoro::Task<StudyScopePoolResult>(StudyScope)> pool;   // default: the pool builder's
    std::optional<int64_t> seed;                                         // default: the time in microseconds
    std::function<std::chrono::milliseconds()> clock;                   // default: a steady clock
    std::chrono::milliseconds nextPuzzleDelay{900};
};

struct RerozariLoadResult {
    std::shared_ptr<GameSession> session;
    RerozariPuzzle puzzle;
};

// REROZARI: a crossword of the study scope's words from their English clues. Every right letter,
// wrong letter and hint scores in the session; a completed puzzle adds its bonus and shows its
// words for review. Play mode ends after one puzzle; study mode goes on to the next.
class RerozariGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr int kPoolSize = 240;
    static constexpr int kDeckTargets = 8;
    static constexpr int kDeckMinimumTargets = 4;
    static inline const QString kStudyLabel = QStringLiteral("Study mode");
    static inline const QString kHeader = QStringLiteral("Crossword vocabulary");
    static inline const QString kSelectSquare = QStringLiteral("Select a square.");
    static inline const QString kNextFailure = QStringLiteral("Unable to load the next puzzle: ");

    explicit RerozariGamePlayScreen(const GameBuildArgs& args, RerozariScreenOptions options = {});
    ~RerozariGamePlayScreen() override;

    // State, for the tests.
    bool loaded() const { return m_loaded != nullptr; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const RerozariPuzzle* puzzle() const { return m_puzzle ? &*m_puzzle : nullptr; }
    GameSession* session() const;
    bool completed() const { return m_completed; }
    bool finished() const { return m_finished; }
    bool loadingNext() const { return m_loadingNext; }
    int hintCount() const { return m_hintCount; }
    int wrongCount() const { return m_wrongCount; }
    const QSet<QString>& rejectedLetters() const { return m_rejected; }
    const QSet<QString>& attemptedEntryIds() const { return m_attempted; }
    std::vector<GameReviewEntry> reviewEntries() const;
    GameStatusBar* statusBar() const { return m_status; }
    QLabel* clueLabel() const { return m_clue; }
    AppButton* lexiconChip() const { return m_lexiconChip; }
    QLabel* reviewLabel() const { return m_reviewText; }
    AppButton* hintButton() const { return m_hintButton; }
    AppButton* mainButton() const { return m_mainButton; }
    RerozariGrid* grid() const { return m_grid; }
    RerozariKeyboard* keyboard() const { return m_keyboard; }

    // The learner's actions.
    void selectCell(int index);
    void placeLetter(const QString& letter);
    void hint();
    void restartStudyPuzzle();
    void finish();
    void openFocusedLexicon();

    // The crossword seen from outside: the keys for the selected open square are its choices.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

    // The lexicon key of an entry: its normalised Strong's key, else the trimmed key in capitals.
    static std::optional<QString> lexiconKey(const RerozariEntry& entry);
    static std::optional<VocabDeckCandidate> vocabCandidate(const RerozariEntry& entry, BiblicalLanguage language);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> runFirstLoad(QPointer<RerozariGamePlayScreen> self);
    static QCoro::Task<std::shared_ptr<RerozariLoadResult>> load(QPointer<RerozariGamePlayScreen> self);
    static QCoro::Task<> runRestart(QPointer<RerozariGamePlayScreen> self);
    bool mounted() const;
    GameHookContext context();
    StudyScope freezeScope() const;
    std::shared_ptr<GameLoadGuard> loadGuard();
    QCoro::Task<StudyScopePoolResult> drawPool(StudyScope scope);
    std::chrono::milliseconds now() const;
    void install(std::shared_ptr<RerozariLoadResult> result);
    void showStartError(const QString& message);
    void showGame();
    void completePuzzle(int64_t basePoints, int64_t speedBonus = 0);
    void recordSolvedEntries();
    void recordReviewEntry(const RerozariEntry& entry, bool correct);
    void refresh();
    void relayout();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    RerozariScreenOptions m_options;
    bool m_started = false;

    std::shared_ptr<RerozariLoadResult> m_loaded;
    std::optional<QString> m_loadError;
    std::optional<RerozariPuzzle> m_puzzle;
    QStringList m_reviewOrder;
    QHash<QString, GameReviewEntry> m_review;
    bool m_completed = false;
    bool m_finished = false;
    bool m_loadingNext = false;
    std::unique_ptr<GameFeedbackTimer> m_feedbackTimer;
    int m_hintCount = 0;
    QSet<QString> m_attempted;
    QSet<QString> m_assisted;
    int m_wrongCount = 0;
    QSet<QString> m_rejected;
    std::chrono::milliseconds m_startedAt{0};

    GameScreenFrame m_frame;
    QGridLayout* m_bodyGrid = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_bottom = nullptr;
    bool m_landscape = false;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    QLabel* m_clue = nullptr;
    AppButton* m_lexiconChip = nullptr;
    RerozariGrid* m_grid = nullptr;
    RerozariKeyboard* m_keyboard = nullptr;
    QLabel* m_reviewText = nullptr;
    AppButton* m_hintButton = nullptr;
    AppButton* m_mainButton = nullptr;
};

} // namespace zyv
