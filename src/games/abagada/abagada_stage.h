#pragma once

#include "games/abagada/abagada_challenge.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace zyv {

class FlowLayout;
class AppButton;

// A line of text that appears a while after its card is shown, and starts again for a new card.
class AbagadaDelayedHint final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{5000};
    static constexpr int kFadeMs = 180;

    AbagadaDelayedHint(QString text, QString resetKey, QWidget* parent = nullptr,
                       std::chrono::milliseconds delay = kDelay);
    ~AbagadaDelayedHint() override;

    // A different key hides the hint and starts its delay again.
    void setResetKey(const QString& key);
    const QString& resetKey() const { return m_key; }
    bool hintVisible() const { return m_visible; }
    const QTimer& timer() const { return m_timer; }
    QLabel* label() const { return m_label; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restart();
    void reveal();

    QString m_key;
    QLabel* m_label = nullptr;
    QTimer m_timer;
    bool m_visible = false;
};

// The large face of a card: its original script, with the transliteration below when shown.
class AbagadaFocusCard final : public QWidget {
    Q_OBJECT
public:
    AbagadaFocusCard(const AbagadaCard& card, bool compact, bool showTransliteration, bool tappable,
                     QWidget* parent = nullptr);
    const AbagadaCard& card() const { return m_card; }
    AbagadaDelayedHint* hint() const { return m_hint; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AbagadaCard m_card;
    bool m_compact;
    bool m_tappable;
    QWidget* m_textBox = nullptr;
    QLabel* m_transliteration = nullptr;
    AbagadaDelayedHint* m_hint = nullptr;
};

// A sound prompt: a loudspeaker on the card's frame.
class AbagadaAudioPromptCard final : public QWidget {
    Q_OBJECT
public:
    AbagadaAudioPromptCard(const AbagadaCard& card, bool compact, bool tappable, QWidget* parent = nullptr);
    const AbagadaCard& card() const { return m_card; }
    AbagadaDelayedHint* hint() const { return m_hint; }
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AbagadaCard m_card;
    bool m_compact;
    bool m_tappable;
    AbagadaDelayedHint* m_hint = nullptr;
};

// A small tile of the review list; its size follows the selection over 180 ms.
class AbagadaEdgeCard final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QSize tileSize READ tileSize WRITE setTileSize)
public:
    AbagadaEdgeCard(const AbagadaCard& card, bool selected, bool compact, QWidget* parent = nullptr);
    const AbagadaCard& card() const { return m_card; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The other size, reached over 180 ms.
    void setCompact(bool compact);
    QSize tileSize() const { return m_size; }
    void setTileSize(QSize size);
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }
    static QSize tileSizeFor(const QString& language, bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AbagadaCard m_card;
    bool m_selected;
    bool m_compact;
    QSize m_size;
};

// One answer: the shake of a wrong tap and the pulse of the revealed answer run once each on one
// 320 ms animation, drawn as an offset and a scale of the painting.
class AbagadaChoiceButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kFeedbackMs = 320;

    struct State {
        bool wrong = false;
        bool revealed = false;
        bool locked = false;
    };

    AbagadaChoiceButton(QString choice, QString cardLanguage, bool original, bool compact, State state,
                        QWidget* parent = nullptr);

    const QString& choice() const { return m_choice; }
    const State& state() const { return m_state; }
    void setState(State state);
    bool animating() const;
    // How many times the feedback animation has started (a test counts shakes and pulses).
    int feedbackRuns() const { return m_runs; }
    double shakeOffset() const;
    double pulseScale() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The weighted segments at `t` (0..1 of the eased progress).
    static double shakeAt(double t);
    static double pulseAt(double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont choiceFont() const;

    QString m_choice;
    QString m_language;
    bool m_original;
    bool m_compact;
    State m_state;
    bool m_wasWrong;
    bool m_wasRevealed;
    QVariantAnimation* m_feedback = nullptr;
    int m_runs = 0;
};

// The line above the stage: the round counter, the points and the time bar.
class AbagadaChallengeStatus final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        int round = 1;
        int roundCount = 1;
        int points = 0;
        double remaining = 1.0;
        bool compact = false;
    };

    explicit AbagadaChallengeStatus(QWidget* parent = nullptr);
    void setValues(Values values);
    const Values& values() const { return m_values; }
    QString roundText() const;
    QString pointsText() const;

private:
    class TimeBar;
    Values m_values;
    QLabel* m_round = nullptr;
    QLabel* m_points = nullptr;
    TimeBar* m_bar = nullptr;
};

// The framed stage: the prompt, the answers once they are accepted, and "Review Sounds".
class AbagadaChallengeStage final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<AbagadaChallengeRound> round;
        QSet<QString> rejected;
        std::optional<QString> revealed;
        bool showingFeedback = false;
        bool acceptingAnswers = false;
        bool compact = false;
        bool canReplay = false;
        bool canReview = false;
    };

    explicit AbagadaChallengeStage(QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    QWidget* prompt() const { return m_prompt; }
    std::vector<AbagadaChoiceButton*> choiceButtons() const { return m_buttons; }
    AbagadaChoiceButton* button(const QString& choice) const;
    AppButton* reviewButton() const { return m_review; }

signals:
    void replayRequested();
    void reviewRequested();
    void answerChosen(const QString& choice);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildPrompt();
    void rebuildButtons();
    void updateButtons();
    void placeReview();
    QString promptKey() const;

    Inputs m_inputs;
    QString m_promptKey;
    QString m_buttonsKey;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_promptSlot = nullptr;
    QVBoxLayout* m_promptLayout = nullptr;
    QPointer<QWidget> m_prompt;
    QWidget* m_answers = nullptr;
    FlowLayout* m_answerFlow = nullptr;
    std::vector<AbagadaChoiceButton*> m_buttons;
    AppButton* m_review = nullptr;
};

} // namespace zyv
