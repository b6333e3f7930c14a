/*
 * Loads the promotion campaigns from a JSON asset and picks those that suit an audience at the
 * current time. The first request starts the load and keeps it in a shared task; later requests
 * get that same result, even an empty one after a failure. Filtering and sorting work on the
 * caller's own copy. The built-in fallback campaign is made separately and never enters the loaded
 * list.
 */
#include "core/promotions/promo_campaign_repository.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

#ifndef ZYV_PUBLIC_SITE_URL
// publicSiteUrl wraps this in QStringLiteral, so a build that defines it must supply a quoted
// string literal.
#define ZYV_PUBLIC_SITE_URL ""
#endif

namespace zyv {

PromoCampaignRepository::PromoCampaignRepository(AssetSource assets, QString assetPath, Clock clock)
    : m_assets(std::move(assets)), m_path(std::move(assetPath)), m_clock(std::move(clock))
{
}

QString PromoCampaignRepository::publicSiteUrl()
{
    const QString fromProcess = qEnvironmentVariable("ZYV_PUBLIC_SITE_URL").trimmed();
    return fromProcess.isEmpty() ? QStringLiteral(ZYV_PUBLIC_SITE_URL) : fromProcess;
}

PromoCampaign PromoCampaignRepository::fallbackCampaign()
{
    PromoCampaign c;
    c.id = QStringLiteral("fallback-zyv-home");
    c.name = QStringLiteral("Morrowlark");
    c.targetUrl = publicSiteUrl();
    c.startAtUtc = UtcTime::fromDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    c.endAtUtc = UtcTime::fromDateTime(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    c.imageAsset = QString::fromLatin1(kFallbackImage);
    c.platforms = {QStringLiteral("all")};
    c.audiences = {QStringLiteral("anonymous"), QStringLiteral("free")};
    return c;
}

// Static, with its arguments taken by value, so the coroutine frame owns what it uses and does not
// depend on the repository object.
QCoro::Task<std::vector<PromoCampaign>> PromoCampaignRepository::load(AssetSource assets, QString path)
{
    std::vector<PromoCampaign> out;
    try {
        const json doc = jsonutil::parse(assets(path));
        if (!doc.is_object())
            co_return out;
        const json& list = jsonutil::memberOrNull(doc, "campaigns");
        if (list.is_null())
            co_return out;
        if (!list.is_array())
            co_return out;
        for (const json& entry : list) {
            // A single entry that is not an object discards the whole list, including campaigns
            // already collected, whereas an object without an id or link is merely skipped.
            if (!entry.is_object())
                co_return std::vector<PromoCampaign>{};
            PromoCampaign campaign = PromoCampaign::fromJson(entry);
            if (!campaign.id.isEmpty() && !campaign.targetUrl.isEmpty())
                out.push_back(std::move(campaign));
        }
    } catch (const std::exception& error) {
        qInfo("promotions: no campaigns: %s", error.what());
        co_return std::vector<PromoCampaign>{};
    }
    co_return out;
}

QCoro::Task<std::vector<PromoCampaign>> PromoCampaignRepository::campaigns()
{
    if (!m_load.isValid())
        m_load = SharedTask<std::vector<PromoCampaign>>(load(m_assets, m_path));
    return m_load.get();
}

QCoro::Task<std::vector<PromoCampaign>> PromoCampaignRepository::activeCampaignsFor(QString audience)
{
    // The time is taken before the wait, so a slow load does not shift which campaigns count as
    // active.
    const UtcTime now = m_clock();
    std::vector<PromoCampaign> all = co_await campaigns();
    std::vector<PromoCampaign> out;
    for (PromoCampaign& c : all) {
        if (c.isActiveAt(now) && (c.audiences.contains(audience) || c.audiences.contains(QStringLiteral("all"))))
            out.push_back(std::move(c));
    }
    // Priority 10 comes before 5; at equal priority id "a" comes before "b", and entries equal in
    // both keep their asset order.
    std::stable_sort(out.begin(), out.end(), [](const PromoCampaign& a, const PromoCampaign& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.id < b.id;   // QString compares UTF-16 code units
    });
    co_return out;
}

} // namespace zyv
