/*
 * Converts the cached account profile between a database row and its struct. Reading tolerates
 * text columns of the wrong type: they count as absent and either stay empty optionals or take a
 * default. The time in updated_at is read through the requiring call instead. Writing produces the
 * same columns plus a fixed profile_id.
 */
#include "core/user_data/cached_account_profile.h"

namespace zyv {

namespace {

// Checks the type before converting, because QVariant would otherwise turn the number 5 into the
// text "5". An empty string counts as present.
std::optional<QString> lenientText(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

CachedAccountProfile CachedAccountProfile::fromMap(const sql::Row& row)
{
    CachedAccountProfile p;
    p.status = accountStatusFromName(lenientText(row, "status").value_or(QString()));
    const auto& admin = row.value(QStringLiteral("is_admin"));
    // Only an integer 1 makes an admin: 0, 2, NULL and the text "1" all give false.
    p.isAdmin = (admin.typeId() == QMetaType::LongLong || admin.typeId() == QMetaType::Int) && admin.toLongLong() == 1;
    // The default replaces a missing or non-text value only; a stored empty string stays empty.
    p.discussStatus = lenientText(row, "discuss_status").value_or(QStringLiteral("clear"));
    p.userId = lenientText(row, "user_id");
    p.username = lenientText(row, "username");
    p.email = lenientText(row, "email");
    p.phone = lenientText(row, "phone");
    p.displayName = lenientText(row, "display_name").value_or(QString());
    p.avatarConfigJson = lenientText(row, "avatar_config_json");
    p.avatarPngPath = lenientText(row, "avatar_png_path");
    p.avatarPngSha256 = lenientText(row, "avatar_png_sha256");
    p.socialLinksJson = lenientText(row, "social_links_json");
    p.profileVisibility = lenientText(row, "profile_visibility").value_or(QStringLiteral("public"));
    p.profileUpdatedAt = rowfields::optionalTime(row, "profile_updated_at", rowfields::Reading::lenient);
    p.updatedAt = rowfields::requireTime(row, "updated_at");
    return p;
}

ColumnValues CachedAccountProfile::toMap() const
{
    using namespace rowfields;
    // The fixed profile_id gives every profile the same key value, and fromMap does not read it
    // back. The admin flag is written as 1 or 0, which fits the exact test there. A display name
    // that was NULL when read goes back as an empty string.
    return {{QStringLiteral("profile_id"), QStringLiteral("default")},
            {QStringLiteral("status"), toWireId(status)},
            {QStringLiteral("is_admin"), integerValue(isAdmin ? 1 : 0)},
            {QStringLiteral("discuss_status"), discussStatus},
            {QStringLiteral("user_id"), textValue(userId)},
            {QStringLiteral("username"), textValue(username)},
            {QStringLiteral("email"), textValue(email)},
            {QStringLiteral("phone"), textValue(phone)},
            {QStringLiteral("display_name"), displayName},
            {QStringLiteral("avatar_config_json"), textValue(avatarConfigJson)},
            {QStringLiteral("avatar_png_path"), textValue(avatarPngPath)},
            {QStringLiteral("avatar_png_sha256"), textValue(avatarPngSha256)},
            {QStringLiteral("social_links_json"), textValue(socialLinksJson)},
            {QStringLiteral("profile_visibility"), profileVisibility},
            {QStringLiteral("profile_updated_at"), timeValue(profileUpdatedAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

} // namespace zyv
