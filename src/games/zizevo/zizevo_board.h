#pragma once

#include "games/zizevo/zizevo_game.h"

#include <QFont>
#include <QSet>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace zyv {

// The 81 cells in one painted square: letters, pencil marks, the highlights of the selection,
// conflicts and the last validation.
class ZizevoBoard final : public QWidget {
    Q_OBJECT
public:
    struct State {
        int selectedIndex = 0;
        int selectedLetter = 1;
        QSet<int> conflicts;
        QSet<int> invalid;
    };

    explicit ZizevoBoard(QWidget* parent = nullptr);

    void setPuzzle(const ZizevoPuzzle& puzzle, const State& state);
    const std::optional<ZizevoPuzzle>& puzzle() const { return m_puzzle; }
    // The cell under a point of the widget, or -1.
    int cellAt(const QPoint& point) const;
    QRectF cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {448, 448}; }

signals:
    void cellTapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF boardRect() const;
    // Laid-out letters for the current cell size: the board paints hundreds of them a frame.
    struct Glyphs {
        double cell = 0;
        QFont given, placed, mark;
        std::array<QStaticText, 9> givenText, placedText, markText;
    };
    const Glyphs& glyphs(double cell);
    void drawGlyph(QPainter& p, const QStaticText& text, const QFont& font, const QRectF& box) const;

    std::optional<ZizevoPuzzle> m_puzzle;
    State m_state;
    Glyphs m_glyphs;
};

} // namespace zyv
