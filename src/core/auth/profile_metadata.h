#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace zyv {

// The links a learner shows on the profile, as typed; nothing is checked.
struct UserSocialLinks {
    QString website;
    QString youtube;
    QString facebook;
    QString instagram;
    QString x;
    QString telegram;

    // The trimmed values under their keys, blank ones left out.
    QMap<QString, QString> toMap() const;
    // {"website":…,"youtube":…} in that key order with only the non-blank links; none when all are blank.
    std::optional<QString> toJsonString() const;
    // Lenient: no text, invalid JSON or a non-object gives the empty links; values are kept as read.
    static UserSocialLinks fromJsonString(const std::optional<QString>& text);

    bool operator==(const UserSocialLinks&) const = default;
};

inline constexpr int kAvatarPresetCount = 49;

// {"presetIndex":12}
QString avatarPresetJson(int presetIndex);
// The preset of an avatar configuration text, or none when it names none.
std::optional<int> avatarPresetIndexFromJson(const std::optional<QString>& text);

} // namespace zyv
