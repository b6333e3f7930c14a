#pragma once

#include "core/maps/historical_map_pack.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace zyv {

struct HistoricalMapImageSize {
    int width = 0;
    int height = 0;
    bool operator==(const HistoricalMapImageSize&) const = default;
};

// The geographic values of a coordinates file: the four bounds are required, the projection
// bounds and the pixel edges of the mapped area optional.
struct HistoricalMapGeoMetadata {
    double north = 0;
    double south = 0;
    double west = 0;
    double east = 0;
    std::optional<double> projectionWest;
    std::optional<double> projectionEast;
    std::optional<double> projectionSouth;
    std::optional<double> projectionNorth;
    std::optional<double> mapPixelLeft;
    std::optional<double> mapPixelTop;
    std::optional<double> mapPixelRight;
    std::optional<double> mapPixelBottom;
    // The small Galilee shift suits one particular raster; a file drawn from its own coastlines
    // turns it off with "localDisplayCorrection": false.
    bool localDisplayCorrection = true;

    // Throws MapFormatError ("Map coordinate field <key> must be numeric.") for a bound that is
    // neither a finite number nor a text holding one.
    static HistoricalMapGeoMetadata fromJson(const json& doc);
};

// Places latitude and longitude on the base image by a linear (equirectangular) mapping.
struct MapCalibration {
    double imageWidth = 0;
    double imageHeight = 0;
    double projectionWest = 0;
    double projectionEast = 0;
    double projectionSouth = 0;
    double projectionNorth = 0;
    std::optional<double> mapPixelLeft;
    std::optional<double> mapPixelTop;
    std::optional<double> mapPixelRight;
    std::optional<double> mapPixelBottom;
    bool localDisplayCorrection = true;

    // Throws MapFormatError when the mapping would divide by zero (equal bounds or edges).
    static MapCalibration fromMetadata(const HistoricalMapGeoMetadata& meta, HistoricalMapImageSize size);

    QRectF mapPixelRect() const;   // left, top, right, bottom in image pixels
    QPointF lonLatToImageOffset(const HistoricalLatLng& position) const;
    double latitudeForImageY(double y) const;
};

// The IHDR size of a PNG, from the first 24 bytes; none for a short file or a wrong signature,
// and for a zero side when `requirePositive`.
std::optional<HistoricalMapImageSize> readPngSize(const QByteArray& bytes, bool requirePositive = true);

// A finite JSON number, or a text holding one (blanks around allowed); none otherwise.
std::optional<double> optionalMapDouble(const json& doc, const char* key);
// The image size of a coordinates file. `sqliteMessage` picks the SQLite source's wording
// ("Required double missing for <key>: <value>") over "Map coordinate field <key> must be numeric.".
HistoricalMapImageSize mapImageSizeFromJson(const json& doc, bool sqliteMessage);

} // namespace zyv
