/*
 * Picks the first usable identifier of a profile and rewrites it character by character into a key
 * of the same length.
 */
#include "core/access/user_preference_key.h"

#include "core/access/user_access_profile.h"

#include <optional>

namespace zyv {

QString userPreferenceKey(const UserAccessProfile& profile)
{
    QString taken;
    // The display name comes last and falls back to "Anonymous", so a candidate is always found
    // and the key is never empty.
    for (const std::optional<QString>& candidate :
         {profile.userId, profile.username, profile.email, profile.phone,
          std::optional<QString>(profile.effectiveDisplayName())}) {
        if (!candidate)
            continue;
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty()) {
            taken = trimmed;
            break;
        }
    }
    QString key;
    key.reserve(taken.size());
    for (const QChar unit : taken) {
        const char16_t c = unit.unicode();
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'.' || c == u'-';
        // For example, " ann b@x " is trimmed and becomes "ann_b_x".
        key.append(kept ? unit : QChar(u'_'));
    }
    return key;
}

} // namespace zyv
