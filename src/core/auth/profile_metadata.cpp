/*
 * Converts the profile's social links and avatar preset to and from the JSON texts they are stored
 * as. Both readers go through objectOf, which turns missing, blank, broken or non-object text into
 * none, so bad input gives empty links or no preset. One table ties each link's key to its struct
 * member and drives the map, the writer and the reader.
 */
#include "core/auth/profile_metadata.h"

#include "platform/json/json.h"

#include <cmath>
#include <limits>

namespace zyv {

namespace {

// A link added to UserSocialLinks needs a row in the table below, or all three conversions pass
// over it.
struct LinkField {
    const char* key;
    QString UserSocialLinks::*member;
};

// The written key order.
constexpr LinkField kLinkFields[] = {
    {"website", &UserSocialLinks::website},     {"youtube", &UserSocialLinks::youtube},
    {"facebook", &UserSocialLinks::facebook},   {"instagram", &UserSocialLinks::instagram},
    {"x", &UserSocialLinks::x},                 {"telegram", &UserSocialLinks::telegram},
};

std::optional<json> objectOf(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    auto value = jsonutil::tryParse(text->toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

} // namespace

QMap<QString, QString> UserSocialLinks::toMap() const
{
    QMap<QString, QString> out;
    for (const auto& field : kLinkFields) {
        const QString value = (this->*field.member).trimmed();
        if (!value.isEmpty())
            out.insert(QString::fromLatin1(field.key), value);
    }
    return out;
}

std::optional<QString> UserSocialLinks::toJsonString() const
{
    json out = json::object();
    for (const auto& field : kLinkFields) {
        const QString value = (this->*field.member).trimmed();
        if (!value.isEmpty())
            out[field.key] = value.toStdString();
    }
    if (out.empty())
        return std::nullopt;
    return QString::fromUtf8(jsonutil::compact(out));
}

UserSocialLinks UserSocialLinks::fromJsonString(const std::optional<QString>& text)
{
    UserSocialLinks links;
    const auto object = objectOf(text);
    if (!object)
        return links;
    for (const auto& field : kLinkFields) {
        const json* value = jsonutil::member(*object, field.key);
        // A missing key leaves the link empty, and no trimming happens here: toMap and
        // toJsonString trim when they write.
        links.*field.member = value ? jsonutil::toQString(*value) : QString();
    }
    return links;
}

QString avatarPresetJson(int presetIndex)
{
    return QStringLiteral("{\"presetIndex\":%1}").arg(presetIndex);
}

// Accepts the number as an integer, a fraction or text: 12, 12.9 and " 12 " all give 12, while
// true or an object gives none.
std::optional<int> avatarPresetIndexFromJson(const std::optional<QString>& text)
{
    const auto object = objectOf(text);
    if (!object)
        return std::nullopt;
    const json* value = jsonutil::member(*object, "presetIndex");
    if (!value)
        return std::nullopt;
    if (value->is_number_integer() || value->is_number_unsigned()) {
        if (value->is_number_unsigned()) {
            const auto n = value->get<uint64_t>();
            // Compared as 64 bits before narrowing: 3000000000 is above the int limit of
            // 2147483647 and gives none instead of a wrapped value.
            return n > uint64_t(std::numeric_limits<int>::max()) ? std::nullopt : std::optional<int>(int(n));
        }
        const auto n = value->get<int64_t>();
        if (n < 0 || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // These tests must come before the cast, because converting a double that int cannot hold
        // is undefined behaviour.
        if (!std::isfinite(d) || d < 0 || d > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(std::floor(d));
    }
    if (value->is_string()) {
        bool ok = false;
        const int n = jsonutil::toQString(*value).trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace zyv
