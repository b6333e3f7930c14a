#include "core/links/friendly_link.h"

#include "core/links/app_link.h"
#include "core/links/app_link_resolver.h"

#include <QUrl>
#include <QUrlQuery>

namespace zyv {

namespace {

// A query value as a web form sends it: "+" is a blank.
std::optional<QString> queryValue(const QUrlQuery& query, const QString& key)
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    // The value is taken still encoded so that "+" can be told from "%2B": "a+b%2Bc" becomes "a
    // b+c". Decoding first would turn both into blanks.
    QString encoded = query.queryItemValue(key, QUrl::FullyEncoded);
    encoded.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// Splits before decoding, so an encoded "%2F" stays inside its segment. Only one leading slash is
// dropped, and a trailing slash leaves an empty last segment that counts in the caller's length
// checks.
QStringList decodedPathSegments(const QUrl& uri)
{
    QString path = uri.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QStringList segments;
    if (path.isEmpty())
        return segments;
    for (const QString& piece : path.split(QLatin1Char('/')))
        segments << QUrl::fromPercentEncoding(piece.toUtf8());
    return segments;
}

// Accepts only topic and post, in any letter case, and writes the kind back trimmed and in lower
// case before building the link.
std::optional<QString> forumLink(const QStringList& rest)
{
    const QString kind = rest.value(0).trimmed().toLower();
    if (kind != QLatin1String("topic") && kind != QLatin1String("post"))
        return std::nullopt;
    QStringList path = rest;
    path[0] = kind;
    return appLinkFromSegments(QStringLiteral("forum"), path);
}

std::optional<QString> friendlyLink(const QString& first, const QStringList& rest)
{
    const auto n = rest.size();
    auto is = [&first](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (first == QLatin1String(name))
                return true;
        }
        return false;
    };
    if (is({"read", "verse"}) && (n == 3 || n == 4))
        return appLinkFromSegments(QStringLiteral("verse"), rest);
    if (is({"lexicon", "strongs"}) && n == 1)
        return appLinkFromSegments(QStringLiteral("strongs"), rest);
    if (is({"word"}) && (n == 1 || n == 2))
        return appLinkFromSegments(QStringLiteral("word"), rest);
    if (is({"game"}) && n == 1)
        return appLinkFromSegments(QStringLiteral("game"), rest);
    if (is({"course"}) && n == 1)
        return appLinkFromSegments(QStringLiteral("course"), rest);
    if (is({"lesson"}) && (n == 2 || n == 3))
        return appLinkFromSegments(QStringLiteral("lesson"), rest);
    if (is({"discuss", "forum"}) && n >= 2)
        return forumLink(rest);
    if (is({"deck", "vocab-deck", "vocab_deck"}) && n >= 1)
        return appLinkFromSegments(QStringLiteral("deck"), rest);
    if (is({"maps"}) && n == 0)
        return QStringLiteral("zyv://maps");
    // A single segment after "maps" fits neither maps rule and gives none.
    if (is({"maps"}) && (n == 2 || n == 3))
        return appLinkFromSegments(QStringLiteral("maps"), rest);
    return std::nullopt;
}

} // namespace

QString appLinkFromSegments(const QString& host, const QStringList& segments)
{
    QString link = QStringLiteral("zyv://") + host;
    // A slash inside a segment is encoded as "%2F", so the segment boundaries survive when the
    // link is parsed again.
    for (const QString& segment : segments)
        link += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment, QByteArrayLiteral("!$&'()*+,;=:@")));
    return link;
}

QString normalizeFriendlyLink(const QString& value)
{
    QString link = value.trimmed();
    if (link.startsWith(QLatin1String("zyv://")))
        return link;
    link.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype slashes = 0;
    while (slashes < link.size() && link[slashes] == QLatin1Char('/'))
        ++slashes;
    return QStringLiteral("zyv://") + link.mid(slashes);
}

std::optional<AppLinkRouteTarget> friendlyLinkTarget(const QString& text)
{
    if (text.size() > AppLink::kMaxLength)
        return std::nullopt;
    const QUrl uri(text, QUrl::TolerantMode);
    if (!uri.isValid())
        return std::nullopt;
    const AppLinkResolver& resolver = AppLinkResolver::instance();

    // A link in the query wins over the path.
    const QUrlQuery query(uri);
    // "to" is read only when "link" is absent. A "link" that is present but blank does not fall
    // back to "to"; the path is used instead.
    auto value = queryValue(query, QStringLiteral("link"));
    if (!value)
        value = queryValue(query, QStringLiteral("to"));
    // The result is returned even when it is none, so a query link that does not resolve never
    // falls through to the path.
    if (value && !value->trimmed().isEmpty())
        return resolver.resolve(normalizeFriendlyLink(*value));

    QStringList segments = decodedPathSegments(uri);
    if (segments.isEmpty())
        return std::nullopt;
    const QString first = segments.takeFirst().trimmed().toLower();
    const auto link = friendlyLink(first, segments);
    if (!link)
        return std::nullopt;
    return resolver.resolve(*link);
}

} // namespace zyv
