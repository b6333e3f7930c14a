#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// One campaign of the promotional strip, as the promotions asset gives it.
struct PromoCampaign {
    QString id;
    QString name;
    QString targetUrl;
    UtcTime startAtUtc;
    UtcTime endAtUtc;
    std::optional<QString> imageAsset;
    std::optional<QString> imageUrl;   // takes precedence over imageAsset
    QStringList tags;
    QStringList platforms;
    QStringList audiences;   // "anonymous", "free" or "all"
    bool active = true;
    int64_t priority = 0;

    // Never fails: a value of an unexpected type falls back.
    static PromoCampaign fromJson(const json& doc);
    bool isActiveAt(UtcTime instant) const;

    bool operator==(const PromoCampaign&) const = default;
};

} // namespace zyv
