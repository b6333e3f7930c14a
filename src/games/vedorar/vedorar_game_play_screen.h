#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/round_game_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace zyv {

class ChipButton;
class RoundGameFrame;
struct VedorarRound;

// Under the word: its lexicon key (which counts as help), its code and whether it is a form in a
// verse or a lexicon lemma, and the verse reference of a form.
class VedorarPromptDetails final : public QWidget {
    Q_OBJECT
public:
    // `assist` runs before the lexicon or the reader opens from here.
    explicit VedorarPromptDetails(std::function<void()> assist, QWidget* parent = nullptr);

    void setRound(const VedorarRound& round);

    ChipButton* keyChip() const { return m_key; }
    ChipButton* codeChip() const { return m_code; }
    ChipButton* formChip() const { return m_form; }
    QWidget* referenceLink() const { return m_reference; }

private:
    std::function<void()> m_assist;
    QString m_strongKey;
    ChipButton* m_key = nullptr;
    ChipButton* m_code = nullptr;
    ChipButton* m_form = nullptr;
    QVBoxLayout* m_referenceSlot = nullptr;
    QWidget* m_reference = nullptr;
};

// The settled round: the word's gloss and a lexicon button that does not count as help.
class VedorarExplanation final : public FilledPanel {
    Q_OBJECT
public:
    explicit VedorarExplanation(QWidget* parent = nullptr);

    void setRound(const VedorarRound& round);
    QLabel* glossLabel() const { return m_gloss; }
    QAbstractButton* lexiconButton() const { return m_lexicon; }

    // Opens the lexicon at the trimmed key; nothing for an empty one.
    static void openLexicon(QWidget* context, const QString& key);

private:
    QString m_strongKey;
    QLabel* m_gloss = nullptr;
    QAbstractButton* m_lexicon = nullptr;
};

// The pattern game: one word with its key and code; the learner picks its pattern among two to
// four answers of its language. The next round follows 2 s after a right answer, 900 ms after a
// reveal, or at a tap on the game.
class VedorarGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCorrectAdvance{2000};
    static constexpr std::chrono::milliseconds kRevealAdvance{900};

    explicit VedorarGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~VedorarGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    const VedorarRound* round() const;

    QLabel* heading() const { return m_heading; }
    QLabel* promptLabel() const { return m_prompt; }
    VedorarPromptDetails* details() const { return m_details; }
    VedorarExplanation* explanation() const { return m_explanation; }

    static RoundGamePolicy policy();
    // The heading style of the word: "SBL Hebrew" or "Noto Serif" at 0.72 of the language's prompt
    // size for the width.
    static QFont promptFont(BiblicalLanguage language, double availableWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void advanceAfterTap();
    void assist();
    double availableWidth() const;

    QPointer<RoundGameController> m_controller;
    RoundGameFrame* m_frame = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_prompt = nullptr;
    VedorarPromptDetails* m_details = nullptr;
    VedorarExplanation* m_explanation = nullptr;
    double m_widthBasis = 0;
    bool m_wasExplained = false;
};

} // namespace zyv
