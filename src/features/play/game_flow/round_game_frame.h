#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/services/play_feedback_service.h"   // the button header needs it whole

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

class GameAppBar;
class GameStartError;
class GameStatusBar;
class LabeledLinearProgressIndicator;
class LoadingMessage;
class ScoringPromptObserver;
class ServiceContainer;

// The page every round game shares around its own widgets: the app bar, "Loading game..." while
// the leg loads, the start error when it fails, then one scrolling column of the status bar, the
// study line, the next-leg progress, the game's prompt, one answer button per choice, the game's
// explanation and any further controls, all inside the scoring prompt observer. It builds its
// widgets once and refreshes them on the controller's changed(); the game refreshes its own
// widgets on refreshed(), which follows.
class RoundGameFrame final : public QWidget {
    Q_OBJECT
public:
    // Fills in one answer button's arguments after the frame's defaults (label and value = the
    // choice text, wrong, correct, resolved and the answer action): fonts, a trailing badge …
    using ChoiceDecorator = std::function<void(int index, AnswerChoice& choice)>;

    // The frame takes the controller over: it lives as long as the frame, so the prompt timing it
    // hands the observer outlives the observer.
    RoundGameFrame(ServiceContainer& services, RoundGameController& controller, const QString& title,
                   QWidget* parent = nullptr);
    ~RoundGameFrame() override;

    // A game screen's controller and its frame, the frame filling `screen` edge to edge: in a new
    // column without margins, or in the screen's own layout when it already has one (a screen
    // that starts its game afresh in place).
    static RoundGameFrame* fillScreen(QWidget* screen, ServiceContainer& services, const GameMetadata& game,
                                      GamePlayMode mode, RoundGamePolicy policy,
                                      RoundGameController::LegBuilder buildLeg, RoundGameController::Hooks hooks = {});

    RoundGameController& controller() const { return m_controller; }

    // The game's widgets, each placed once (a later call replaces and deletes the earlier one).
    void setPrompt(QWidget* prompt);
    void setExplanation(QWidget* explanation);
    // A control under the app bar, shown whatever the load's state (a choice that restarts the game).
    void setHeader(QWidget* header);
    // A control on the status bar's row, taking the width the status bar leaves.
    void setStatusLeading(QWidget* leading);
    // Further controls below the explanation, in the order added (a Continue button …).
    void addControl(QWidget* control, Qt::Alignment alignment = {});
    // A game's own panel in place of "Loading game..." while the first leg loads.
    void setLoadingPanel(QWidget* panel);

    // The choice list: hidden (a review card stands in its place) or disabled as a whole.
    void setChoicesVisible(bool visible);
    void setChoicesEnabled(bool enabled);
    void setChoiceDecorator(ChoiceDecorator decorator);
    // Original-language choices (the default): Hebrew and Aramaic right to left, Greek left to
    // right, in the choice size of the round's language. Off: the buttons' own label style.
    void setOriginalLanguageChoices(bool on);
    // The choices side by side in one row (few short choices under a tall prompt) instead of a column.
    void setChoicesInRow(bool on);

    // Called once per prompt timing, when the shown prompt has been drawn unblocked (current route,
    // unpaused, not loading, application in the foreground).
    void setPromptRendered(std::function<void()> onRendered);

    // The status bar's clock chip (a countdown's formatGameTimer text); none hides it.
    void setTimerText(std::optional<QString> text);

    // Redraws everything now (the frame also does so on every changed()).
    void refresh();
    // How much the prompt's and the choices' text is scaled down (1: not at all) so that an open
    // round's prompt and every choice fit the page without scrolling.
    double fitScale() const { return m_fitScale; }
    // Scrolls `widget` into view once the layout has placed it (what a settled round adds below the
    // choices can fall below the fold of a small window), unless it is hidden by then.
    void bringIntoView(QWidget* widget);

    // The parts, for the game and its tests.
    QWidget* body() const;                       // the scrolling column's own widget
    QScrollArea* scrollArea() const { return m_scroll; }
    QVBoxLayout* column() const { return m_column; }
    GameStatusBar* statusBar() const { return m_status; }
    QLabel* studyLabel() const { return m_studyLabel; }
    LabeledLinearProgressIndicator* legProgress() const { return m_legProgress; }
    LoadingMessage* loadingMessage() const { return m_loadingMessage; }
    GameStartError* startError() const { return m_startError; }
    ScoringPromptObserver* observer() const { return m_observer; }
    const std::vector<AnswerChoiceButton*>& choiceButtons() const { return m_buttons; }
    // The button of the shown round's choice with that text, or null.
    AnswerChoiceButton* choiceButton(const QString& text) const;

    // The choice font of an original-language round: the large title size 22 × 2 ÷ 1.5, twice that
    // for Hebrew and Aramaic.
    static QFont choiceFont(BiblicalLanguage language, const QFont& base);
    static Qt::LayoutDirection choiceDirection(BiblicalLanguage language);

signals:
    // After every refresh of the frame's own widgets.
    void refreshed();
    // A mouse release anywhere on the body but on an enabled button (a disabled one counts as body).
    void bodyTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshChoices();
    void applyFitToPrompt();
    void scheduleFit();
    void scheduleRefit();
    void fitToPage();
    int heightThroughChoices() const;
    void pausedChanged(bool paused);
    void watchTaps(QWidget* widget);
    bool takenByControl(const QWidget* widget) const;
    void updateObserver();
    void replaceSlot(QPointer<QWidget>& slot, QWidget* widget, QVBoxLayout* layout);

    ServiceContainer& m_services;
    RoundGameController& m_controller;
    QVBoxLayout* m_layout = nullptr;
    GameAppBar* m_appBar = nullptr;
    LoadingMessage* m_loadingMessage = nullptr;
    GameStartError* m_startError = nullptr;
    ScoringPromptObserver* m_observer = nullptr;
    std::function<void()> m_promptRendered;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_viewport = nullptr;   // the scroll area's, for its resize events
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    GameStatusBar* m_status = nullptr;
    QLabel* m_studyLabel = nullptr;
    LabeledLinearProgressIndicator* m_legProgress = nullptr;
    QVBoxLayout* m_promptSlot = nullptr;
    QWidget* m_choices = nullptr;
    QVBoxLayout* m_choiceColumn = nullptr;
    QVBoxLayout* m_explanationSlot = nullptr;
    QVBoxLayout* m_controls = nullptr;
    QPointer<QWidget> m_header;
    QHBoxLayout* m_statusRow = nullptr;
    QPointer<QWidget> m_statusLeading;
    QPointer<QWidget> m_prompt;
    QPointer<QWidget> m_explanation;
    QPointer<QWidget> m_loadingPanel;
    std::vector<AnswerChoiceButton*> m_buttons;
    ChoiceDecorator m_decorator;
    double m_fitScale = 1.0;
    int m_fitPasses = 0;       // passes since the page or the round changed; bounded
    bool m_fitQueued = false;
    bool m_refitQueued = false;
    const void* m_shownRound = nullptr;   // the round the choices last showed, to tell a new one
    int m_shownRoundIndex = -1;
    bool m_choicesEnabled = true;
    bool m_originalLanguageChoices = true;
    std::optional<QString> m_timerText;
};

} // namespace zyv
