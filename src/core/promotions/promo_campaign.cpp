/*
 * Turns one JSON campaign entry into a PromoCampaign and decides whether it runs at a given
 * instant. Each field goes through a small reader that replaces missing or unusable values with a
 * default, so one bad field does not cost the whole entry. The start and end read here are the
 * bounds that isActiveAt later compares.
 */
#include "core/promotions/promo_campaign.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

namespace zyv {

namespace {

QString promoText(const json& doc, const char* key)
{
    const json* value = jsonutil::member(doc, key);
    return value ? jsonutil::toQString(*value) : QString();
}

// Blank text counts as absent, so an image field holding only spaces does not pass for a set one.
std::optional<QString> promoStringOrNull(const json& doc, const char* key)
{
    const QString text = promoText(doc, key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

UtcTime promoLocalMidnight(int year)
{
    return UtcTime::fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime));
}

// Text that does not parse falls back to local midnight on 1 January of fallbackYear, so a missing
// start means 1970 and a missing end 2100.
UtcTime promoParseDate(const json& doc, const char* key, int fallbackYear)
{
    QString text = promoText(doc, key).trimmed();
    // A bare date is the start of that day, local time.
    if (text.size() == 10 && QDate::fromString(text, Qt::ISODate).isValid())
        text += QStringLiteral("T00:00:00");
    if (!text.isEmpty()) {
        if (const auto parsed = UtcTime::parse(text))
            return *parsed;
    }
    return promoLocalMidnight(fallbackYear);
}

// Blank entries are dropped, and a list left with none takes the fallback: platforms of ["", " "]
// become ["all"].
QStringList promoStringList(const json& doc, const char* key, const QStringList& fallback)
{
    const json* value = jsonutil::member(doc, key);
    if (!value || !value->is_array())
        return fallback;
    QStringList out;
    for (const json& element : *value) {
        const QString text = (element.is_null() ? QString() : jsonutil::toQString(element)).trimmed();
        if (!text.isEmpty())
            out.push_back(text);
    }
    return out.isEmpty() ? fallback : out;
}

// Unsigned values above the int64_t maximum are capped there. Reals are rounded, so 2.5 gives 3
// and -2.5 gives -3, and are clamped before the cast because converting an out-of-range double is
// undefined.
int64_t promoPriority(const json& doc)
{
    const json* value = jsonutil::member(doc, "priority");
    if (!value || !value->is_number())
        return 0;
    if (value->is_number_integer())
        return value->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(value->get<uint64_t>(),
                                                                                        std::numeric_limits<int64_t>::max()))
                                           : value->get<int64_t>();
    const double d = value->get<double>();
    if (!std::isfinite(d))
        return 0;
    // std::round takes halves away from zero.
    const double clamped = std::clamp(std::round(d), -9.0e18, 9.0e18);
    return static_cast<int64_t>(clamped);
}

} // namespace

PromoCampaign PromoCampaign::fromJson(const json& doc)
{
    PromoCampaign c;
    c.id = promoText(doc, "id");
    c.name = promoText(doc, "name");
    c.targetUrl = promoText(doc, "targetUrl");
    c.imageAsset = promoStringOrNull(doc, "imageAsset");
    c.imageUrl = promoStringOrNull(doc, "imageUrl");
    c.startAtUtc = promoParseDate(doc, "startAtUtc", 1970);
    c.endAtUtc = promoParseDate(doc, "endAtUtc", 2100);
    c.tags = promoStringList(doc, "tags", {});
    c.platforms = promoStringList(doc, "platforms", {QStringLiteral("all")});
    c.audiences = promoStringList(doc, "audiences", {QStringLiteral("anonymous"), QStringLiteral("free")});
    const json* active = jsonutil::member(doc, "active");
    // Only a JSON boolean counts: the string "false" or the number 0 leaves the campaign active.
    c.active = active && active->is_boolean() ? active->get<bool>() : true;
    c.priority = promoPriority(doc);
    return c;
}

// The start is included and the end excluded, so a campaign ending at the instant another starts
// never overlaps it.
bool PromoCampaign::isActiveAt(UtcTime instant) const
{
    return active && startAtUtc <= instant && instant < endAtUtc;
}

} // namespace zyv
