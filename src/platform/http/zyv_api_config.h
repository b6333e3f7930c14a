#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

namespace zyv {

enum class ZYVApiEnvironment { local, staging, production };

// "local", "dev", "development" → local; "staging", "stage" → staging; anything else → production.
ZYVApiEnvironment zyvApiEnvironmentFromName(const QString& name);
QString toString(ZYVApiEnvironment environment);        // "ZYVApiEnvironment.local"
QString displayName(ZYVApiEnvironment environment);     // "Local", "Staging", "Production"

// The HTTPS origins of the hosted servers; empty where the build names none.
struct ZYVServerOrigins {
    QString staging;
    QString production;

    static ZYVServerOrigins fromBuild();   // ZYV_STAGING_ORIGIN, ZYV_PRODUCTION_ORIGIN
};

// Where the server API lives: an environment and a base URL ending in /api/v1 (no trailing slash).
// A build without a server has an empty base URL: every remote call then fails at once with
// ServerNotConfiguredError.
class ZYVApiConfig {
public:
    ZYVApiConfig(ZYVApiEnvironment environment, QString baseUrl);

    // From the build's settings (ZYV_ENVIRONMENT, ZYV_BASE_URL_OVERRIDE, the origins), where the
    // process environment's ZYV_API_BASE_URL, when set, replaces the build's override. Every call
    // of one run is equal.
    static ZYVApiConfig fromEnvironment();
    // The same rules with the settings given (tests, tools).
    static ZYVApiConfig fromSettings(const QString& environmentName, const QString& baseUrlOverride,
                                     const ZYVServerOrigins& origins = ZYVServerOrigins::fromBuild());
    // A configuration for a known base URL (tests against a local server).
    static ZYVApiConfig forBaseUrl(const QString& baseUrl, ZYVApiEnvironment environment = ZYVApiEnvironment::local);

    ZYVApiEnvironment environment() const { return m_environment; }
    const QString& baseUrl() const { return m_baseUrl; }
    bool isConfigured() const { return !m_baseUrl.isEmpty(); }
    // Throws ServerNotConfiguredError when there is no server to call.
    void requireConfigured() const;

    // The absolute URI of an API path ("sync/user-data", "/bible/books?x=1"). Parameters given here
    // replace those of the same name in the path's own query. Empty when no server is configured.
    QUrl endpoint(const QString& path, const QMap<QString, QString>& queryParameters = {}) const;
    // The same with the parameters kept in the order given (a QMap sorts them by name).
    QUrl endpoint(const QString& path, const QList<QPair<QString, QString>>& orderedParameters) const;
    // The same with a space in a parameter written as "+", as form-encoded queries have it (the
    // forum and admin APIs read them so); a "+" itself is still sent as %2B.
    QUrl formEndpoint(const QString& path, const QList<QPair<QString, QString>>& orderedParameters) const;
    QString endpointString(const QString& path) const;

    QUrl healthUri() const { return endpoint(QStringLiteral("/health")); }
    QUrl serverTimeUri() const { return endpoint(QStringLiteral("/server-time")); }
    QUrl manifestUri() const { return endpoint(QStringLiteral("/resources/manifest")); }

    bool operator==(const ZYVApiConfig&) const = default;

private:
    ZYVApiEnvironment m_environment;
    QString m_baseUrl;
};

} // namespace zyv
