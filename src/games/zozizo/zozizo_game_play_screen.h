#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/study_scope/study_scope.h"
#include "games/zozizo/zozizo_game.h"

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
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zyv {

class AppButton;
class GameFeedbackTimer;
class GameLoadGuard;
class GameSession;
class ServiceContainer;
class ZozizoCardGrid;
struct GameHookContext;

// What a test may set of ZOZIZO: the pool and LXX draws, the random draws and the feedback delays.
struct ZozizoScreenOptions {
    std::chrono::milliseconds matchFeedback{550};
    std::chrono::milliseconds missFeedback{2000};
    PairGamePoolDraw pool;   // default: the pool builder's
    PairGameLxxDraw lxx;
    std::optional<uint32_t> seed;   // each board draws from seed + board number
};

// One board and the session it counts in.
struct ZozizoLoadResult {
    std::shared_ptr<GameSession> session;
    ZozizoPuzzle puzzle;
};

// ZOZIZO: memory cards, two turned at a time, kept face up when they are a word and its gloss or
// a Hebrew and Greek equivalent. Play mode is one board; study mode goes on board after board.
class ZozizoGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr int kPairCount = 6;
    static constexpr int kPoolLimit = 180;
    static constexpr int kDeckMinimumTargets = 3;
    static inline const QString kInstruction = QStringLiteral("Flip two cards and match each pair.");

    explicit ZozizoGamePlayScreen(const GameBuildArgs& args, ZozizoScreenOptions options = {});
    ~ZozizoGamePlayScreen() override;

    // State, for the tests.
    const ZozizoLoadResult* loaded() const { return m_loaded.get(); }
    GameSession* session() const;
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QSet<QString>& selectedCardIds() const { return m_selected; }
    const QSet<QString>& matchedCardIds() const { return m_matchedCards; }
    const QSet<QString>& seenCardIds() const { return m_seen; }
    const QSet<QString>& matchedPairIds() const { return m_matchedPairs; }
    bool busy() const { return m_busy; }
    bool boardDone() const { return m_boardDone; }
    bool loadingNextLeg() const { return m_loadingNext; }
    bool finished() const { return m_finished; }
    int attempts() const { return m_attempts; }
    std::vector<GameReviewEntry> reviewEntries() const;
    ZozizoCardGrid* grid() const { return m_grid; }
    GameStatusBar* statusBar() const { return m_header.status; }
    AppButton* doneButton() const { return m_done; }

    // What the learner does.
    void tapCard(const ZozizoCard& card);
    void continueAfterFinalMatch();

    // The board seen from outside: with one card turned, the cards left face down are its choices.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<std::shared_ptr<const ZozizoLoadResult>> load(QPointer<ZozizoGamePlayScreen> self);
    static QCoro::Task<ZozizoPuzzle> buildPuzzle(QPointer<ZozizoGamePlayScreen> self, int difficulty,
                                                 StudyScope scope, std::shared_ptr<GameLoadGuard> guard);
    static QCoro::Task<> runFirstLoad(QPointer<ZozizoGamePlayScreen> self);
    static QCoro::Task<> loadNextStudyLeg(QPointer<ZozizoGamePlayScreen> self);

    bool mounted() const;
    const ZozizoCard* probeTurnedCard() const;
    GameHookContext context();
    StudyScope scope() const;
    std::shared_ptr<GameLoadGuard> loadGuard();
    QCoro::Task<StudyScopePoolResult> drawPool(StudyScope scope);
    QCoro::Task<std::vector<LexiconEntry>> drawLxx(StudyScope scope);
    ZozizoPuzzle drawBoard(const StudyScopePoolResult& pool, const QSet<QString>& excluded,
                           const std::vector<LexiconEntry>& lxx, int pairCount);
    void checkSelectedPair();
    void afterFeedback(bool finalMatch);
    void recordReviewEntry(const ZozizoPuzzle& puzzle, const QString& pairId, bool correct);
    void installBoard(std::shared_ptr<const ZozizoLoadResult> board);
    QWidget* buildGameView();
    void refresh();
    void finish();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    ZozizoScreenOptions m_options;
    GameScreenFrame m_frame;
    int m_boardSerial = 0;

    std::shared_ptr<const ZozizoLoadResult> m_loaded;
    std::optional<QString> m_loadError;
    QSet<QString> m_selected;
    QSet<QString> m_matchedCards;
    QSet<QString> m_seen;
    QSet<QString> m_matchedPairs;
    QStringList m_reviewOrder;
    QHash<QString, GameReviewEntry> m_review;
    bool m_busy = false;
    bool m_loadingNext = false;
    bool m_boardDone = false;
    bool m_finished = false;
    int m_attempts = 0;
    std::unique_ptr<GameFeedbackTimer> m_feedbackTimer;

    QVBoxLayout* m_column = nullptr;
    GameStatusHeader m_header;
    QLabel* m_instruction = nullptr;
    AppButton* m_done = nullptr;
    ZozizoCardGrid* m_grid = nullptr;
};

} // namespace zyv
