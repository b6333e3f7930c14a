#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace zyv {

enum class ZYVApiEnvironment { local, staging, production };

// "local", "dev", "development" → local; "staging", "stage" → staging; anything else → production.
ZYVApiEnvironment zyvApiEnvironmentFromName(const QString& name);
QString toString(ZYVApiEnvironment environment);        // "ZYVApiEnvironment.local"
QString displayName(ZYVApiEnvironment environment);     // "Local", "Staging", "Production"

// Where the server API lives: an environment and a base URL ending in /api/v1 (no trailing slash).
class ZYVApiConfig {
public:
    ZYVApiConfig(ZYVApiEnvironment environment, QString baseUrl);

    // From the build's settings (ZYV_ENVIRONMENT, ZYV_BASE_URL_OVERRIDE). Pure: every call is equal.
    static ZYVApiConfig fromEnvironment();
    // The same rules with the settings given (tests, tools).
    static ZYVApiConfig fromSettings(const QString& environmentName, const QString& baseUrlOverride);
    // A configuration for a known base URL (tests against a local server).
    static ZYVApiConfig forBaseUrl(const QString& baseUrl, ZYVApiEnvironment environment = ZYVApiEnvironment::local);

    ZYVApiEnvironment environment() const { return m_environment; }
    const QString& baseUrl() const { return m_baseUrl; }

    // The absolute URI of an API path ("sync/user-data", "/bible/books?x=1"). Parameters given here
    // replace those of the same name in the path's own query.
    QUrl endpoint(const QString& path, const QMap<QString, QString>& queryParameters = {}) const;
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
