#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "games/vevadiv/vevadiv_game.h"
#include "games/vevadiv/vevadiv_setup_view.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class AppButton;
class BibleRepository;
class FlowLayout;
class GameAppBar;
class GameScreenColumn;
class GameFeedbackTimer;
class GameSession;
class GameStatusBar;
class ServiceContainer;
class StatusChip;

// One word of the passage pane: its text, or a blank of its word's length while it is hidden.
class VevadivTokenView final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shown { text, blank, nextBlank };

    VevadivTokenView(const VevadivToken& token, const QFont& font, QWidget* parent = nullptr);
    const VevadivToken& token() const { return m_token; }
    Shown shown() const { return m_shown; }
    void setShown(Shown shown);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VevadivToken m_token;
    QFont m_font;
    Shown m_shown = Shown::text;
    QSize m_textSize;
    QSize m_blankSize;
    double m_baseline = 0;   // from the top of the text box
};

// One word tile of the bank; a highlighted tile shows whether the tap was right.
class VevadivTileButton final : public QAbstractButton {
    Q_OBJECT
public:
    VevadivTileButton(VevadivTile tile, const QFont& font, Qt::LayoutDirection direction, QWidget* parent = nullptr);
    const VevadivTile& tile() const { return m_tile; }
    // None: the normal colours.
    void setVerdict(std::optional<bool> correct);
    std::optional<bool> verdict() const { return m_verdict; }
    void setTileFont(const QFont& font);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VevadivTile m_tile;
    QFont m_font;
    Qt::LayoutDirection m_direction;
    std::optional<bool> m_verdict;
};

// VEVADIV: the learner picks a passage or a pool, reads it, then rebuilds it from word tiles
// round by round while more of its words hide behind blanks.
class VevadivGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 420;
    static constexpr int kScrollMs = 220;

    explicit VevadivGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~VevadivGamePlayScreen() override;

    // The setup's values (the learner's choices) and its view.
    const VevadivSetupValues& setupValues() const { return m_values; }
    VevadivSetupView* setupView() const { return m_setup; }
    bool setupLoaded() const { return m_setupLoaded; }
    bool started() const { return m_started; }
    // The run, once loaded.
    const VevadivPuzzle* puzzle() const { return m_puzzle ? &*m_puzzle : nullptr; }
    GameSession* session() const { return m_session.get(); }
    int roundIndex() const { return m_roundIndex; }
    const VevadivRoundState* roundState() const { return m_round ? &*m_round : nullptr; }
    const std::optional<QString>& highlightedTileId() const { return m_highlightedTile; }
    bool highlightCorrect() const { return m_highlightCorrect; }
    bool highlightTimerActive() const;
    GameStatusBar* statusBar() const { return m_status; }
    // The blanks of the round over the passage's words: "0/160" before a round begins.
    QString blankCounter() const;
    QScrollArea* passagePane() const { return m_passageScroll; }
    const std::vector<VevadivTokenView*>& tokenViews() const { return m_tokens; }
    std::vector<VevadivTileButton*> tileButtons() const;
    AppButton* beginButton() const { return m_begin; }
    QLabel* bankPlaceholder() const { return m_bankPlaceholder; }
    QString startFailure() const;

    // What the learner does, as the controls do it.
    void setSourceMode(VevadivSourceMode mode);
    void setLanguageMode(VevadivLanguageMode mode);
    void selectPool(const QString& id);
    void createPool();
    void openPassagePicker();
    void addPoolPassage();
    void removePoolPassage(const VevadivPassageTarget& target);
    void startSelectedPassage();
    void beginRound();
    void tapTile(const VevadivTile& tile);
    void hintBlank(int tokenIndex);

    // The round seen from outside: the next blank and one bank tile of each word, right when it
    // may fill that blank.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeBeginPlay() override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> loadSetupOptions(QPointer<VevadivGamePlayScreen> self);
    static QCoro::Task<> load(QPointer<VevadivGamePlayScreen> self);
    // The setup's books, passage and pools, and the game's puzzle and session, kept on the screen;
    // each throws what stopped it.
    static QCoro::Task<> readSetupOptions(QPointer<VevadivGamePlayScreen> self);
    static QCoro::Task<> prepareGame(QPointer<VevadivGamePlayScreen> self);
    static QCoro::Task<> runPicker(QPointer<VevadivGamePlayScreen> self, bool addToPool);
    static QCoro::Task<> askPoolName(QPointer<VevadivGamePlayScreen> self);

    bool mounted() const;
    // Whether a load's result may be shown: the screen is still there and nothing failed (a
    // failure shows the start panel).
    bool showsLoaded(const std::optional<QString>& failure);
    std::optional<QString> owner() const;
    void rememberSelection();
    void showBody(QWidget* body);
    QWidget* buildGameView();
    void buildPassage();
    void refreshGame();
    void refreshTokens();
    void refreshBank();
    void fitBank();
    // The tiles' font at the bank's current scale.
    QFont tileFont() const;
    void applyTileScale(double scale);
    void schedulePingClear();
    // Scrolls the passage pane to its next blank; `onlyIfHidden` leaves a blank that shows where it is.
    void scrollToNextBlank(bool onlyIfHidden = false);
    void completeRound();
    void finish();
    std::vector<Book> pickerBooks() const { return m_values.books; }

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    std::shared_ptr<BibleRepository> m_repository;

    VevadivSetupValues m_values;
    bool m_setupLoaded = false;
    bool m_started = false;
    bool m_finished = false;
    std::optional<VevadivPuzzle> m_puzzle;
    std::shared_ptr<GameSession> m_session;
    bool m_roundBegun = false;
    int m_roundIndex = 0;
    std::optional<VevadivRoundState> m_round;
    std::optional<QString> m_highlightedTile;
    bool m_highlightCorrect = false;
    std::unique_ptr<GameFeedbackTimer> m_highlightTimer;

    std::unique_ptr<GameScreenColumn> m_column;
    VevadivSetupView* m_setup = nullptr;
    GameStatusBar* m_status = nullptr;
    QHBoxLayout* m_statusRow = nullptr;
    StatusChip* m_blankChip = nullptr;
    QScrollArea* m_passageScroll = nullptr;
    QWidget* m_passageContent = nullptr;
    FlowLayout* m_passageFlow = nullptr;
    std::vector<VevadivTokenView*> m_tokens;
    AppButton* m_begin = nullptr;
    QScrollArea* m_bankScroll = nullptr;
    QWidget* m_bank = nullptr;
    FlowLayout* m_bankFlow = nullptr;
    double m_tileScale = 1.0;   // below 1 where the page has no room for the tiles at full size
    QLabel* m_bankPlaceholder = nullptr;
    QLabel* m_roundComplete = nullptr;
};

} // namespace zyv
