#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "games/zizevo/zizevo_game.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLabel;
class QTimer;
class QToolButton;

namespace zyv {

class AppButton;
class GameAppBar;
class GameSession;
class GameStatusBar;
class ServiceContainer;
class ZizevoBoard;

enum class ZizevoInputMode { letters, squares };

// What a test may set: the seeds, the clock and the badge's time on screen.
struct ZizevoScreenOptions {
    std::function<int64_t()> newSeed;                   // default: the generator all screens share
    std::function<std::chrono::milliseconds()> clock;   // default: a steady clock
    std::chrono::milliseconds badgeTime{1400};
};

// ZIZEVO: a sudoku of the letters alef to tet. Letters and pencil marks go in by letter first or by
// square first; every placement and hint is an answer of the game's own session. Play mode ends
// once the board is complete; study mode goes on to the next puzzle with the same session.
class ZizevoGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Gematria sudoku");
    static inline const QString kLine = QStringLiteral("Fill the grid with א through ט.");
    static inline const QString kBadge = QStringLiteral("So far, So good!");
    static inline const QString kConflict = QStringLiteral("That letter already conflicts with the highlighted cell.");
    static inline const QString kStudyLabel = QStringLiteral("Study mode");

    explicit ZizevoGamePlayScreen(const GameBuildArgs& args, ZizevoScreenOptions options = {});
    ~ZizevoGamePlayScreen() override;

    // State, for the tests.
    const ZizevoPuzzle& puzzle() const { return *m_puzzle; }
    GameSession* session() const { return m_session.get(); }
    int64_t puzzleSeed() const { return m_seed; }
    int selectedCell() const { return m_selectedCell; }
    int selectedLetter() const { return m_selectedLetter; }
    const QSet<int>& conflicts() const { return m_conflicts; }
    const QSet<int>& invalid() const { return m_invalid; }
    bool notesMode() const { return m_notes; }
    ZizevoInputMode inputMode() const { return m_inputMode; }
    ZizevoDifficulty difficulty() const { return m_difficulty; }
    int hintsUsed() const { return m_hintsUsed; }
    int undoDepth() const { return int(m_undo.size()); }
    bool badgeShown() const { return m_badgeShown; }
    bool finished() const { return m_finished; }
    bool canEraseSelectedCell() const;
    ZizevoBoard* board() const { return m_board; }
    GameStatusBar* statusBar() const { return m_status; }
    QToolButton* letterButton(int value) const { return m_letters[size_t(value - 1)]; }
    AppButton* undoButton() const { return m_undoButton; }
    AppButton* eraseButton() const { return m_eraseButton; }
    AppButton* hintButton() const { return m_hintButton; }
    AppButton* validateButton() const { return m_validateButton; }
    AppButton* mainButton() const { return m_mainButton; }
    QLabel* badge() const { return m_badge; }
    QLabel* conflictMessage() const { return m_conflictMessage; }
    QComboBox* difficultyChoice() const { return m_difficultyChoice; }

    // The learner's actions.
    void tapCell(int index);
    void tapLetter(int value);
    void eraseSelectedCell();
    void undo();
    void hint();
    void validate();
    void finish();
    void nextStudyPuzzle();
    void setDifficulty(ZizevoDifficulty difficulty);
    void setInputMode(ZizevoInputMode mode);
    void setNotesMode(bool notes);

    // The board seen from outside: the letters for the selected empty square are its choices.
    const GameSession* probeSession() const override { return m_session.get(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int64_t sharedSeed();
    int64_t newSeed();
    std::chrono::milliseconds now() const;
    bool mounted() const;
    void loadPuzzle();
    void newSession();
    void applyValueToCell(int index, int value);
    void toggleCandidateAt(int index, int value);
    void pushMove();
    void hideBadge();
    void finishIfComplete();
    void build();
    void refresh();
    void relayout();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    ZizevoScreenOptions m_options;

    std::optional<ZizevoPuzzle> m_puzzle;
    std::shared_ptr<GameSession> m_session;
    int64_t m_seed = 0;
    int m_selectedCell = 0;
    int m_selectedLetter = 1;
    QSet<int> m_conflicts;
    QSet<int> m_invalid;
    bool m_notes = false;
    ZizevoInputMode m_inputMode = ZizevoInputMode::letters;
    ZizevoDifficulty m_difficulty = ZizevoDifficulty::medium;
    int m_hintsUsed = 0;
    std::chrono::milliseconds m_puzzleStart{0};
    std::vector<ZizevoMove> m_undo;
    QSet<int> m_scoredCells;   // cells whose right letter already earned its points in this puzzle
    bool m_badgeShown = false;
    QTimer* m_badgeTimer = nullptr;
    bool m_finished = false;
    bool m_finishQueued = false;

    GameAppBar* m_appBar = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    bool m_landscape = false;
    bool m_placed = false;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    ZizevoBoard* m_board = nullptr;
    QAbstractButton* m_lettersMode = nullptr;
    QAbstractButton* m_squaresMode = nullptr;
    QAbstractButton* m_commitMode = nullptr;
    QAbstractButton* m_notesMode = nullptr;
    QWidget* m_letterBar = nullptr;
    std::vector<QToolButton*> m_letters;
    AppButton* m_undoButton = nullptr;
    AppButton* m_eraseButton = nullptr;
    AppButton* m_hintButton = nullptr;
    AppButton* m_validateButton = nullptr;
    AppButton* m_mainButton = nullptr;
    QLabel* m_badge = nullptr;
    QComboBox* m_difficultyChoice = nullptr;
    QLabel* m_conflictMessage = nullptr;
};

} // namespace zyv
