#pragma once

#include "core/promotions/promo_campaign.h"
#include "platform/async/shared_task.h"
#include "platform/time/utc_time.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

namespace zyv {

// The campaigns of the promotions asset, read at most once per run.
class PromoCampaignRepository {
public:
    static constexpr const char* kAssetPath = "assets/content/promotions/banner_ads.json";
    static constexpr const char* kFallbackImage = "assets/content/promotions/banners/morrowlark_logo_and_name.png";

    // Reads an asset by its key; throws when it is missing.
    using AssetSource = std::function<QByteArray(const QString&)>;

    explicit PromoCampaignRepository(AssetSource assets, QString assetPath = QString::fromLatin1(kAssetPath),
                                     Clock clock = systemClock());

    // The application's own campaign, shown when none applies. Its link is the build's public web
    // site (ZYV_PUBLIC_SITE_URL; the environment variable of that name overrides it); without one
    // it has an empty link and is not shown. Read at each call: the site may be set for a run.
    static PromoCampaign fallbackCampaign();
    static QString publicSiteUrl();

    // Every campaign of the asset with an id and a link, in asset order; empty when the asset
    // cannot be read. Every call shares the one load.
    QCoro::Task<std::vector<PromoCampaign>> campaigns();
    // The campaigns that apply now to the audience ("anonymous" or "free"), highest priority first,
    // then by id.
    QCoro::Task<std::vector<PromoCampaign>> activeCampaignsFor(QString audience);

private:
    static QCoro::Task<std::vector<PromoCampaign>> load(AssetSource assets, QString path);

    AssetSource m_assets;
    QString m_path;
    Clock m_clock;
    SharedTask<std::vector<PromoCampaign>> m_load;
};

} // namespace zyv
