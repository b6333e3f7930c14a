/*
 * Registers the service that opens external links through the desktop launcher, and the promotion
 * campaigns, which are read from bundled assets.
 */
#include "app/registration/service_registration.h"

#include "core/links/external_link_service.h"
#include "core/promotions/promo_campaign_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/links/url_launcher.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerLinkServices(ServiceContainer& c)
{
    c.addCreated<ExternalLinkService>(entries::kExternalLinkService, [](ServiceContainer&) {
        return std::make_shared<UrlLauncherExternalLinkService>(std::make_shared<DesktopUrlLauncher>());
    });
    c.addCreated<PromoCampaignRepository>(entries::kPromoCampaignRepository, [](ServiceContainer&) {
        // The repository receives a loading function instead of the asset bundle, so it depends
        // only on getting content for a key.
        return std::make_shared<PromoCampaignRepository>([](const QString& key) { return AssetBundle::load(key); });
    });
}

} // namespace zyv
