#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "games/dadadud/dadadud_game.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace zyv {

class AppButton;
class DadadudBookList;
class GameSession;
class ServiceContainer;

// What a test may set of DADADUD: the monotonic clock the speed bonus counts from, and the book list.
struct DadadudScreenOptions {
    std::function<std::chrono::steady_clock::time_point()> clock;   // default: the steady clock
    std::function<QCoro::Task<std::vector<Book>>()> books;          // default: the corpus's
};

// DADADUD: a run of books of the Bible, shuffled, dragged back into canonical order and checked.
// Play mode ends after one puzzle; study mode goes on from puzzle to puzzle in one session.
class DadadudGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static inline const QString kInstruction = QStringLiteral("Drag the books into canonical order");
    static inline const QString kInOrder = QStringLiteral("In order.");
    static inline const QString kCheckHint = QStringLiteral("Check order when the stack looks right.");
    static inline const QString kHighlightHint =
        QStringLiteral("The highlighted tile is the first one out of order.");
    static inline const QString kNoNextPuzzle = QStringLiteral("No new ordering puzzle is available.");

    explicit DadadudGamePlayScreen(const GameBuildArgs& args, DadadudScreenOptions options = {});

    // State, for the tests.
    const DadadudPuzzle* puzzle() const { return m_puzzle ? &*m_puzzle : nullptr; }
    GameSession* session() const { return m_session.get(); }
    const std::vector<DadadudBookTile>& tiles() const { return m_tiles; }
    bool solved() const { return m_solved; }
    bool loadingNext() const { return m_loadingNext; }
    bool finishing() const { return m_finishing; }
    std::optional<int> highlightIndex() const { return m_highlight; }
    int checkCount() const { return m_checkCount; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    DadadudBookList* bookList() const { return m_list; }
    GameStatusBar* statusBar() const { return m_header.status; }
    QLabel* statusLine() const { return m_statusLine; }
    QLabel* orderLine() const { return m_orderLine; }
    AppButton* actionButton() const { return m_action; }

    // What the learner does.
    void reorder(int oldIndex, int newIndex);
    void checkOrder();

    // The round as seen from outside: an order put together, not a choice.
    Answers probeAnswers() const override { return Answers::notChosen; }
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override { return {}; }
    // Checks the order as it stands (a leg with no answer stores nothing), then ends the leg.
    bool probeEndLeg() override;

private:
    static QCoro::Task<> load(QPointer<DadadudGamePlayScreen> self);
    // The puzzle and the session, kept on the screen; throws what stopped them.
    static QCoro::Task<> prepare(QPointer<DadadudGamePlayScreen> self);
    static QCoro::Task<DadadudPuzzle> buildPuzzle(QPointer<DadadudGamePlayScreen> self, StudyScope scope);
    static QCoro::Task<> nextStudyPuzzle(QPointer<DadadudGamePlayScreen> self);

    bool mounted() const;
    StudyScope scope() const;
    std::chrono::steady_clock::time_point now() const;
    QWidget* buildGameView();
    void refresh();
    void pressAction();
    void finish();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    DadadudScreenOptions m_options;
    GameScreenFrame m_frame;

    std::optional<DadadudPuzzle> m_puzzle;
    std::shared_ptr<GameSession> m_session;
    std::vector<DadadudBookTile> m_tiles;
    std::optional<QString> m_loadError;
    bool m_solved = false;
    bool m_finishing = false;
    bool m_loadingNext = false;
    std::optional<int> m_highlight;
    int m_checkCount = 0;
    std::chrono::steady_clock::time_point m_startedAt;

    GameStatusHeader m_header;
    QLabel* m_orderLine = nullptr;
    QLabel* m_statusLine = nullptr;
    DadadudBookList* m_list = nullptr;
    AppButton* m_action = nullptr;
};

} // namespace zyv
