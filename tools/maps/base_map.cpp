// The base map: land and water from the GSHHG shorelines, rivers drawn over them, in a light and
// a dark palette. Painted at the calibration's size so that every pixel is 0.00977 degrees.
#include "base_map.h"
#include "maps_builder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace zyv::mapsbuild {

namespace {
// West, east, south and north in degrees. readRivers repeats these bounds as numbers in its pixel
// formula, so both must change together.
const QString kRegion = QStringLiteral("-R10/50/22/44");
} // namespace

QByteArray runGmt(const QStringList& args)
{
    QProcess gmt;
    // gmt leaves a gmt.history in its working folder: a throwaway one keeps it out of the tree.
    QTemporaryDir work;
    gmt.setWorkingDirectory(work.path());
    gmt.start(QStringLiteral("gmt"), args);
    // Only the start has a time limit, ten seconds; a running gmt may take as long as it needs.
    if (!gmt.waitForStarted(10000))
        throw MapsBuildError("gmt is not installed (Debian packages gmt and gmt-gshhg-high)");
    // Ends gmt's standard input, so that it cannot wait there for data.
    gmt.closeWriteChannel();
    QByteArray out;
    // Output is drained while gmt runs, and the wait returns after a second at the latest, so the
    // state is looked at again even when nothing is printed.
    while (gmt.state() != QProcess::NotRunning) {
        gmt.waitForReadyRead(1000);
        out += gmt.readAllStandardOutput();
    }
    // Picks up what arrived between the last read and the exit.
    out += gmt.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (gmt.exitStatus() != QProcess::NormalExit || gmt.exitCode() != 0)
        throw MapsBuildError("gmt " + args.join(QLatin1Char(' ')).toStdString() + " failed: "
                             + gmt.readAllStandardError().toStdString());
    return out;
}

std::vector<RiverLonLat> readRiverLines(const QStringList& gmtArgs)
{
    const QByteArray text = runGmt(gmtArgs);
    std::vector<RiverLonLat> out;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Each header line opens a new river, and the coordinate lines after it belong to that
        // river until the next header.
        if (line.startsWith('>')) {
            RiverLonLat r;
            // The rest of the line after "Level " has to be the number alone, since toInt gives 0
            // for anything else. A header without the word keeps the default class 1.
            const int at = line.indexOf("Level ");
            if (at >= 0)
                r.level = line.mid(at + 6).trimmed().toInt();
            out.push_back(r);
            continue;
        }
        // Coordinates before any header still need a river to go into.
        if (out.empty())
            out.emplace_back();
        // Tabs and runs of spaces become single spaces first, so the split gives clean fields;
        // columns after the second are ignored.
        const auto parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        out.back().lonLat.emplace_back(parts[0].toDouble(), parts[1].toDouble());
    }
    return out;
}

BaseMapPalette lightBaseMapPalette()
{
    // The values fill the struct by position: water, land, coast, river.
    return {QColor(0xcf, 0xe2, 0xee), QColor(0xef, 0xe7, 0xd4), QColor(0x9c, 0xb4, 0xc2), QColor(0x6f, 0x9c, 0xc0)};
}

BaseMapPalette darkBaseMapPalette()
{
    return {QColor(0x13, 0x20, 0x2b), QColor(0x2b, 0x2e, 0x2b), QColor(0x3d, 0x57, 0x68), QColor(0x3a, 0x6c, 0x8e)};
}

namespace {

struct RiverLine {
    int level = 1;
    std::vector<QPointF> points;   // image pixels
};

std::vector<RiverLine> readRivers()
{
    std::vector<RiverLine> out;
    // The overview map takes river classes 1 to 3 only, from the high and not the full resolution.
    for (auto& line : readRiverLines({QStringLiteral("coast"), kRegion, QStringLiteral("-Dh"), QStringLiteral("-I1"),
                                      QStringLiteral("-I2"), QStringLiteral("-I3"), QStringLiteral("-M")})) {
        RiverLine r{line.level, {}};
        r.points.reserve(line.lonLat.size());
        // Degrees become pixels linearly, with y counted down from the north edge: 30° east and
        // 33° north give x = 20 / 40 * 4096 = 2048 and y = 11 / 22 * 2253 = 1126.5.
        for (const QPointF& p : line.lonLat)
            r.points.emplace_back((p.x() - 10) / 40 * kMapWidth, (44 - p.y()) / 22 * kMapHeight);
        out.push_back(std::move(r));
    }
    return out;
}

QImage paintBaseMap(const QByteArray& land, const std::vector<RiverLine>& rivers, const BaseMapPalette& p)
{
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    // The land bytes lie row by row with the north row first, in the same order as the image, so
    // one index serves both.
    const auto at = [&](int x, int y) { return land[y * kMapWidth + x] != 0; };
    for (int y = 0; y < kMapHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kMapWidth; ++x) {
            if (!at(x, y)) {
                row[x] = p.water.rgb();
                continue;
            }
            // A land pixel beside water is shore: a thin line that keeps small islands visible.
            const bool shore = (x > 0 && !at(x - 1, y)) || (x + 1 < kMapWidth && !at(x + 1, y))
                               || (y > 0 && !at(x, y - 1)) || (y + 1 < kMapHeight && !at(x, y + 1));
            // Neighbours outside the image are not looked up, so land that runs off the edge of
            // the map gets no shore line there.
            row[x] = shore ? p.coast.rgb() : p.land.rgb();
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& r : rivers) {
        // A header without coordinates, or with a single point, gives no line to draw.
        if (r.points.size() < 2)
            continue;
        QPainterPath path(r.points.front());
        for (size_t i = 1; i < r.points.size(); ++i)
            path.lineTo(r.points[i]);
        // Class 1 is widest, class 2 narrower, and from class 3 on the line is thin and dashed.
        const double width = r.level <= 1 ? 2.0 : r.level == 2 ? 1.4 : 1.0;
        painter.setPen(QPen(p.river, width, r.level >= 3 ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    return image;
}

} // namespace

// Grid and rivers are read from gmt once and painted twice, so both themes show exactly the same
// shapes and differ in colour only.
void paintBaseMaps(const QString& mapsDir)
{
    // The folder is deleted with this object, so it has to live until the grid has been read.
    QTemporaryDir tmp;
    const QString grid = tmp.filePath(QStringLiteral("land.b"));
    // -N0/1/0/1/0: water 0, land 1, lakes 0, islands in lakes 1, ponds 0; pixel registration.
    runGmt({QStringLiteral("grdlandmask"), kRegion, QStringLiteral("-Dh"), QStringLiteral("-N0/1/0/1/0"),
            QStringLiteral("-r"), QStringLiteral("-I%1+n/%2+n").arg(kMapWidth).arg(kMapHeight),
            QStringLiteral("-G") + grid + QStringLiteral("=bb")});
    QFile file(grid);
    if (!file.open(QIODevice::ReadOnly))
        throw MapsBuildError("gmt wrote no land grid");
    const QByteArray bytes = file.readAll();
    const qsizetype cells = qsizetype(kMapWidth) * kMapHeight;
    // One byte a cell is expected, 4096 * 2253 = 9228288 in all. A shorter file would make the
    // pixel lookups run past the end.
    if (bytes.size() < cells)
        throw MapsBuildError("the land grid is too small");
    // Counting from the end makes the header's length irrelevant.
    const QByteArray land = bytes.right(cells);   // after the grid's header; north row first
    const auto rivers = readRivers();
    QDir().mkpath(mapsDir);
    const BaseMapPalette light = lightBaseMapPalette();
    const BaseMapPalette dark = darkBaseMapPalette();
    if (!paintBaseMap(land, rivers, light).save(QDir(mapsDir).filePath(QStringLiteral("Ancientworld.png"))))
        throw MapsBuildError("cannot write Ancientworld.png");
    if (!paintBaseMap(land, rivers, dark).save(QDir(mapsDir).filePath(QStringLiteral("Ancientworld_dark.png"))))
        throw MapsBuildError("cannot write Ancientworld_dark.png");
    paintDetailTiles(mapsDir);
}

} // namespace zyv::mapsbuild
