/*
 * Builds and recognises the addresses of the lesson player and reads the messages it reports.
 * learnPlayerUrlFor() makes the API's player page, and isAllowedLearnShellUrl() recognises that
 * page by the same base path; isAllowedLearnPlayerUrl() recognises the video's embed page on a
 * listed host. A message becomes a LearnPlayerState, whose defaults stand for whatever it lacks.
 * The functions keep no state, though the host list can come from the environment.
 */
#include "features/learn/learn_player_rules.h"

#include <QHostAddress>
#include <QVariantMap>

#include <cmath>

#include "video_embed_hosts.h"

namespace zyv {

namespace {

// Trailing slashes go first, so base paths "/api" and "/api/" both give "/api/learn/player".
QString learnPlayerBasePath(const QUrl& base)
{
    QString path = base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + QStringLiteral("/learn/player");
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A name that is not an IP literal gives a null address; no lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QStringList learnVideoEmbedHosts()
{
    // A variable that is set but empty still replaces the build's list and leaves no host. Hosts
    // are lowered here because isAllowedLearnPlayerUrl() looks up a lowered host.
    const QString setting = qEnvironmentVariableIsSet("ZYV_VIDEO_EMBED_HOSTS")
                                ? qEnvironmentVariable("ZYV_VIDEO_EMBED_HOSTS")
                                : QString::fromUtf8(kVideoEmbedHosts);
    QStringList hosts;
    for (const auto& part : setting.split(u',', Qt::SkipEmptyParts)) {
        const QString host = part.trimmed().toLower();
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

QUrl learnPlayerUrlFor(const QString& apiBaseUrl, const QString& videoId, std::optional<int> startSeconds)
{
    QUrl url(apiBaseUrl);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(videoId.trimmed()));
    // StrictMode keeps the encoded id as it is: a slash in it stays "%2F" and does not start a new
    // path component.
    url.setPath(learnPlayerBasePath(url) + u'/' + encoded, QUrl::StrictMode);
    url.setQuery(startSeconds && *startSeconds >= 1 ? QStringLiteral("start=%1").arg(*startSeconds) : QString());
    url.setFragment({});
    return url;
}

bool isAllowedLearnShellUrl(const QUrl& url, const QString& apiBaseUrl, const QString& videoId)
{
    const QUrl base(apiBaseUrl);
    if (!url.isValid() || url.scheme().toLower() != base.scheme().toLower()
        || url.host().toLower() != base.host().toLower() || url.port(-1) != base.port(-1))
        return false;
    // path() returns decoded text, so the id is compared without percent-encoding. The query is
    // not compared, which lets "start=90" through.
    const QString expected = (learnPlayerBasePath(base) + u'/' + videoId.trimmed()).toLower();
    return url.path().toLower() == expected;
}

bool isAllowedLearnPlayerUrl(const QUrl& url, const QString& videoId, const QStringList& embedHosts)
{
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower();
    if (!embedHosts.contains(host))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && isLoopbackHost(host)))
        return false;
    return url.path().toLower() == QStringLiteral("/embed/") + videoId.trimmed().toLower();
}

LearnPlayerState learnPlayerStateFrom(const QVariant& argument)
{
    LearnPlayerState out;
    QVariant first = argument;
    if (argument.typeId() == QMetaType::QVariantList) {
        const auto list = argument.toList();
        if (list.isEmpty())
            return out;
        first = list.front();
    }
    if (first.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariantMap map = first.toMap();
    const QVariant time = map.value(QStringLiteral("currentTime"));
    const bool numeric = time.typeId() == QMetaType::Double || time.typeId() == QMetaType::Int
                         || time.typeId() == QMetaType::LongLong || time.typeId() == QMetaType::Float;
    if (numeric && std::isfinite(time.toDouble()))
        out.position = time.toDouble();
    const QVariant state = map.value(QStringLiteral("state"));
    if (state.isValid() && (state.typeId() == QMetaType::Double || state.typeId() == QMetaType::Int
                            || state.typeId() == QMetaType::LongLong)) {
        const double code = state.toDouble();
        out.started = code == 1;
        out.ended = code == 0;
    }
    return out;
}

} // namespace zyv
