#pragma once

#include "games/dadadud/dadadud_game.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace zyv {

// One book of the list: its place, its name scaled down to fit, and a drag mark while it moves.
class DadadudBookTileCard final : public QWidget {
    Q_OBJECT
public:
    enum class Tint { plain, highlighted, solved };

    DadadudBookTileCard(DadadudBookTile tile, QWidget* parent = nullptr);

    const DadadudBookTile& tile() const { return m_tile; }
    void setPosition(int position);   // 1-based
    int position() const { return m_position; }
    void setTint(Tint tint);
    Tint tint() const { return m_tint; }

    // The name's face and size for the tile's language at a base font.
    static QFont tileFont(const DadadudBookTile& tile, const QFont& base);
    static double tileFontSize(const DadadudBookTile& tile, const QFont& base);
    // The font the name is drawn in within `width`: the tile's, made smaller until the name fits.
    QFont fittedFont(double width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DadadudBookTile m_tile;
    int m_position = 1;
    Tint m_tint = Tint::plain;
};

// The tiles stacked to fill the height, each dragged from anywhere on it. A drop reports the tile's
// old index and its new one in the list without it (from 0 to the last index).
class DadadudBookList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;   // above the first tile and below the last

    explicit DadadudBookList(QWidget* parent = nullptr);

    void setTiles(const std::vector<DadadudBookTile>& tiles);
    void setHighlight(std::optional<int> index);
    void setSolved(bool solved);
    void setDragEnabled(bool enabled);
    bool dragEnabled() const { return m_dragEnabled; }

    // The cards in their current order.
    const std::vector<DadadudBookTileCard*>& cards() const { return m_cards; }
    int tileHeight() const;
    bool dragging() const { return m_dragging; }

signals:
    void moved(int from, int to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int slotTop(int index) const;
    int indexAt(int y) const;
    int dropIndex() const;
    void relayout();
    void retint();
    void endDrag();

    std::vector<DadadudBookTileCard*> m_cards;
    std::optional<int> m_highlight;
    bool m_solved = false;
    bool m_dragEnabled = true;
    std::optional<int> m_pressed;   // the card under the press
    QPoint m_pressPos;
    int m_grabOffset = 0;
    int m_dragTop = 0;
    bool m_dragging = false;
};

} // namespace zyv
