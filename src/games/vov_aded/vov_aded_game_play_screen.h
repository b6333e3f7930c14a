#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_round_probe.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "games/vov_aded/daf_yomi_game.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace zyv {

class AppButton;
class DikDukMorphCodeRow;
class FlowLayout;
class GameFeedbackTimer;
class GameSession;
class GameStatusBar;
class ServiceContainer;
struct GameHookContext;

// What a test may set: the play clock's tick (or ticks by hand) and the feedback delay.
struct VovAdedScreenOptions {
    std::chrono::milliseconds second{1000};
    bool manualTicks = false;
    std::chrono::milliseconds feedbackDelay{520};
};

enum class VovAdedPhase { parse, gloss, complete };

// One loaded verse and the session it counts in.
struct VovAdedLoadResult {
    std::shared_ptr<GameSession> session;
    VovAdedVerse verse;
    std::optional<QString> cursorKey;
    QHash<int64_t, DikDukRound> parseRounds;        // by word id
    QHash<int64_t, VovAdedGlossRound> glossRounds;  // by word id
};

// What the current step asks: a feature of the word's code, or its meaning.
struct VovAdedChallenge {
    std::vector<DikDukChoice> choices;
    QString prompt;
    int playPoints = 36;
    int speedCap = 18;
};

// One word of the verse strip: its text and, once answered, its gloss.
class VovAdedWordChip final : public QWidget {
    Q_OBJECT
public:
    enum class State { pending, current, done };
    static constexpr int kFadeMs = 160;

    VovAdedWordChip(QString text, QFont font, QWidget* parent = nullptr);
    void setState(State state, const QString& gloss);
    State state() const { return m_state; }
    const QString& gloss() const { return m_gloss; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static std::pair<QColor, QColor> colours(State state);

    QString m_text;
    QFont m_font;
    QString m_gloss;
    State m_state = State::pending;
    State m_previous = State::pending;
    QVariantAnimation* m_fade = nullptr;
};

// A tonal answer button: chosen right, tried wrong, or open.
class VovAdedChoiceButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mark { none, selected, wrong };

    VovAdedChoiceButton(DikDukChoice choice, QWidget* parent = nullptr);
    const DikDukChoice& choice() const { return m_choice; }
    Mark mark() const { return m_mark; }
    void setMark(Mark mark);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DikDukChoice m_choice;
    Mark m_mark = Mark::none;
};

// VOV-ADED: one verse, word by word: each feature of the word's morphology, then its meaning among
// glosses of the same verse. Play mode races one clock over the verse and ends on its English text
// with "Done"; study mode goes on from verse to verse, each closing a study leg.
class VovAdedGamePlayScreen final : public QWidget, public GameRoundProbe {
    Q_OBJECT
public:
    static constexpr int kStudyPoints = 16;
    static constexpr int kWrongPenalty = 12;
    static constexpr auto kFollowScroll = std::chrono::milliseconds(220);
    static inline const QString kNoGloss = QStringLiteral("No gloss available for this word.");
    static inline const QString kRestartFailure = QStringLiteral("Unable to prepare the next verse: ");

    explicit VovAdedGamePlayScreen(const GameBuildArgs& args, VovAdedScreenOptions options = {});
    ~VovAdedGamePlayScreen() override;

    // State, for the tests.
    const VovAdedLoadResult* result() const { return m_result.get(); }
    GameSession* session() const;
    VovAdedPhase phase() const { return m_phase; }
    int wordIndex() const { return m_wordIndex; }
    int stepIndex() const { return m_stepIndex; }
    int elapsedSeconds() const { return m_elapsed; }
    bool locked() const { return m_locked; }
    bool complete() const { return m_complete; }
    bool finished() const { return m_finished; }
    bool restarting() const { return m_restarting; }
    const QSet<QString>& wrongCodes() const { return m_wrongCodes; }
    const QHash<int64_t, QString>& revealedGlosses() const { return m_revealed; }
    QString startFailure() const;
    std::optional<VovAdedChallenge> activeChallenge() const;
    // The right code of the active challenge.
    std::optional<QString> rightCode() const;
    const DikDukRound* currentParseRound() const;
    const VovAdedGlossRound* currentGlossRound() const;

    GameStatusBar* statusBar() const { return m_status; }
    DikDukMorphCodeRow* codeRow() const { return m_codeRow; }
    QLabel* promptLabel() const { return m_prompt; }
    QLabel* noGlossLabel() const { return m_noGloss; }
    QLabel* englishLabel() const { return m_english; }
    AppButton* nextButton() const { return m_next; }
    AppButton* doneButton() const { return m_done; }
    std::vector<VovAdedChoiceButton*> choiceButtons() const;
    std::vector<VovAdedWordChip*> wordChips() const;

    // What the learner does.
    void answer(const QString& code);
    void advance();
    void finish();
    // One second of the play clock.
    void tick();

    // The step seen from outside: its prompt and the choices still open to a tap.
    const GameSession* probeSession() const override { return session(); }
    QWidget* probePrompt() const override;
    std::vector<GameProbeChoice> probeChoices() const override;
    bool probeEndLeg() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<std::shared_ptr<VovAdedLoadResult>> load(QPointer<VovAdedGamePlayScreen> self);
    static QCoro::Task<> runFirstLoad(QPointer<VovAdedGamePlayScreen> self);
    static QCoro::Task<> restartStudyVerse(QPointer<VovAdedGamePlayScreen> self);

    bool mounted() const;
    // Whether `code` answers the active challenge.
    bool isRight(const QString& code) const;
    GameHookContext context();
    VovAdedPhase phaseForWord(int index) const;
    const VerseWord* currentWord() const;
    int64_t speedBonus(int cap) const;
    void install(std::shared_ptr<VovAdedLoadResult> result);
    void startGameTimer();
    void stopTimers();
    void beginGlossPhase();
    void moveToNextWordOrComplete();
    void completeChallenge();
    void resetStep();
    QWidget* buildGameView();
    void rebuildVerse();
    void refresh();
    void refreshStatus();
    void refreshStrip();
    void refreshChoices(const std::optional<VovAdedChallenge>& challenge);
    // A long verse's strip pushes the open step below a short window's fold: the page follows it.
    void followStep();

    ServiceContainer& m_services;
    GameMetadata m_metadata;
    GamePlayMode m_mode;
    VovAdedScreenOptions m_options;

    std::shared_ptr<VovAdedLoadResult> m_result;
    int m_wordIndex = 0;
    int m_stepIndex = 0;
    int m_elapsed = 0;
    VovAdedPhase m_phase = VovAdedPhase::parse;
    std::optional<QString> m_selected;
    QSet<QString> m_wrongCodes;
    QHash<int64_t, QString> m_revealed;
    bool m_locked = false;
    bool m_finished = false;
    bool m_complete = false;
    bool m_restarting = false;
    bool m_completeShown = false;   // the page has followed to the complete view
    QTimer* m_clock = nullptr;
    std::unique_ptr<GameFeedbackTimer> m_feedback;

    GameScreenFrame m_frame;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_referenceSlot = nullptr;
    QPointer<QWidget> m_reference;
    GameStatusBar* m_status = nullptr;
    QWidget* m_strip = nullptr;
    FlowLayout* m_stripFlow = nullptr;
    std::vector<VovAdedWordChip*> m_chips;
    QWidget* m_completeView = nullptr;
    QLabel* m_english = nullptr;
    AppButton* m_done = nullptr;
    QWidget* m_wordView = nullptr;
    QLabel* m_word = nullptr;
    DikDukMorphCodeRow* m_codeRow = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_grid = nullptr;
    FlowLayout* m_gridFlow = nullptr;
    std::vector<VovAdedChoiceButton*> m_choices;
    QString m_choicesFor;   // word, phase and step the grid was made for
    QLabel* m_noGloss = nullptr;
    AppButton* m_next = nullptr;
};

} // namespace zyv
