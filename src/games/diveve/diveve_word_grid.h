#pragma once

#include "games/diveve/diveve_game.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <vector>

namespace zyv {

// One coloured band behind a word: the phrase of a found accent that covers the word.
struct DiveveDomainBand {
    int level = 1;
    bool continues = false;   // the phrase goes on to the next word
    bool missed = false;      // revealed, not found

    bool operator==(const DiveveDomainBand&) const = default;
};

// The verse as one painted grid of word chips, right to left and wrapping, with the phrase bands
// of the found accents behind the words. Taps are hit-tested per chip.
class DiveveWordGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipGap = 6;
    static constexpr int kLineGap = 8;
    static constexpr int kMinChipWidth = 58;
    static constexpr int kMinChipHeight = 76;
    static constexpr int kChipPadding = 12;
    static constexpr int kBandReach = 10;   // past the chip's left edge, across the gap

    explicit DiveveWordGrid(QWidget* parent = nullptr);

    void setTargets(std::vector<DiveveWordTarget> targets);
    void setMarks(QSet<QString> found, QSet<QString> missed, QSet<QString> wrongFlash);
    // The font size follows the width of the screen the grid sits in.
    void setScreenWidth(int width);

    const std::vector<DiveveWordTarget>& targets() const { return m_targets; }
    QFont wordFont() const { return m_font; }
    // Where a word's chip lies, in the grid's coordinates; empty for an unknown id.
    QRect chipRect(const QString& id) const;
    // The id of the chip at a point, or empty.
    QString idAt(const QPoint& point) const;

    // The bands behind word `index`, lowest level first (drawn first, so the stronger phrase lies
    // underneath).
    static std::vector<DiveveDomainBand> bandsFor(const std::vector<DiveveWordTarget>& targets, int index,
                                                  const QSet<QString>& found, const QSet<QString>& missed);
    // A band's height as a fraction of the chip's, by level.
    static double bandHeightFactor(int level);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A release on a chip, or on no chip (an empty id).
    void tapped(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Chip rectangles for a width, in target order; and the height they take.
    std::vector<QRect> layoutFor(int width, int* height = nullptr) const;
    void relayout();
    QSize chipSize(const QString& text) const;
    // Word `index` drawn once per ink and pixel ratio: glyphs this large are filled as outlines on
    // every paint otherwise (the raster engine caches small glyphs only), the most of a frame.
    const QImage& wordImage(size_t index, const QColor& ink, qreal pixelRatio) const;

    std::vector<DiveveWordTarget> m_targets;
    std::vector<QSize> m_chipSizes;
    std::vector<QStaticText> m_texts;   // shaped once per word and font
    std::vector<QRectF> m_inkBounds;     // around each text's layout box and its glyphs' ink
    mutable std::vector<QHash<QRgb, QImage>> m_wordImages;
    mutable qreal m_imageRatio = 0;
    std::vector<QRect> m_rects;
    QSet<QString> m_found;
    QSet<QString> m_missed;
    QSet<QString> m_flash;
    QFont m_font;
    int m_screenWidth = 0;
};

} // namespace zyv
