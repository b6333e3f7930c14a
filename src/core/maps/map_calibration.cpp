/*
 * Reads a map's geographic bounds and image size from JSON and converts between coordinates and
 * image pixels. The metadata keeps the fields as read; MapCalibration::fromMetadata then fills the
 * gaps from the plain bounds and the image size and refuses empty ranges. The conversions divide
 * by those ranges, so they rely on a calibration that has passed these checks. A separate reader
 * takes the image size from the first bytes of a PNG.
 */
#include "core/maps/map_calibration.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

const json& calibrationValue(const json& doc, const char* key)
{
    // Returned by reference, so the null value has to be static to outlive the call. A missing
    // key, a stored null and a document that is no object all look the same to callers.
    static const json missing;
    if (!doc.is_object())
        return missing;
    const auto it = doc.find(key);
    return it == doc.end() ? missing : *it;
}

double requiredCoordinateField(const json& doc, const char* key)
{
    if (auto v = optionalMapDouble(doc, key))
        return *v;
    throw MapFormatError(QStringLiteral("Map coordinate field ") + QLatin1String(key) + QStringLiteral(" must be numeric."));
}

} // namespace

std::optional<double> optionalMapDouble(const json& doc, const char* key)
{
    return finiteMapNumber(calibrationValue(doc, key));
}

HistoricalMapImageSize mapImageSizeFromJson(const json& doc, bool sqliteMessage)
{
    auto side = [&](const char* key) {
        // The cast drops the fraction, so 1024.9 becomes 1024.
        if (auto v = optionalMapDouble(doc, key))
            return static_cast<int>(*v);
        // The message shows the rejected value as JSON; a missing key appears as null.
        if (sqliteMessage)
            throw MapFormatError(QStringLiteral("Required double missing for ") + QLatin1String(key)
                                 + QStringLiteral(": ") + QString::fromStdString(calibrationValue(doc, key).dump()));
        throw MapFormatError(QStringLiteral("Map coordinate field ") + QLatin1String(key) + QStringLiteral(" must be numeric."));
    };
    const int width = side("width");
    const int height = side("height");
    return {width, height};
}

HistoricalMapGeoMetadata HistoricalMapGeoMetadata::fromJson(const json& doc)
{
    HistoricalMapGeoMetadata m;
    m.north = requiredCoordinateField(doc, "north");
    m.south = requiredCoordinateField(doc, "south");
    m.west = requiredCoordinateField(doc, "west");
    m.east = requiredCoordinateField(doc, "east");
    // From here on a missing or unusable number leaves the field empty instead of throwing, and
    // fromMetadata or mapPixelRect supplies the default.
    m.projectionWest = optionalMapDouble(doc, "projectionWest");
    m.projectionEast = optionalMapDouble(doc, "projectionEast");
    m.projectionSouth = optionalMapDouble(doc, "projectionSouth");
    m.projectionNorth = optionalMapDouble(doc, "projectionNorth");
    m.mapPixelLeft = optionalMapDouble(doc, "mapPixelLeft");
    m.mapPixelTop = optionalMapDouble(doc, "mapPixelTop");
    m.mapPixelRight = optionalMapDouble(doc, "mapPixelRight");
    m.mapPixelBottom = optionalMapDouble(doc, "mapPixelBottom");
    // Only a JSON true or false is taken; 1 or "true" leaves the field's default in place.
    if (const json& v = calibrationValue(doc, "localDisplayCorrection"); v.is_boolean())
        m.localDisplayCorrection = v.get<bool>();
    return m;
}

MapCalibration MapCalibration::fromMetadata(const HistoricalMapGeoMetadata& meta, HistoricalMapImageSize size)
{
    MapCalibration c;
    c.imageWidth = size.width;
    c.imageHeight = size.height;
    // Each bound falls back by itself: with west 10 and no projectionWest the projection starts at
    // 10, even if projectionEast is given.
    c.projectionWest = meta.projectionWest.value_or(meta.west);
    c.projectionEast = meta.projectionEast.value_or(meta.east);
    c.projectionSouth = meta.projectionSouth.value_or(meta.south);
    c.projectionNorth = meta.projectionNorth.value_or(meta.north);
    c.mapPixelLeft = meta.mapPixelLeft;
    c.mapPixelTop = meta.mapPixelTop;
    c.mapPixelRight = meta.mapPixelRight;
    c.mapPixelBottom = meta.mapPixelBottom;
    c.localDisplayCorrection = meta.localDisplayCorrection;
    // Equal bounds would make the conversions divide by zero.
    if (c.projectionEast == c.projectionWest || c.projectionNorth == c.projectionSouth)
        throw MapFormatError(QStringLiteral("Map coordinates have equal projection bounds."));
    // mapPixelRect reads the image size and the pixel edges, so this check has to come after they
    // are set.
    const QRectF r = c.mapPixelRect();
    if (r.left() == r.right() || r.top() == r.bottom())
        throw MapFormatError(QStringLiteral("Map coordinates have equal pixel edges."));
    return c;
}

// Edges that are not given default to the image's own: a 1000 by 500 image with only mapPixelLeft
// 20 spans 20 to 1000 across and 0 to 500 down.
QRectF MapCalibration::mapPixelRect() const
{
    const double left = mapPixelLeft.value_or(0);
    const double top = mapPixelTop.value_or(0);
    const double right = mapPixelRight.value_or(imageWidth);
    const double bottom = mapPixelBottom.value_or(imageHeight);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF MapCalibration::lonLatToImageOffset(const HistoricalLatLng& position) const
{
    const QRectF r = mapPixelRect();
    // Linear in both directions, with y measured from the north because image rows grow downwards.
    // For longitudes 0 to 40 and latitudes 20 to 40 on a full 1000 by 500 image, longitude 10 and
    // latitude 35 give x 250 and y 125. Nothing is clamped, so a position outside the bounds lands
    // outside the rectangle.
    double x = r.left() + (position.lng - projectionWest) / (projectionEast - projectionWest) * (r.right() - r.left());
    double y = r.top() + (projectionNorth - position.lat) / (projectionNorth - projectionSouth) * (r.bottom() - r.top());
    if (localDisplayCorrection && position.lat >= 32.7 && position.lat <= 32.95 && position.lng >= 35.45
        && position.lng <= 35.66) {
        // `t` runs from 0 at longitude 35.5 to 1 at 35.58, and `s` eases it so that the shift
        // starts and ends smoothly. At 35.54 both are 0.5, which moves the point 2 pixels left and
        // 0.275 up.
        const double t = std::clamp((position.lng - 35.5) / (35.58 - 35.5), 0.0, 1.0);
        const double s = t * t * (3 - 2 * t);
        x -= 4 * s;
        y -= 0.55 * s;
    }
    return {x, y};
}

// Reverses the linear y formula without the local correction. The fraction is clamped, so a y
// above or below the map gives the north or south bound.
double MapCalibration::latitudeForImageY(double y) const
{
    const QRectF r = mapPixelRect();
    const double f = std::clamp((y - r.top()) / (r.bottom() - r.top()), 0.0, 1.0);
    return projectionNorth - f * (projectionNorth - projectionSouth);
}

std::optional<HistoricalMapImageSize> readPngSize(const QByteArray& bytes, bool requirePositive)
{
    // The height ends at byte 24, so anything shorter cannot hold both sides.
    if (bytes.size() < 24)
        return std::nullopt;
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    for (int i = 0; i < 8; ++i) {
        if (static_cast<unsigned char>(bytes[i]) != signature[i])
            return std::nullopt;
    }
    // PNG stores its numbers with the highest byte first: 0, 0, 4, 0 is 1024. The cast to uint8_t
    // keeps bytes above 127 from being sign-extended where char is signed.
    auto be32 = [&](int at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16)
               | (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    const uint32_t w = be32(16);
    const uint32_t h = be32(20);
    if (requirePositive && (w == 0 || h == 0))
        return std::nullopt;
    // A side beyond int is no image this map can show; treat it as no header.
    if (w > 0x7fffffffu || h > 0x7fffffffu)
        return std::nullopt;
    return HistoricalMapImageSize{static_cast<int>(w), static_cast<int>(h)};
}

} // namespace zyv
