// The finer layer of the base map where most places sit: the Levant and Egypt's delta from the
// full-resolution GSHHG shorelines and WDBII rivers, as tiles at 2, 4, 8 and 16 pixels a base
// pixel (about 460, 230, 115 and 58 m), in the base map's palettes. Tiles of one colour are not written: the
// index gives their colour.
#include "base_map.h"
#include "maps_builder.h"

#include "platform/json/json.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace zyv::mapsbuild {

namespace {

// Base pixels 1946 to 2766 across (29.0° to 37.0° east) and 1024 to 1536 down (34.0° to 29.0°
// north): from Damascus to the heads of the Red Sea's gulfs, and the Nile delta.
constexpr int kDetailLeft = 1946;
constexpr int kDetailTop = 1024;
constexpr int kDetailWidth = 820;
constexpr int kDetailHeight = 512;
// The land grid is read once at this level and coarser levels are summed from it, so every entry
// of kLevels must divide 16.
constexpr int kFine = 16;
constexpr int kLevels[] = {2, 4, 8, kFine};
constexpr int kTile = 512;

// The borders are computed from whole base pixels, not from round degrees, so that the tiles line
// up with the base map: the west edge is 10 + 1946 * 40 / 4096 = 29.0039 degrees.
double detailWest() { return 10 + kDetailLeft * 40.0 / kMapWidth; }
double detailEast() { return 10 + (kDetailLeft + kDetailWidth) * 40.0 / kMapWidth; }
double detailNorth() { return 44 - kDetailTop * 22.0 / kMapHeight; }
double detailSouth() { return 44 - (kDetailTop + kDetailHeight) * 22.0 / kMapHeight; }

// gmt wants west, east, south, north. Ten decimals are far finer than a fine pixel, which is about
// 0.0006 degrees wide.
QString detailRegion()
{
    return QStringLiteral("-R%1/%2/%3/%4")
        .arg(detailWest(), 0, 'f', 10)
        .arg(detailEast(), 0, 'f', 10)
        .arg(detailSouth(), 0, 'f', 10)
        .arg(detailNorth(), 0, 'f', 10);
}

// Land (1) and water (0) at the fine level, north row first.
struct LandGrid {
    int width = kDetailWidth * kFine;
    int height = kDetailHeight * kFine;
    QByteArray cells;
    // There is no range check: callers must keep x and y inside the grid. The index is widened
    // before the multiplication.
    bool land(int x, int y) const { return cells[qsizetype(y) * width + x] != 0; }
};

// Works like the grid step of paintBaseMaps, but at full resolution: 13120 by 8192 cells, so about
// 107 MB are held in memory while the tiles are painted.
LandGrid readLandGrid()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("detail.b"));
    LandGrid grid;
    runGmt({QStringLiteral("grdlandmask"), detailRegion(), QStringLiteral("-Df"), QStringLiteral("-N0/1/0/1/0"),
            QStringLiteral("-r"), QStringLiteral("-I%1+n/%2+n").arg(grid.width).arg(grid.height),
            QStringLiteral("-G") + path + QStringLiteral("=bb")});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MapsBuildError("gmt wrote no detail land grid");
    const QByteArray bytes = file.readAll();
    const qsizetype cells = qsizetype(grid.width) * grid.height;
    if (bytes.size() < cells)
        throw MapsBuildError("the detail land grid is too small");
    grid.cells = bytes.right(cells);   // after the grid's header
    return grid;
}

struct DetailRiver {
    int level = 1;
    QPainterPath path;   // fine pixels
    QRectF bounds;
};

std::vector<DetailRiver> readDetailRivers()
{
    // Permanent and intermittent rivers; canals are modern and left out.
    const auto lines = readRiverLines({QStringLiteral("coast"), detailRegion(), QStringLiteral("-Df"),
                                       QStringLiteral("-Ir"), QStringLiteral("-Ii"), QStringLiteral("-M")});
    // The size of the whole detail area in fine pixels, 13120 by 8192, the space in which all
    // river paths are kept whatever level is drawn.
    const double w = kDetailWidth * kFine, h = kDetailHeight * kFine;
    const double west = detailWest(), east = detailEast(), north = detailNorth(), south = detailSouth();
    std::vector<DetailRiver> out;
    for (const auto& line : lines) {
        if (line.lonLat.size() < 2)
            continue;
        DetailRiver r;
        r.level = line.level;
        // Scales linearly between the borders, with y growing southwards from the north edge.
        const auto at = [&](QPointF p) { return QPointF((p.x() - west) / (east - west) * w, (north - p.y()) / (north - south) * h); };
        r.path.moveTo(at(line.lonLat.front()));
        for (size_t i = 1; i < line.lonLat.size(); ++i)
            r.path.lineTo(at(line.lonLat[i]));
        // The margin leaves room for the width of the line. It also gives an exactly horizontal or
        // vertical river a rectangle with some area, since intersects is false for one without.
        r.bounds = r.path.boundingRect().adjusted(-4, -4, 4, 4);
        out.push_back(std::move(r));
    }
    return out;
}

// Gives a at t = 0 and b at t = 1. Callers keep t in that range, or a channel could leave 0 to
// 255.
QRgb mixRgb(QColor a, QColor b, double t)
{
    return qRgb(static_cast<int>(std::lround(a.red() + (b.red() - a.red()) * t)),
                static_cast<int>(std::lround(a.green() + (b.green() - a.green()) * t)),
                static_cast<int>(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

// One tile's land and water: at the fine level a land pixel beside water is shore; at a coarser
// level a pixel partly land blends from water to shore by how much of it is land.
QImage tileGround(const LandGrid& grid, int factor, int col, int row, const BaseMapPalette& p)
{
    const int levelWidth = kDetailWidth * factor, levelHeight = kDetailHeight * factor;
    // Tiles in the last column and row hold only what is left: at factor 2 the level is 1640
    // pixels wide, so column 3 is 1640 - 3 * 512 = 104 wide.
    const int w = std::min(kTile, levelWidth - col * kTile), h = std::min(kTile, levelHeight - row * kTile);
    QImage image(w, h, QImage::Format_RGB32);
    // The number of fine cells along one side of a tile pixel: 8 at factor 2, and 1 at factor 16.
    const int step = kFine / factor;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int gx = (col * kTile + x) * step, gy = (row * kTile + y) * step;
            if (step == 1) {
                if (!grid.land(gx, gy)) {
                    line[x] = p.water.rgb();
                    continue;
                }
                // Neighbours come from the whole grid and not from the tile, so a shore continues
                // across tile borders without a seam.
                const bool shore = (gx > 0 && !grid.land(gx - 1, gy)) || (gx + 1 < grid.width && !grid.land(gx + 1, gy))
                                   || (gy > 0 && !grid.land(gx, gy - 1)) || (gy + 1 < grid.height && !grid.land(gx, gy + 1));
                line[x] = shore ? p.coast.rgb() : p.land.rgb();
                continue;
            }
            int n = 0;
            for (int dy = 0; dy < step; ++dy) {
                for (int dx = 0; dx < step; ++dx)
                    n += grid.land(gx + dx, gy + dy) ? 1 : 0;
            }
            const int all = step * step;
            // The blend reaches the full shore colour once half the cells are land. At factor 2 a
            // pixel covers 64 cells: 16 of land give t = 0.5, and 32 to 63 give plain shore.
            line[x] = n == 0 ? p.water.rgb() : n == all ? p.land.rgb() : mixRgb(p.water, p.coast, std::min(1.0, 2.0 * n / all));
        }
    }
    return image;
}

void drawTileRivers(QImage& image, const std::vector<DetailRiver>& rivers, int factor, int col, int row,
                    const BaseMapPalette& p)
{
    const double k = double(factor) / kFine;   // tile pixels a fine pixel
    // The tile's area in fine pixels, to compare with the river bounds: at factor 2, k is 1/8 and
    // column 1 starts at 512 * 8 = 4096.
    const QRectF fine(col * kTile / k, row * kTile / k, image.width() / k, image.height() / k);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt applies the later call to a point first, so paths are scaled to the level and then
    // shifted by the tile's origin in level pixels. In the other order the shift would be scaled
    // too.
    painter.translate(-col * kTile, -row * kTile);
    painter.scale(k, k);
    // Line widths in tile pixels by level (2, 4, 8, 16) and river class.
    const int li = factor >= 16 ? 3 : factor >= 8 ? 2 : factor >= 4 ? 1 : 0;
    // Rows are the levels from coarse to fine; columns are class 1, class 2, the other permanent
    // rivers, and the intermittent ones from class 5 on.
    static constexpr double kWidths[4][4] = {
        {1.6, 1.3, 1.0, 0.8}, {2.0, 1.6, 1.2, 1.0}, {2.6, 2.0, 1.5, 1.2}, {3.0, 2.4, 1.8, 1.4}};
    for (const auto& r : rivers) {
        // Most of the work is saved here, as every tile is given the full list of rivers.
        if (!r.bounds.intersects(fine))
            continue;
        const bool intermittent = r.level >= 5;
        const double width = kWidths[li][r.level <= 1 ? 0 : r.level == 2 ? 1 : !intermittent ? 2 : 3];
        QPen pen(p.river, width, intermittent ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setCosmetic(true);   // widths in tile pixels
        painter.strokePath(r.path, pen);
    }
}

bool uniform(const QImage& image)
{
    // The first pixel stands for the whole tile, so the image must not be empty.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [first](QRgb c) { return c != first; }))
            return false;
    }
    return true;
}

} // namespace

void paintDetailTiles(const QString& mapsDir)
{
    // Both gmt runs come before the old folder is removed, so when gmt fails the previous tiles
    // are still there.
    const LandGrid grid = readLandGrid();
    const auto rivers = readDetailRivers();
    QDir root(QDir(mapsDir).filePath(QStringLiteral("detail")));
    // Clears tiles of an earlier run; otherwise a tile that is now one colour would keep its old
    // picture beside the new index.
    root.removeRecursively();
    json themes = json::object();
    for (const auto& [name, palette] : {std::pair{"light", lightBaseMapPalette()}, std::pair{"dark", darkBaseMapPalette()}}) {
        json levels = json::object();
        for (const int factor : kLevels) {
            const QString folder = root.filePath(QStringLiteral("%1/%2").arg(QLatin1String(name)).arg(factor));
            QDir().mkpath(folder);
            // Rounds up so that a partly filled tile counts: factor 2 gives 4 columns and 2 rows,
            // factor 16 gives 26 and 16.
            const int cols = (kDetailWidth * factor + kTile - 1) / kTile, rows = (kDetailHeight * factor + kTile - 1) / kTile;
            json fills = json::object();
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c) {
                    QImage tile = tileGround(grid, factor, c, r, palette);
                    // Rivers are drawn before the test for one colour, so a tile of plain land
                    // with a river across it is still written.
                    drawTileRivers(tile, rivers, factor, c, r, palette);
                    const QString key = QStringLiteral("%1_%2").arg(c).arg(r);
                    if (uniform(tile)) {
                        // The key is column_row, the same as the file name of a written tile, and
                        // the value is a colour such as #rrggbb. A tile absent from fills has a
                        // picture.
                        fills[key.toStdString()] = QColor(tile.pixel(0, 0)).name().toStdString();
                        continue;
                    }
                    if (!tile.save(QDir(folder).filePath(key + QStringLiteral(".png"))))
                        throw MapsBuildError("cannot write detail tile " + key.toStdString());
                }
            }
            levels[std::to_string(factor)] = {{"columns", cols}, {"rows", rows}, {"fills", fills}};
        }
        themes[name] = levels;
    }
    // The rectangle is in base map pixels, left, top, width and height, which is what ties the
    // tiles to the base image.
    json index = {{"baseImage", {{"width", kMapWidth}, {"height", kMapHeight}}},
                  {"rect", {kDetailLeft, kDetailTop, kDetailWidth, kDetailHeight}},
                  {"tileSize", kTile},
                  {"levels", kLevels},
                  {"themes", themes},
                  {"source", "GSHHG full-resolution shorelines and WDBII rivers, drawn by zyv-maps-build"}};
    // Written after the tiles, so a tile that cannot be saved throws before a new index exists.
    // QSaveFile puts the file in place only on commit, so a failed write leaves no half index.
    QSaveFile out(root.filePath(QStringLiteral("index.json")));
    if (!out.open(QIODevice::WriteOnly) || out.write(jsonutil::pretty(index)) < 0 || !out.commit())
        throw MapsBuildError("cannot write the detail index");
}

} // namespace zyv::mapsbuild
