#pragma once

#include "features/maps/widgets/map_view_geometry.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace zyv {

// The base map's finer tiles over the Levant and Egypt's delta, made with the base images from the
// same coastlines (assets/maps/detail/index.json beside Ancientworld.png): drawn over the base
// image where it would show each of its pixels larger than three quarters of a screen pixel. Tiles
// are decoded off the UI thread as the view first needs them; until one arrives a coarser level
// already decoded, or the base image, shows there.
class MapDetailLayer final : public QObject {
    Q_OBJECT
public:
    explicit MapDetailLayer(QObject* parent = nullptr);

    // The tiles that go with this base image file (the light or dark asset image), if there are any.
    void setBaseImage(const QString& imageFile, QSizeF imageSize);
    bool available() const { return m_index != nullptr; }
    // The level (pixels a base pixel) drawn at this many screen pixels a base pixel; 0: none.
    int levelFor(double screenPixelsPerImagePixel) const;
    // Draws the tiles under the view rectangle; `smooth` filters them (off while flying).
    void paint(QPainter& painter, const map_view::MapTransform& t, const map_view::CoverLayout& layout, QSizeF imageSize,
               const QRectF& view, bool smooth);
    // Whether the tiles at hand cover all of the view rectangle: the base image under them need
    // not be drawn.
    bool covers(const map_view::MapTransform& t, const map_view::CoverLayout& layout, QSizeF imageSize,
                const QRectF& view) const;
    int lastLevel() const { return m_lastLevel; }
    int pendingTiles() const { return static_cast<int>(m_pending.size()); }
    // Decoded tiles are kept for the process, the most recently drawn first; the benchmark starts cold.
    static void clearCache();

    struct Index;

signals:
    void tileReady();

private:
    // The level and tiles under a view rectangle, with the region in base image pixels.
    struct Span {
        int level = 0;
        int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
        QRectF visible;   // base image pixels under the view
    };
    std::optional<Span> spanFor(const map_view::MapTransform& t, const map_view::CoverLayout& layout, QSizeF imageSize,
                                const QRectF& view) const;
    const QImage* cached(int level, int col, int row) const;
    // The decoded tile, else none (and, when `request`, its decoding starts).
    const QImage* tile(int level, int col, int row, bool request = true);
    std::optional<QColor> fill(int level, int col, int row) const;
    void request(const QString& key, const QString& file);

    std::shared_ptr<const Index> m_index;
    QString m_folder;   // the theme's tiles
    QString m_theme;
    QSet<QString> m_pending;
    int m_lastLevel = 0;
};

} // namespace zyv
