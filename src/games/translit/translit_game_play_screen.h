#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_policy.h"
#include "games/translit/translit_game.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace zyv {

struct AnswerChoice;
class RoundGameController;
class RoundGameFrame;

// A line that fades in and out over 180 ms and keeps its place while hidden.
class TranslitCueLine final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { wrap, shrink, elide };
    TranslitCueLine(Fit fit, const QFont& font, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    QLabel* label() const { return m_label; }
    double opacity() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    Fit m_fit;
    QFont m_font;
    QString m_text;
    QLabel* m_label = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    bool m_shown = false;
};

// The hint, the gloss once the round is settled, and the instruction until the first right pick.
class TranslitCuePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 92;
    explicit TranslitCuePanel(QWidget* parent = nullptr);

    void setCues(bool hintShown, const QString& transliteration, bool glossShown, const QString& gloss,
                 bool instructionShown);

    TranslitCueLine* hint() const { return m_hint; }
    TranslitCueLine* gloss() const { return m_gloss; }
    TranslitCueLine* instruction() const { return m_instruction; }

private:
    TranslitCueLine* m_hint = nullptr;
    TranslitCueLine* m_gloss = nullptr;
    TranslitCueLine* m_instruction = nullptr;
};

// TRANSLIT: a few words of a verse with one missing, its sound as the hint, four written forms. A
// wrong pick turns into its own sound; the third reveals the word; 1.1 s later the next round.
class TranslitGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAdvanceMs = 1100;

    explicit TranslitGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~TranslitGamePlayScreen() override;

    static RoundGamePolicy policy();

    RoundGameController& controller() const;
    RoundGameFrame* frame() const { return m_frame; }
    // The shown round, or null.
    const TranslitRound* round() const;
    QLabel* phrase() const { return m_phrase; }
    TranslitCuePanel* cuePanel() const { return m_cues; }
    QWidget* referenceLink() const { return m_link; }
    bool hintVisible() const { return m_hintVisible; }
    bool instructionHidden() const { return m_instructionHidden; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void onAnswered(bool correct, bool resolved);
    void decorate(int index, AnswerChoice& choice) const;
    QFont phraseFont(BiblicalLanguage language) const;
    double promptFontSize(BiblicalLanguage language) const;
    void showReference(const TranslitRound& round);

    RoundGameFrame* m_frame = nullptr;
    QPointer<RoundGameController> m_controller;
    QLabel* m_phrase = nullptr;
    QWidget* m_linkHolder = nullptr;
    QWidget* m_link = nullptr;
    QString m_linkRound;   // the round id the link was made for
    TranslitCuePanel* m_cues = nullptr;
    bool m_hintVisible = false;
    bool m_instructionHidden = false;
};

} // namespace zyv
