#pragma once

#include "core/support/support_invitation.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <cstdint>
#include <optional>

namespace zyv {

// The local rules for a learner who is not signed in: when an invitation may be offered, and how an
// answer changes the policy state ("optedOut", "dismissals", "cooldownUntil", "lastShownAt",
// "secondsAtLastPrompt" …; times as ISO-8601 UTC text).
struct SupportPromptPolicy {
    static constexpr int64_t kMinimumDays = 7;
    static constexpr int kMinimumActiveDays = 3;
    static constexpr int64_t kMinimumSeconds = 1800;
    static constexpr int64_t kSecondsSinceLastPrompt = 300;

    static std::optional<SupportInvitation> choose(int activeDays, int64_t seconds, const std::optional<UtcTime>& firstUse,
                                                   UtcTime now, const json& state);
    // "never", "later" or any other text ("accept").
    static void respond(json& state, const QString& action, UtcTime now);
};

// Whole days from `from` to `to` (negative when `to` is earlier).
int64_t supportWholeDaysBetween(UtcTime from, UtcTime to);
// A whole number of the support documents; 0 when absent or not a number.
int64_t supportJsonInt(const json& doc, const char* key);
// An ISO-8601 text of the state, none when absent or unreadable.
std::optional<UtcTime> supportStateTime(const json& state, const char* key);

} // namespace zyv
