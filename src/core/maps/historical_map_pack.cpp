/*
 * Builds the map pack from a JSON document and reads map files from disk.
 * HistoricalMapPack::fromJson walks the top-level lists, recordList calls each record type's own
 * fromJson, and those share the small readers in mappack, which all go through valueOf. Optional
 * fields degrade to none, empty or a default, while requiredText throws and so ends the whole
 * parse. Parsing does not run the validator; callers ask for that separately through validate.
 */
#include "core/maps/historical_map_pack.h"

#include "core/maps/historical_map_validator.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace zyv {

namespace mappack {

// Never throws: a missing key, or a doc that is not an object, yields a shared null value, so
// callers need only test the type. Otherwise the reference points into doc and is good only while
// doc lives unchanged.
const json& valueOf(const json& doc, const char* key)
{
    static const json missing;
    if (!doc.is_object())
        return missing;
    const auto it = doc.find(key);
    return it == doc.end() ? missing : *it;
}

// A blank string comes back as an empty text, not as none; only a value that is not a string gives
// none.
std::optional<QString> text(const json& doc, const char* key)
{
    const json& v = valueOf(doc, key);
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>()).trimmed();
}

QString requiredText(const json& doc, const char* key)
{
    const auto value = text(doc, key);
    // The message quotes the offending JSON value, not the key, so an absent field reads as
    // "null".
    if (!value || value->isEmpty())
        throw MapFormatError(QStringLiteral("Required string value missing: ")
                             + QString::fromStdString(valueOf(doc, key).dump()));
    return *value;
}

std::optional<int> integer(const json& doc, const char* key)
{
    const json& v = valueOf(doc, key);
    if (v.is_number_integer()) {
        const auto n = v.get<int64_t>();
        // Reading 64 bits first lets a value such as 3000000000 be dropped instead of narrowed to
        // a wrong year.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // The range test has to precede the cast, because converting an out-of-range double to int
        // is undefined.
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Skips items that are not strings or are blank, and keeps the order and any duplicates of the
// rest. A single string in place of a list gives an empty list.
QStringList textList(const json& doc, const char* key)
{
    QStringList out;
    const json& v = valueOf(doc, key);
    if (!v.is_array())
        return out;
    for (const auto& item : v) {
        if (!item.is_string())
            continue;
        const QString t = QString::fromStdString(item.get<std::string>()).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Elements that are not objects are skipped quietly, but an object lacking a required text throws
// out of here, so no partial list is returned. R needs a static fromJson that takes the element.
template <typename R>
std::vector<R> recordList(const json& doc, const char* key)
{
    std::vector<R> out;
    const json& v = valueOf(doc, key);
    if (!v.is_array())
        return out;
    for (const auto& item : v) {
        if (item.is_object())
            out.push_back(R::fromJson(item));
    }
    return out;
}

// Zero stands in for a missing or unusable number, so an object holding only "lat" still yields a
// point with lng 0.
double coordinate(const json& doc, const char* key)
{
    return finiteMapNumber(mappack::valueOf(doc, key)).value_or(0);
}

// The common fields, in document order; the flag and confidence are read and not kept.
void readEntity(HistoricalMapEntity& e, const json& doc)
{
    e.id = requiredText(doc, "id");
    e.label = requiredText(doc, "label");
    e.summary = text(doc, "summary");
    e.startYear = integer(doc, "startYear");
    e.endYear = integer(doc, "endYear");
    e.representativeYear = integer(doc, "representativeYear");
    e.dateLabel = text(doc, "dateLabel");
    e.periodIds = textList(doc, "periodIds");
    e.sourceIds = textList(doc, "sourceIds");
    e.provenanceIds = textList(doc, "provenanceIds");
    e.relatedLinks = textList(doc, "relatedLinks");
}

} // namespace mappack


HistoricalLatLng HistoricalLatLng::fromJson(const json& doc)
{
    return {mappack::coordinate(doc, "lat"), mappack::coordinate(doc, "lng")};
}

HistoricalMapPoint HistoricalMapPoint::fromJson(const json& doc)
{
    return {mappack::coordinate(doc, "x"), mappack::coordinate(doc, "y")};
}

HistoricalPlace HistoricalPlace::fromJson(const json& doc)
{
    HistoricalPlace p;
    mappack::readEntity(p, doc);
    p.alternateLabels = mappack::textList(doc, "alternateLabels");
    p.strongsKeys = mappack::textList(doc, "strongsKeys");
    p.kind = mappack::text(doc, "kind");
    // Testing for an object keeps "no position" apart from a position at 0, 0: without it an
    // absent value would be read as that point.
    if (const json& v = mappack::valueOf(doc, "latLng"); v.is_object())
        p.latLng = HistoricalLatLng::fromJson(v);
    if (const json& v = mappack::valueOf(doc, "coordinates"); v.is_object())
        p.coordinates = HistoricalMapPoint::fromJson(v);
    p.regionIds = mappack::textList(doc, "regionIds");
    return p;
}

HistoricalRegion HistoricalRegion::fromJson(const json& doc)
{
    HistoricalRegion r;
    mappack::readEntity(r, doc);
    // The default applies only when the value is absent or not a string; a blank string stays an
    // empty kind.
    r.kind = mappack::text(doc, "kind").value_or(QStringLiteral("region"));
    r.svgElementId = mappack::text(doc, "svgElementId");
    r.geometryRef = mappack::text(doc, "geometryRef");
    return r;
}

HistoricalPerson HistoricalPerson::fromJson(const json& doc)
{
    HistoricalPerson p;
    mappack::readEntity(p, doc);
    p.primaryPlaceId = mappack::text(doc, "primaryPlaceId");
    p.placeIds = mappack::textList(doc, "placeIds");
    return p;
}

HistoricalEvent HistoricalEvent::fromJson(const json& doc)
{
    HistoricalEvent e;
    mappack::readEntity(e, doc);
    e.primaryPlaceId = mappack::text(doc, "primaryPlaceId");
    e.placeIds = mappack::textList(doc, "placeIds");
    e.regionIds = mappack::textList(doc, "regionIds");
    return e;
}

HistoricalPeriod HistoricalPeriod::fromJson(const json& doc)
{
    HistoricalPeriod p;
    mappack::readEntity(p, doc);
    p.defaultLayerIds = mappack::textList(doc, "defaultLayerIds");
    p.svgElementId = mappack::text(doc, "svgElementId");
    p.geometryRef = mappack::text(doc, "geometryRef");
    return p;
}

HistoricalRoute HistoricalRoute::fromJson(const json& doc)
{
    HistoricalRoute r;
    mappack::readEntity(r, doc);
    r.placeIds = mappack::textList(doc, "placeIds");
    r.regionIds = mappack::textList(doc, "regionIds");
    return r;
}

// Links are not map entities, so readEntity is not used, and all four texts are required: an empty
// relation fails the parse as surely as an empty id.
HistoricalMapLink HistoricalMapLink::fromJson(const json& doc)
{
    HistoricalMapLink l;
    l.id = mappack::requiredText(doc, "id");
    l.source = mappack::requiredText(doc, "source");
    l.target = mappack::requiredText(doc, "target");
    l.relation = mappack::requiredText(doc, "relation");
    l.provenanceIds = mappack::textList(doc, "provenanceIds");
    return l;
}

HistoricalSource HistoricalSource::fromJson(const json& doc)
{
    HistoricalSource s;
    s.id = mappack::requiredText(doc, "id");
    // Called only for its exception: the label must be present, but it is not stored.
    mappack::requiredText(doc, "label");
    return s;
}

HistoricalProvenance HistoricalProvenance::fromJson(const json& doc)
{
    HistoricalProvenance p;
    p.id = mappack::requiredText(doc, "id");
    p.recordId = mappack::requiredText(doc, "recordId");
    // These three texts are likewise required and then dropped.
    mappack::requiredText(doc, "recordType");
    mappack::requiredText(doc, "claimType");
    mappack::requiredText(doc, "sourceKind");
    p.sourceIds = mappack::textList(doc, "sourceIds");
    return p;
}

// Every top-level field has a fallback, so an empty object parses to an empty pack with schema
// version 1 instead of failing. Only the records inside the lists can raise MapFormatError.
HistoricalMapPack HistoricalMapPack::fromJson(const json& doc)
{
    HistoricalMapPack pack;
    pack.schemaVersion = mappack::integer(doc, "schemaVersion").value_or(1);
    pack.packKind = mappack::text(doc, "packKind").value_or(QStringLiteral("historical_map"));
    pack.version = mappack::text(doc, "version").value_or(QString());
    pack.mapSvgResourceId = mappack::text(doc, "mapSvgResourceId").value_or(QString());
    pack.places = mappack::recordList<HistoricalPlace>(doc, "places");
    pack.regions = mappack::recordList<HistoricalRegion>(doc, "regions");
    pack.people = mappack::recordList<HistoricalPerson>(doc, "people");
    pack.events = mappack::recordList<HistoricalEvent>(doc, "events");
    pack.periods = mappack::recordList<HistoricalPeriod>(doc, "periods");
    pack.routes = mappack::recordList<HistoricalRoute>(doc, "routes");
    pack.links = mappack::recordList<HistoricalMapLink>(doc, "links");
    pack.sources = mappack::recordList<HistoricalSource>(doc, "sources");
    pack.provenance = mappack::recordList<HistoricalProvenance>(doc, "provenance");
    return pack;
}

HistoricalMapValidationResult HistoricalMapPack::validate() const
{
    return validateHistoricalMapPack(*this);
}

std::optional<double> finiteMapNumber(const json& v)
{
    double out = 0;
    if (v.is_number()) {
        out = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        // The whole trimmed text must be a number: " 31.5 " gives 31.5, while "31.5 N" gives none.
        out = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Applies to both branches, since text such as "inf" passes the conversion above.
    if (!std::isfinite(out))
        return std::nullopt;
    return out;
}

bool mapResourceFileExists(const QString& path)
{
    // A directory at this path counts as absent.
    return QFileInfo(path).isFile();
}

QByteArray readMapResourceBytes(const QString& path)
{
    QFile file(path);
    // An open that fails is reported with the path and the system's reason; an empty file is no
    // error and gives empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        throw MapFormatError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

QString readMapResourceTextFile(const QString& path)
{
    // Bytes that are not valid UTF-8 become replacement characters and raise no error.
    return QString::fromUtf8(readMapResourceBytes(path));
}

} // namespace zyv
