#pragma once

#include <QString>

#include <stdexcept>

namespace zyv::mapsbuild {

class MapsBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    QString corpusPath;   // the corpus database: references and occurrences
    QString dataDir;      // where assets/... are written
    QString factsDir = QStringLiteral(ZYV_MAPS_FACTS_DIR);
    QString hebrewStrongPath = QStringLiteral("/usr/share/bibledit/sources/hebrewlexicon/HebrewStrong.xml");
    QString greekStrongPath = QStringLiteral("/usr/share/bibledit/databases/greekstrong.sqlite");
    bool baseMap = true;  // draw the images from the coastline data (needs gmt)
};

struct Summary {
    int places = 0;
    int regions = 0;
    int people = 0;
    int events = 0;
    int periods = 0;
    int routes = 0;
    int references = 0;
};

// Writes assets/db/zyv_maps.sqlite and its metadata, assets/maps/ (coordinates, regions, images)
// and assets/content/maps/zyv-historical-map-pack.json. Throws MapsBuildError on a fact that does
// not hold (a key that is no location entry, an evidence verse the corpus lacks, an unknown id).
Summary build(const Options& options);

// Land (true) and water of the map's pixels, north row first, from gmt grdlandmask; and the river
// lines (longitude, latitude) with their class (1 major ... 3 intermittent).
void paintBaseMaps(const QString& mapsDir);

} // namespace zyv::mapsbuild
