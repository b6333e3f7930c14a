#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

namespace zyv::mapsbuild {

// The base map's colours in one theme.
struct BaseMapPalette {
    QColor water, land, coast, river;
};
BaseMapPalette lightBaseMapPalette();
BaseMapPalette darkBaseMapPalette();

// Runs gmt with these arguments and gives its standard output; throws MapsBuildError when gmt is
// missing or fails.
QByteArray runGmt(const QStringList& args);

// River lines as gmt coast -I… -M prints them: longitude and latitude, with the river class
// (1 major … 4 minor permanent, 5 … 7 intermittent, 8 … 10 canals).
struct RiverLonLat {
    int level = 1;
    std::vector<QPointF> lonLat;
};
std::vector<RiverLonLat> readRiverLines(const QStringList& gmtArgs);

// The base map's pixel grid: 4096 × 2253 over 10° to 50° east and 22° to 44° north.
inline constexpr int kMapWidth = 4096;
inline constexpr int kMapHeight = 2253;

// The finer layer over the Levant and Egypt's delta: tiles from the full-resolution shorelines and
// rivers at 2 to 16 pixels a base pixel, under mapsDir/detail/, with their index.
void paintDetailTiles(const QString& mapsDir);

} // namespace zyv::mapsbuild
