/*
 * Paints finer, tiled pictures of part of a base map image over it once the zoom passes the
 * resolution of that image. Choosing a base image loads a JSON index from the folder beside it.
 * For each frame, one span calculation turns the view into a level and a range of tiles, which
 * both the coverage test and the painting use. Painting a missing tile starts its decoding off the
 * thread, draws a coarser tile meanwhile, and a signal tells the owner when to paint again.
 * Decoded tiles and failed paths are held per process, so all layers share them.
 */
#include "features/maps/widgets/map_detail_layer.h"

#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "platform/json/json.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zyv {

// A level is a scale: its tiles hold that many pixels for each base image pixel. With tileSize
// 512, a level 2 tile spans 256 base pixels and a level 4 tile 128.
struct MapDetailLayer::Index {
    QRectF rect;   // base image pixels
    int tileSize = 512;
    std::vector<int> levels;   // ascending
    struct Level {
        int columns = 0;
        int rows = 0;
        QHash<QString, QColor> fills;
    };
    // Theme name, then level, then its grid. A tile listed in fills is one flat colour, so it is
    // painted without reading a picture.
    QHash<QString, QHash<int, Level>> themes;
};

namespace {

// Enough tiles for two screens of the finest level and the coarser level under them.
constexpr int kMaxCachedTiles = 64;

// The cache owns the images, and inserting one may delete another. A pointer taken from it holds
// only until the next insert or clear.
QCache<QString, QImage>& detailTileCache()
{
    static QCache<QString, QImage> cache(kMaxCachedTiles);
    return cache;
}

// Paths that did not decode. They are not asked for again until clearCache(), otherwise each
// repaint would start the same failing read.
QSet<QString>& failedDetailTiles()
{
    static QSet<QString> failed;
    return failed;
}

std::shared_ptr<const MapDetailLayer::Index> readDetailIndex(const QString& path, QSizeF imageSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Malformed JSON, a missing key, a wrong type or a level name that is not a number throws, and
    // all of them end in the catch below as a null index.
    try {
        const json doc = json::parse(file.readAll().toStdString());
        const auto& base = doc.at("baseImage");
        // Tiles drawn for another base image would sit in the wrong places.
        if (base.at("width").get<double>() != imageSize.width() || base.at("height").get<double>() != imageSize.height())
            return nullptr;
        auto index = std::make_shared<MapDetailLayer::Index>();
        const auto& rect = doc.at("rect");
        index->rect = QRectF(rect.at(0).get<double>(), rect.at(1).get<double>(), rect.at(2).get<double>(),
                             rect.at(3).get<double>());
        index->tileSize = doc.at("tileSize").get<int>();
        for (const auto& l : doc.at("levels"))
            index->levels.push_back(l.get<int>());
        // levelFor() and the coarser-tile search in paint() walk this list from the back and rely
        // on meeting the finest level first.
        std::sort(index->levels.begin(), index->levels.end());
        for (const auto& [theme, levels] : doc.at("themes").items()) {
            for (const auto& [name, level] : levels.items()) {
                MapDetailLayer::Index::Level out;
                out.columns = level.at("columns").get<int>();
                out.rows = level.at("rows").get<int>();
                // The keys are column_row, the form fill() builds for its lookup.
                for (const auto& [key, colour] : level.at("fills").items())
                    out.fills.insert(QString::fromStdString(key), QColor(QString::fromStdString(colour.get<std::string>())));
                index->themes[QString::fromStdString(theme)].insert(std::stoi(name), std::move(out));
            }
        }
        // The tile size and the levels are later used in divisions and the rect bounds the tile
        // grid, so an index without them counts as absent.
        if (index->tileSize <= 0 || index->levels.empty() || index->rect.isEmpty())
            return nullptr;
        return index;
    } catch (const std::exception&) {
        return nullptr;   // no finer layer: the base image alone
    }
}

} // namespace

MapDetailLayer::MapDetailLayer(QObject* parent) : QObject(parent) {}

// Affects every layer in the process. A decode already running still stores its result afterwards.
void MapDetailLayer::clearCache()
{
    detailTileCache().clear();
    failedDetailTiles().clear();
}

// The theme comes from the file name alone, and any other name turns the layer off. An index
// already loaded for the same folder and theme is kept, while a failed load leaves m_index null,
// so the next call reads again.
void MapDetailLayer::setBaseImage(const QString& imageFile, QSizeF imageSize)
{
    const QFileInfo info(imageFile);
    const QString name = info.fileName();
    QString theme;
    if (name == QLatin1String("Ancientworld.png"))
        theme = QStringLiteral("light");
    else if (name == QLatin1String("Ancientworld_dark.png"))
        theme = QStringLiteral("dark");
    const QString folder = info.dir().filePath(QStringLiteral("detail"));
    if (theme.isEmpty()) {
        m_index.reset();
        return;
    }
    if (m_index && theme == m_theme && folder + QLatin1Char('/') + theme == m_folder)
        return;
    m_index = readDetailIndex(QDir(folder).filePath(QStringLiteral("index.json")), imageSize);
    // An index that lacks this theme is dropped, so the other methods need only test m_index.
    if (m_index && !m_index->themes.contains(theme))
        m_index.reset();
    m_theme = theme;
    m_folder = folder + QLatin1Char('/') + theme;
}

// k is view pixels per base pixel, and 0 means the base image is enough. With levels 2 and 4, k =
// 1.4 gives 0, 1.5 gives 2 and 3 gives 4.
int MapDetailLayer::levelFor(double k) const
{
    if (!m_index)
        return 0;
    // A level shows once each of its pixels covers three quarters of a screen pixel.
    for (auto it = m_index->levels.rbegin(); it != m_index->levels.rend(); ++it) {
        if (k >= 0.75 * *it)
            return *it;
    }
    return 0;
}

// Needs a loaded index. The reference keeps the temporary returned by value() alive while the
// iterators point into it.
std::optional<QColor> MapDetailLayer::fill(int level, int col, int row) const
{
    const auto& levels = m_index->themes.value(m_theme);
    const auto it = levels.constFind(level);
    if (it == levels.cend())
        return std::nullopt;
    const auto f = it->fills.constFind(QStringLiteral("%1_%2").arg(col).arg(row));
    if (f == it->fills.cend())
        return std::nullopt;
    return *f;
}

// The full path is the cache key, so tiles of different themes or folders cannot be confused. With
// ask false this only looks and never starts a decode.
const QImage* MapDetailLayer::tile(int level, int col, int row, bool ask)
{
    const QString file = QStringLiteral("%1/%2/%3_%4.png").arg(m_folder).arg(level).arg(col).arg(row);
    if (const QImage* image = detailTileCache().object(file))
        return image;
    if (ask)
        request(file, file);
    return nullptr;
}

void MapDetailLayer::request(const QString& key, const QString& file)
{
    if (m_pending.contains(key) || failedDetailTiles().contains(key))
        return;
    m_pending.insert(key);
    // The lambda captures nothing and takes its data as parameters, because those are copied into
    // the coroutine and outlive the temporary lambda. The QPointer turns null if the layer is
    // destroyed during the decode.
    spawn([](QPointer<MapDetailLayer> self, QString key, QString file) -> QCoro::Task<> {
        QImage image = co_await runOffThread([file] {
            QImage decoded(file);
            return decoded.isNull() ? decoded : decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        });
        // Stored before the check on self, so a tile finished after its layer has gone still
        // serves the others.
        if (image.isNull())
            failedDetailTiles().insert(key);
        else
            detailTileCache().insert(key, new QImage(std::move(image)));
        if (!self)
            co_return;
        // Cleared before the signal, so a repaint it triggers can ask again if the tile was
        // evicted. The signal also follows a failed decode.
        self->m_pending.remove(key);
        emit self->tileReady();
    }(QPointer<MapDetailLayer>(this), key, file),
          "map detail tile");
}

// Gives no span when no finer level applies or the view misses the tiled rect. The visible rect is
// in base pixels and stays unclipped, which covers() depends on; only the tile range is limited to
// the grid.
std::optional<MapDetailLayer::Span> MapDetailLayer::spanFor(const map_view::MapTransform& t,
                                                            const map_view::CoverLayout& layout, QSizeF imageSize,
                                                            const QRectF& view) const
{
    if (!m_index || imageSize.width() <= 0 || imageSize.height() <= 0 || layout.contentRect.isEmpty())
        return std::nullopt;
    const double sx = layout.contentRect.width() / imageSize.width();
    const double sy = layout.contentRect.height() / imageSize.height();
    Span span;
    span.level = levelFor(sx * t.s);
    const auto levels = m_index->themes.value(m_theme);
    // A level may be listed in the index yet absent from this theme; then nothing finer is drawn.
    if (span.level == 0 || !levels.contains(span.level))
        return std::nullopt;
    const QRectF region = m_index->rect;
    const QRectF contentView = t.inverted(view);
    span.visible = QRectF((contentView.left() - layout.contentRect.left()) / sx,
                          (contentView.top() - layout.contentRect.top()) / sy, contentView.width() / sx,
                          contentView.height() / sy);
    const QRectF area = span.visible.intersected(region);
    if (area.isEmpty())
        return std::nullopt;
    const auto info = levels.value(span.level);
    const double tile = double(m_index->tileSize) / span.level;   // base pixels a tile
    // With 256 base pixels a tile, an area from 300 to 800 covers columns 1 to 3. Clamping matters
    // at the far edge: in a region 1024 wide, 1024 / 256 gives 4, one past the last column, and
    // becomes 3.
    span.c0 = std::clamp(static_cast<int>(std::floor((area.left() - region.left()) / tile)), 0, info.columns - 1);
    span.c1 = std::clamp(static_cast<int>(std::floor((area.right() - region.left()) / tile)), 0, info.columns - 1);
    span.r0 = std::clamp(static_cast<int>(std::floor((area.top() - region.top()) / tile)), 0, info.rows - 1);
    span.r1 = std::clamp(static_cast<int>(std::floor((area.bottom() - region.top()) / tile)), 0, info.rows - 1);
    return span;
}

// Looks without requesting, so covers() starts no decoding. The path must be built exactly as in
// tile().
const QImage* MapDetailLayer::cached(int level, int col, int row) const
{
    return detailTileCache().object(QStringLiteral("%1/%2/%3_%4.png").arg(m_folder).arg(level).arg(col).arg(row));
}

bool MapDetailLayer::covers(const map_view::MapTransform& t, const map_view::CoverLayout& layout, QSizeF imageSize,
                            const QRectF& view) const
{
    const auto span = spanFor(t, layout, imageSize, view);
    // The span was cut to the tiled rect, so a view reaching beyond it has to be refused here.
    if (!span || !m_index->rect.contains(span->visible))
        return false;
    for (int r = span->r0; r <= span->r1; ++r) {
        for (int c = span->c0; c <= span->c1; ++c) {
            if (!fill(span->level, c, r) && !cached(span->level, c, r))
                return false;
        }
    }
    return true;
}

// m_lastLevel stays 0 when nothing finer is drawn. Otherwise it holds the level chosen for the
// zoom, even where coarser tiles fill in.
void MapDetailLayer::paint(QPainter& painter, const map_view::MapTransform& t, const map_view::CoverLayout& layout,
                           QSizeF imageSize, const QRectF& view, bool smooth)
{
    m_lastLevel = 0;
    const auto span = spanFor(t, layout, imageSize, view);
    if (!span)
        return;
    const int level = span->level;
    m_lastLevel = level;
    const QRectF region = m_index->rect;
    const double sx = layout.contentRect.width() / imageSize.width();
    const double sy = layout.contentRect.height() / imageSize.height();
    const auto toView = [&](const QRectF& image) {
        return t.map(QRectF(layout.contentRect.left() + image.left() * sx, layout.contentRect.top() + image.top() * sy,
                            image.width() * sx, image.height() * sy));
    };
    const double tileSpan = double(m_index->tileSize) / level;   // base pixels a tile
    const int c0 = span->c0, c1 = span->c1, r0 = span->r0, r1 = span->r1;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const double left = region.left() + c * tileSpan, top = region.top() + r * tileSpan;
            // Tiles in the last column and row end at the region's edge: with a region 600 wide
            // and 256 a tile, column 2 starts at 512 and is 88 wide.
            const QRectF image(left, top, std::min(tileSpan, region.right() - left), std::min(tileSpan, region.bottom() - top));
            const QRectF target = toView(image);
            if (const auto colour = fill(level, c, r)) {
                painter.fillRect(target, *colour);
                continue;
            }
            if (const QImage* picture = tile(level, c, r)) {
                painter.drawImage(target, *picture, QRectF(picture->rect()));
                continue;
            }
            // While this tile decodes, its part of the finest coarser level at hand.
            for (auto it = m_index->levels.rbegin(); it != m_index->levels.rend(); ++it) {
                const int lower = *it;
                if (lower >= level)
                    continue;
                const double lowerSpan = double(m_index->tileSize) / lower;
                // Level 4, column 5 at tileSize 512 starts at base pixel 640. On level 2 that
                // falls in column 2, which starts at 512, so the source begins at (640 - 512) * 2
                // = 256 and is 128 * 2 = 256 wide.
                const int lc = static_cast<int>(std::floor((left - region.left()) / lowerSpan));
                const int lr = static_cast<int>(std::floor((top - region.top()) / lowerSpan));
                if (const auto colour = fill(lower, lc, lr)) {
                    painter.fillRect(target, *colour);
                    break;
                }
                // Coarser tiles are used only if already decoded. If none is at hand, whatever was
                // painted beneath stays visible.
                if (const QImage* picture = tile(lower, lc, lr, false)) {
                    const QRectF source((left - region.left() - lc * lowerSpan) * lower,
                                        (top - region.top() - lr * lowerSpan) * lower, image.width() * lower,
                                        image.height() * lower);
                    painter.drawImage(target, *picture, source);
                    break;
                }
            }
        }
    }
    painter.restore();
}

} // namespace zyv

#include "moc_map_detail_layer.cpp"
