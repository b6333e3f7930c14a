#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/round_game_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zyv {

class AppButton;
class ChipButton;
class RoundGameFrame;
struct VeravedRound;

// The forms of one round: a rounded panel with the family's forms, right to left, each in an
// outlined box, wrapping and centred.
class VeravedFormsPanel final : public FilledPanel {
    Q_OBJECT
public:
    explicit VeravedFormsPanel(QWidget* parent = nullptr);

    void setRound(const VeravedRound& round, const QFont& formFont);
    QStringList formTexts() const;

private:
    QWidget* m_wrap = nullptr;
    std::vector<QLabel*> m_forms;
};

// The root game: two or three Hebrew forms of one family and its gloss; the learner picks the
// family's root. A settled round shows the family's lexicon key and waits for "Continue".
class VeravedGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    explicit VeravedGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);
    ~VeravedGamePlayScreen() override;

    RoundGameController& controller() const { return *m_controller; }
    RoundGameFrame* frame() const { return m_frame; }
    // The shown round, or null while nothing is loaded.
    const VeravedRound* round() const;

    VeravedFormsPanel* formsPanel() const { return m_forms; }
    QLabel* glossLabel() const { return m_gloss; }
    QLabel* savingLabel() const { return m_saving; }
    ChipButton* lexiconChip() const { return m_lexicon; }
    AppButton* continueButton() const { return m_continue; }

    static RoundGamePolicy policy();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void continueToNext();
    void openLexicon(const QString& key);
    double hebrewPromptSize() const;

    QPointer<RoundGameController> m_controller;
    RoundGameFrame* m_frame = nullptr;
    VeravedFormsPanel* m_forms = nullptr;
    QLabel* m_gloss = nullptr;
    QLabel* m_saving = nullptr;
    ChipButton* m_lexicon = nullptr;
    AppButton* m_continue = nullptr;
    double m_fontBasis = 0;
    bool m_wasSettled = false;
};

} // namespace zyv
