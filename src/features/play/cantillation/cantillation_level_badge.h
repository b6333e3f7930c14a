#pragma once

#include <QColor>
#include <QWidget>

namespace zyv {

// The colours of the cantillation accent levels 1 to 5 (any other level as 5): one hue per level,
// lighter bands for the phrases an accent closes, paler ones for phrases revealed as missed.
struct DiveveLevelStyle {
    static double hueFor(int level);
    static QColor colorFor(int level, bool dark);
    static QColor domainFillColorFor(int level, bool dark);
    static QColor missedDomainFillColorFor(int level, bool dark);
    // Black or white, whichever reads on the level colour.
    static QColor textColorFor(const QColor& background);
};

// A 32 × 32 disc in the level colour with the level number, bordered in white.
class DizoVizLevelBadge final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 32;

    explicit DizoVizLevelBadge(int level, QWidget* parent = nullptr);
    int level() const { return m_level; }
    void setLevel(int level);
    QSize sizeHint() const override { return {kSize, kSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints the badge into `rect` (a square), for painted widgets that show it without a child.
    static void paint(QPainter& painter, const QRectF& rect, int level, bool dark, const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_level;
};

} // namespace zyv
