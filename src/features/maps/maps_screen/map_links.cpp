#include "features/maps/maps_screen/map_links.h"

#include <QUrl>
#include <QUrlQuery>

namespace zyv::map_links {

namespace {

QStringList linkPathSegments(const QUrl& url)
{
    QStringList out;
    // Empty pieces are dropped, so the leading slash takes no position: "/place/x" gives "place"
    // at 0 and "x" at 1.
    for (const QString& s : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'))) {
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

std::optional<int> linkInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString linkSegment(const QString& s)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(s));
}

} // namespace

bool isMapAppLink(const QString& link)
{
    const QUrl url(link);
    return url.isValid() && url.scheme() == QLatin1String("zyv") && url.host() == QLatin1String("maps");
}

bool mapLinkSourceIsTimeline(const QString& link)
{
    const QUrl url(link.trimmed());
    return url.isValid() && QUrlQuery(url).queryItemValue(QStringLiteral("source")) == QLatin1String("timeline");
}

// The comparison is case-sensitive, and the explorer kind has no word here.
std::optional<HistoricalMapTargetKind> kindFromSegment(const QString& text)
{
    using K = HistoricalMapTargetKind;
    static const std::pair<const char*, K> kinds[] = {{"place", K::place},   {"event", K::event}, {"period", K::period},
                                                      {"person", K::person}, {"route", K::route}, {"region", K::region}};
    for (const auto& [word, kind] : kinds) {
        if (text == QLatin1String(word))
            return kind;
    }
    return std::nullopt;
}

std::optional<std::pair<QString, HistoricalMapTargetKind>> targetPartsFromAppLink(const QString& link)
{
    const QUrl url(link);
    if (!url.isValid() || url.scheme() != QLatin1String("zyv"))
        return std::nullopt;
    const QStringList segments = linkPathSegments(url);
    QString kindText, id;
    if (url.host() == QLatin1String("maps")) {
        if (segments.size() < 2)
            return std::nullopt;
        kindText = segments[0];
        id = segments[1];
    } else {
        if (segments.isEmpty())
            return std::nullopt;
        kindText = url.host();
        id = segments[0];
    }
    const auto kind = kindFromSegment(kindText);
    if (!kind)
        return std::nullopt;
    return std::pair{id, *kind};
}

std::optional<std::pair<int, int>> timelineDateRangeFromLink(const QString& link)
{
    const QUrl url(link.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("zyv") || url.host() != QLatin1String("timeline"))
        return std::nullopt;
    const QStringList segments = linkPathSegments(url);
    if (segments.size() < 3 || segments[0] != QLatin1String("date_range"))
        return std::nullopt;
    // Years may be negative: /date_range/-1000/-900 gives (-1000, -900). Text that is no decimal
    // int, or overflows one, rejects the whole link; the order of the two years is not checked.
    const auto start = linkInt(segments[1]);
    const auto end = linkInt(segments[2]);
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

QString appLinkForEntity(const HistoricalMapEntityRecord& entity)
{
    return QStringLiteral("zyv://maps/") + entityTypeOf(entity) + QLatin1Char('/') + entityBase(entity).id;
}

QString appLinkForRelatedEntity(const QString& type, const QString& id)
{
    return QStringLiteral("zyv://maps/") + type + QLatin1Char('/') + id;
}

QString timelineMapLink(const HistoricalTimelineItem& item)
{
    QString kind = item.entityType;
    // kindFromSegment knows "place" but not "location", so without this the link would have no
    // target.
    if (kind == QLatin1String("location"))
        kind = QStringLiteral("place");
    return QStringLiteral("zyv://maps/") + linkSegment(kind) + QLatin1Char('/') + linkSegment(item.entityId)
           + QStringLiteral("?source=timeline");
}

QString timelineDateRangeLink(int startYear, int endYear, const QString& entityId)
{
    // Encoding keeps an "&" or "#" in the id from ending the query value.
    return QStringLiteral("zyv://timeline/date_range/") + QString::number(startYear) + QLatin1Char('/')
           + QString::number(endYear) + QStringLiteral("?entity=") + QString::fromUtf8(QUrl::toPercentEncoding(entityId));
}

} // namespace zyv::map_links
