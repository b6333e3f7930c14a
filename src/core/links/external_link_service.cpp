/*
 * Vets an address and hands it to the platform launcher, reporting each refusal as an
 * ExternalLinkException. Parsing comes first, then the scheme rules, then the launch, so the
 * launcher sees only addresses that passed both.
 */
#include "core/links/external_link_service.h"

#include "platform/links/url_launcher.h"

#include <QUrl>

namespace zyv {

UrlLauncherExternalLinkService::UrlLauncherExternalLinkService(std::shared_ptr<UrlLauncher> launcher)
    : m_launcher(std::move(launcher))
{
}

QCoro::Task<> UrlLauncherExternalLinkService::openUrl(QString url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // An address without a scheme, such as "example.com", stops here.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        throw ExternalLinkException(QStringLiteral("Invalid URL: ") + url);
    const QString scheme = parsed.scheme().toLower();
    // Web addresses also need a host, and mailto needs a recipient part, so a bare "mailto:" is
    // refused.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !parsed.path().isEmpty();
    if (!web && !mail)
        throw ExternalLinkException(QStringLiteral("Could not open URL: ") + url);
    if (!m_launcher || !m_launcher->launch(parsed))
        throw ExternalLinkException(QStringLiteral("Could not open URL: ") + url);
    co_return;
}

} // namespace zyv
