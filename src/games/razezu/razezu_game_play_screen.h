#pragma once

#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/round_game_policy.h"
#include "games/razezu/razezu_game.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace zyv {

class AppButton;
class RoundGameController;
class RoundGameFrame;

// One side of the comparison: the expression in Hebrew on a card, tappable while the round is
// open; the greater side turns to the primary colours once answered.
class RazezuExpressionCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 132;
    static constexpr int kPadding = 12;
    static constexpr int kHighlightMs = 200;

    explicit RazezuExpressionCard(QWidget* parent = nullptr);

    void setExpression(const QString& text, const QFont& font);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // The learner's own pick once answered: right or wrong, in the answer buttons' colours; none
    // for a card not picked.
    void setVerdict(std::optional<bool> correct);
    std::optional<bool> verdict() const { return m_verdict; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(const QRect& bounds) const;

    QFont m_font;
    bool m_highlighted = false;
    std::optional<bool> m_verdict;
    QVariantAnimation m_highlight;   // 0: normal, 1: highlighted
};

// The values once answered ("12 > 8") and the verse links of scoped words.
class RazezuValueReveal final : public FilledPanel {
    Q_OBJECT
public:
    explicit RazezuValueReveal(QWidget* parent = nullptr);
    void setRound(const RazezuRound& round);
    // `picked`: the comparison the learner chose.
    void setAnswer(RazezuComparison picked, const RazezuRound& round);
    QLabel* values() const { return m_values; }
    QLabel* verdict() const { return m_verdict; }
    QLabel* rules() const { return m_rules; }
    QWidget* references() const { return m_references; }

private:
    QLabel* m_verdict = nullptr;
    QLabel* m_rules = nullptr;
    QLabel* m_values = nullptr;
    QWidget* m_references = nullptr;
    QHBoxLayout* m_referenceRow = nullptr;
    QString m_roundId;
};

// RAZEZU: which of two Hebrew expressions is worth more, or are they equal. One answer settles
// the round, the values show, a tap anywhere moves on. Nothing is sent as scoring evidence.
class RazezuGamePlayScreen final : public QWidget {
    Q_OBJECT
public:
    explicit RazezuGamePlayScreen(const GameBuildArgs& args, QWidget* parent = nullptr);

    static RoundGamePolicy policy();

    RoundGameController& controller() const;
    RoundGameFrame* frame() const { return m_frame; }
    const RazezuRound* round() const;
    RazezuExpressionCard* leftCard() const { return m_left; }
    RazezuExpressionCard* rightCard() const { return m_right; }
    AppButton* equalButton() const { return m_equal; }
    RazezuValueReveal* reveal() const { return m_reveal; }
    QLabel* tapToContinue() const { return m_tap; }

    // Answers the shown round.
    void answer(RazezuComparison comparison);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void bodyTapped();

    RoundGameFrame* m_frame = nullptr;
    QPointer<RoundGameController> m_controller;
    RazezuExpressionCard* m_left = nullptr;
    RazezuExpressionCard* m_right = nullptr;
    AppButton* m_equal = nullptr;
    QWidget* m_settled = nullptr;
    RazezuValueReveal* m_reveal = nullptr;
    QLabel* m_tap = nullptr;
};

} // namespace zyv
