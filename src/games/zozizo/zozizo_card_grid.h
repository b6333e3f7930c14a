#pragma once

#include "games/zozizo/zozizo_game.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace zyv {

// One card: the back picture while face down, its text face up, and its pair's colour once
// matched. Colour changes fade over 200 ms.
class ZozizoCardTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;
    enum class Face { down, selected, matched };

    ZozizoCardTile(ZozizoCard card, int pairIndex, QWidget* parent = nullptr);

    const ZozizoCard& card() const { return m_card; }
    Face face() const { return m_face; }
    void setFace(Face face);
    // The fill the card is fading to, and the ink of its text.
    QColor targetFill() const;
    QColor ink() const;
    // The font of the card's text within the card's size.
    QFont textFont() const;

    // The eight pair colours of a light and of a dark theme.
    static QColor pairColor(int pairIndex, bool dark);
    static QColor backColor(bool dark);
    // The card back, read once from the assets (an image, which outlives the application object
    // safely); null when it is missing.
    static const QImage& backPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ZozizoCard m_card;
    int m_pairIndex = 0;
    Face m_face = Face::down;
    QColor m_fill;
    QVariantAnimation* m_fade = nullptr;
};

// The cards laid out to fill the area without scrolling, 10 pixels apart.
class ZozizoCardGrid final : public QWidget {
    Q_OBJECT
public:
    explicit ZozizoCardGrid(QWidget* parent = nullptr);

    // New cards for a new board.
    void setPuzzle(const ZozizoPuzzle& puzzle);
    const std::vector<ZozizoCardTile*>& tiles() const { return m_tiles; }
    ZozizoCardTile* tile(const QString& cardId) const;
    int columns() const { return m_columns; }

signals:
    void tapped(const ZozizoCard& card);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::vector<ZozizoCardTile*> m_tiles;
    int m_columns = 1;
};

} // namespace zyv
