#pragma once

#include "features/play/parse_steps/dik_duk_response_allocation.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "games/dik_duk/dik_duk_legs.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace zyv {

class GamePauseScope;

class AppButton;
class DikDukMorphCodeRow;
class DikDukMorphologySummary;
class RoundGameFrame;
class ServiceContainer;
struct GameBuildArgs;

// What a test may set of the parsing game: its clocks, its delays, its draws and its capture hook.
struct DikDukScreenOptions {
    RoundGameController::MonotonicClock clock;      // the speed bonus; default: a steady clock
    std::chrono::milliseconds second{1000};         // one tick of the play clock
    bool manualTicks = false;                       // the test calls tick() itself
    std::chrono::milliseconds advanceDelay{650};
    RoundGameController::CaptureHook capture;       // default: the scoring hook
    DikDukLegs::Options legs;
};

// The switch that narrows the next study legs to the forms of the shown word's Strong's entry.
class DikDukWordFocusControl final : public QWidget {
    Q_OBJECT
public:
    explicit DikDukWordFocusControl(QWidget* parent = nullptr);

    void setState(bool focused, bool available, const QString& keyText, const QString& unavailableMessage);
    QCheckBox* toggle() const { return m_toggle; }
    QLabel* label() const { return m_label; }

signals:
    void toggled();

private:
    QCheckBox* m_toggle = nullptr;
    QLabel* m_label = nullptr;
};

// DIK-DUK: one word at a time, its morphology code as a row of tiles, one feature asked per step.
// Play mode races a 120-second clock per leg, leg after leg, until the clock runs out and the
// learner presses "Finish"; study mode runs legs without end and can focus them on one Strong's
// entry. The steps of a leg are the round skeleton's rounds: the first answer of every step is
// captured as evidence before it counts, a failed save accepts only the same answer again.
class DikDukGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClockSeconds = 120;
    static inline const QString kTaskKind = QStringLiteral("dik-duk.feature-recognition");

    explicit DikDukGamePlayScreen(const GameBuildArgs& args, DikDukScreenOptions options = {});
    ~DikDukGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame& frame() const { return *m_frame; }
    const DikDukLeg* leg() const;
    // The shown word and step; null while loading.
    const DikDukRound* round() const;
    int roundIndex() const;
    int stepIndex() const;

    int secondsLeft() const { return m_secondsLeft; }
    bool timeUp() const { return m_timeUp; }
    bool roundRevealed() const { return m_roundRevealed; }
    const std::optional<QString>& wordFocusKey() const { return m_wordFocusKey; }
    const QHash<QString, std::shared_ptr<const DikDukFirstResponse>>& firstResponses() const
    {
        return m_firstResponses;
    }
    // "2.3/8.5": round and step in the leg, rounds in the leg and steps in the round.
    QString progressText() const;

    DikDukMorphCodeRow* codeRow() const { return m_codeRow; }
    DikDukMorphologySummary* summary() const { return m_summary; }
    DikDukWordFocusControl* wordFocus() const { return m_focus; }
    AppButton* continueButton() const { return m_continue; }
    QLabel* wordLabel() const { return m_word; }
    QLabel* choosePrompt() const { return m_choose; }

    // A tap on the answer with this code.
    void answer(const QString& code);
    // "Continue" after the last step; the reveal's button.
    void advance();
    void handleRevealTap();
    void toggleWordFocus();
    // One second of the play clock.
    void tick();

    // normalizeVocabStrongsKey of the source word's key, else of the round id.
    static std::optional<QString> strongsKeyForRound(const DikDukRound& round);
    // "stem---binyan:q": the label lower-cased, other characters as "-", and the code.
    static QString unitIdFor(const DikDukStep& step);

private:
    struct Leg;

    static QCoro::Task<RoundGameRounds> buildLeg(QPointer<DikDukGamePlayScreen> self, RoundGameLegRequest request);
    std::shared_ptr<Leg> shownLeg() const;
    std::optional<RoundGameCapture> captureFor(const Leg& leg, size_t index, const QString& choice, bool correct);
    void answered(bool correct);
    void showRoundReveal();
    void completeRoundReveal();
    void finish();
    void expire();
    void startClock();
    // Paused time (the pause menu, a page over a study game) is no answer time and no play time.
    void pausedChanged(bool paused);
    bool focusAvailableFor(const std::optional<QString>& key) const;
    bool lastStepAnswered() const;
    void refresh();
    void refreshPrompt(const DikDukRound& round);
    void refreshStatus();
    GameHookContext context() const;

    ServiceContainer& m_services;
    GamePlayMode m_mode;
    DikDukScreenOptions m_options;
    DikDukLegs m_legs;
    RoundGameController* m_controller = nullptr;
    RoundGameFrame* m_frame = nullptr;

    DikDukWordFocusControl* m_focus = nullptr;
    QLabel* m_word = nullptr;
    QWidget* m_reference = nullptr;
    QVBoxLayout* m_referenceSlot = nullptr;
    AppButton* m_strongsLink = nullptr;
    DikDukMorphCodeRow* m_codeRow = nullptr;
    QLabel* m_choose = nullptr;
    DikDukMorphologySummary* m_summary = nullptr;
    QWidget* m_explanation = nullptr;
    AppButton* m_continue = nullptr;
    QTimer* m_clock = nullptr;
    QPointer<GamePauseScope> m_pauseScope;
    QElapsedTimer m_pausedFor;

    QHash<QString, std::shared_ptr<const DikDukFirstResponse>> m_firstResponses;
    QSet<QString> m_missedRounds;   // "leg:round" of rounds with a wrong answer
    std::optional<QString> m_wordFocusKey;
    int m_secondsLeft = kClockSeconds;
    bool m_timeUp = false;
    bool m_roundRevealed = false;
    QString m_clockSession;        // the session whose load started the clock
    QString m_referenceFor;   // leg and round the reference line was made for
};

} // namespace zyv
