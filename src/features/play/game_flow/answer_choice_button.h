#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QPointer>
#include <QSet>
#include <QVariantAnimation>

#include <functional>
#include <optional>

namespace zyv {

struct ColorScheme;
class GamePauseScope;
class PlayFeedbackService;

// What a game gives an answer button each time it rebuilds its round.
struct AnswerChoice {
    QString label;
    std::optional<QString> value;            // compared with the answer; the label when absent
    QSet<QString> wrongChoices;              // picked wrongly in this round so far
    std::optional<QString> correctValue;
    bool resolved = false;                   // answered correctly or revealed
    std::function<void()> onPressed;         // absent: the button is disabled
    std::optional<Qt::LayoutDirection> labelDirection;
    std::optional<QFont> labelFont;          // the large label style when absent
    // A second text laid out invisibly under the label, so the button is never smaller than it.
    std::optional<QString> sizingLabel;
    std::optional<Qt::LayoutDirection> sizingDirection;
    std::optional<QFont> sizingFont;
    QWidget* trailing = nullptr;             // shown at the right end; the button takes it over
    int trailingInset = 44;

    QString comparedValue() const { return value.value_or(label); }
    bool isCorrect() const { return correctValue && comparedValue() == *correctValue; }
    bool isWrong() const { return wrongChoices.contains(comparedValue()); }
};

// A state's colours; right and wrong also carry a border and an icon, so that no state is told
// from another by hue alone.
struct AnswerChoiceColors {
    QColor background;
    QColor foreground;
    QColor border;     // none when invalid
    QString icon;      // an icon font name, or none
};

// A tonal answer button that shows right and wrong at once: a wrong pick turns to the error
// colours, shakes and plays the wrong cue; the resolved correct choice pulses; the other choices
// dim once the round is resolved. One animation of 320 ms drives both the pulse and the shake and
// is held while the game is paused.
class AnswerChoiceButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kFeedbackMs = 320;

    explicit AnswerChoiceButton(AnswerChoice choice, QWidget* parent = nullptr);
    ~AnswerChoiceButton() override;

    // A rebuild with new arguments: a choice that has newly turned wrong shakes and plays the cue, a
    // choice newly resolved as correct pulses. The first arguments are the starting point, so a
    // button created wrong or resolved does not animate.
    void setChoice(AnswerChoice choice);
    const AnswerChoice& choice() const { return m_choice; }

    // The cue player; without one the button asks the window's services.
    void setFeedbackService(PlayFeedbackService* service) { m_feedback = service; }

    // Background and foreground by the first rule that applies.
    static AnswerChoiceColors colorsFor(const ColorScheme& scheme, bool isCorrect, bool isWrong, bool resolved);
    // The pulse scale and the shake offset (logical pixels) at animation progress t in 0..1.
    static double pulseScale(double t);
    static double shakeOffset(double t);

    // A new round in the same place: the pointer resting over this button does not highlight it
    // until it moves.
    void resetHover();
    bool showsHover() const { return m_hoverArmed && underMouse() && isEnabled(); }

    double currentScale() const;
    double currentShakeOffset() const;
    bool isAnimating() const { return m_feedbackAnimation.state() == QAbstractAnimation::Running; }
    const QVariantAnimation& feedbackAnimation() const { return m_feedbackAnimation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Long labels wrap, so the height follows the width the layout gives.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void applyChoice();
    void runFeedback();
    void playWrongCue();
    void followPauseScope();
    void holdForPause(bool paused);
    QFont labelFont() const;
    QRect labelRect() const;
    double progress() const;

    AnswerChoice m_choice;
    QPointer<QWidget> m_trailing;
    QVariantAnimation m_feedbackAnimation;
    QPointer<GamePauseScope> m_pauseScope;
    QPointer<PlayFeedbackService> m_feedback;
    bool m_wasWrong = false;
    bool m_wasRevealedCorrect = false;
    bool m_hoverArmed = true;
};

} // namespace zyv
