/*
 * Chooses the base address of the server API from settings and builds request URLs on it. An
 * override wins over the fixed local address and the hosted origins, and the result is stored
 * without surrounding blanks or a final slash. endpoint() joins a path to that base and merges the
 * path's own query with the given parameters; formEndpoint() then rewrites the encoded spaces. An
 * empty base stands for no server: endpoint() answers with an empty QUrl, while
 * requireConfigured() throws.
 */
#include "platform/http/zyv_api_config.h"

#include "platform/http/network_errors.h"

#include <QUrlQuery>

#include <algorithm>

#ifndef ZYV_ENVIRONMENT
#define ZYV_ENVIRONMENT "production"
#endif
#ifndef ZYV_BASE_URL_OVERRIDE
#define ZYV_BASE_URL_OVERRIDE ""
#endif
// The hosted servers' origins: none unless the build names them.
#ifndef ZYV_STAGING_ORIGIN
#define ZYV_STAGING_ORIGIN ""
#endif
#ifndef ZYV_PRODUCTION_ORIGIN
#define ZYV_PRODUCTION_ORIGIN ""
#endif

namespace zyv {

ZYVApiEnvironment zyvApiEnvironmentFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("local") || n == QLatin1String("dev") || n == QLatin1String("development"))
        return ZYVApiEnvironment::local;
    if (n == QLatin1String("staging") || n == QLatin1String("stage"))
        return ZYVApiEnvironment::staging;
    return ZYVApiEnvironment::production;
}

QString toString(ZYVApiEnvironment environment)
{
    // With no default label, the compiler can warn when an enumerator is added without a case.
    // Production leaves the switch and takes the return below it.
    switch (environment) {
    case ZYVApiEnvironment::local:
        return QStringLiteral("ZYVApiEnvironment.local");
    case ZYVApiEnvironment::staging:
        return QStringLiteral("ZYVApiEnvironment.staging");
    case ZYVApiEnvironment::production:
        break;
    }
    return QStringLiteral("ZYVApiEnvironment.production");
}

QString displayName(ZYVApiEnvironment environment)
{
    switch (environment) {
    case ZYVApiEnvironment::local:
        return QStringLiteral("Local");
    case ZYVApiEnvironment::staging:
        return QStringLiteral("Staging");
    case ZYVApiEnvironment::production:
        break;
    }
    return QStringLiteral("Production");
}

ZYVApiConfig::ZYVApiConfig(ZYVApiEnvironment environment, QString baseUrl)
    : m_environment(environment), m_baseUrl(std::move(baseUrl))
{
}

ZYVServerOrigins ZYVServerOrigins::fromBuild()
{
    return {QStringLiteral(ZYV_STAGING_ORIGIN), QStringLiteral(ZYV_PRODUCTION_ORIGIN)};
}

ZYVApiConfig ZYVApiConfig::fromEnvironment()
{
    // A variable that is unset, empty or only blanks leaves the build's override in force.
    const QString fromProcess = qEnvironmentVariable("ZYV_API_BASE_URL").trimmed();
    return fromSettings(QStringLiteral(ZYV_ENVIRONMENT),
                        fromProcess.isEmpty() ? QStringLiteral(ZYV_BASE_URL_OVERRIDE) : fromProcess);
}

ZYVApiConfig ZYVApiConfig::fromSettings(const QString& environmentName, const QString& baseUrlOverride,
                                        const ZYVServerOrigins& origins)
{
    const ZYVApiEnvironment environment = zyvApiEnvironmentFromName(environmentName);
    QString override = baseUrlOverride.trimmed();
    // The override applies in every environment and is taken as a whole base URL: "/api/v1" is not
    // appended, so it has to contain that part already. The environment still comes from the name.
    if (!override.isEmpty()) {
        if (override.endsWith(QLatin1Char('/')))
            override.chop(1);   // one slash only
        return ZYVApiConfig(environment, override);
    }
    if (environment == ZYVApiEnvironment::local)
        return ZYVApiConfig(environment, QStringLiteral("http://127.0.0.1:8000/api/v1"));
    QString origin = (environment == ZYVApiEnvironment::staging ? origins.staging : origins.production).trimmed();
    // Without this test an empty origin would give the base "/api/v1", and isConfigured() would be
    // true with no server behind it.
    if (origin.isEmpty())
        return ZYVApiConfig(environment, QString());
    if (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return ZYVApiConfig(environment, origin + QStringLiteral("/api/v1"));
}

void ZYVApiConfig::requireConfigured() const
{
    if (!isConfigured())
        throw ServerNotConfiguredError();
}

// Takes the URL as a complete base, with no "/api/v1" added. A blank one gives a configuration
// that counts as not configured.
ZYVApiConfig ZYVApiConfig::forBaseUrl(const QString& baseUrl, ZYVApiEnvironment environment)
{
    QString url = baseUrl.trimmed();
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return ZYVApiConfig(environment, url);
}

QUrl ZYVApiConfig::endpoint(const QString& path, const QMap<QString, QString>& queryParameters) const
{
    QList<QPair<QString, QString>> ordered;
    for (auto it = queryParameters.constBegin(); it != queryParameters.constEnd(); ++it)
        ordered.append({it.key(), it.value()});
    return endpoint(path, ordered);
}

QUrl ZYVApiConfig::endpoint(const QString& path, const QList<QPair<QString, QString>>& orderedParameters) const
{
    if (!isConfigured())
        return QUrl();
    const QString withSlash = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    // Parsed as a URL to separate the path from its query. A "#fragment" in it is not carried into
    // the result.
    const QUrl relative(withSlash, QUrl::TolerantMode);
    QUrl base(m_baseUrl);
    QString basePath = base.path();
    // The API path begins with a slash, so a base path of "/api/v1/" would otherwise give
    // "/api/v1//health". The public constructor stores its URL unchanged, so the slash can still
    // be there.
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);

    const auto given = [&](const QString& name) {
        return std::any_of(orderedParameters.begin(), orderedParameters.end(),
                           [&](const auto& p) { return p.first == name; });
    };
    QUrlQuery ownQuery(relative);
    QList<QPair<QString, QString>> items;
    // Decoded, so that names compare with the caller's plain ones and values are not encoded twice
    // below. For "/books?x=1&y=2" with x=5 given, the path's x is dropped and the query becomes
    // y=2&x=5.
    for (const auto& item : ownQuery.queryItems(QUrl::FullyDecoded)) {
        if (!given(item.first))
            items.append(item);
    }
    items.append(orderedParameters);

    QUrl out = base;
    // The path is handed over still encoded, so an escape such as %2F stays an escape and does not
    // turn into a separator.
    out.setPath(basePath + relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!items.isEmpty()) {
        QUrlQuery query;
        // Encoded by hand because QUrlQuery would leave a "+" as it is, and form decoders read
        // that as a space. The value "a+b c" becomes "a%2Bb%20c".
        for (const auto& [name, value] : items)
            query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                               QString::fromUtf8(QUrl::toPercentEncoding(value)));
        out.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return out;
}

QUrl ZYVApiConfig::formEndpoint(const QString& path, const QList<QPair<QString, QString>>& orderedParameters) const
{
    QUrl out = endpoint(path, orderedParameters);
    if (out.hasQuery()) {
        // Every value is fully percent-encoded, a "%" as %25: %20 can only be a space.
        QString query = out.query(QUrl::FullyEncoded);
        // For example, "50% a+b" arrives as "50%25%20a%2Bb" and leaves as "50%25+a%2Bb". A literal
        // "%20" in a value is "%2520" by now and does not match.
        query.replace(QLatin1String("%20"), QLatin1String("+"));
        out.setQuery(query, QUrl::StrictMode);
    }
    return out;
}

// Gives an empty string when no server is configured, since the URL is then empty.
QString ZYVApiConfig::endpointString(const QString& path) const { return endpoint(path).toString(QUrl::FullyEncoded); }

} // namespace zyv
