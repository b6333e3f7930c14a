/*
 * Weighs the figures the caller passes in to decide whether an invitation is due, and rewrites the
 * policy state after an answer. The two halves meet only in the JSON state: respond writes the
 * opt-out and cool-down that choose later reads, while lastShownAt and secondsAtLastPrompt are
 * only read here. The helpers turn absent or wrongly typed fields into 0 or none, so an empty
 * state imposes neither a cool-down nor a last-prompt limit.
 */
#include "core/support/support_prompt_policy.h"

namespace zyv {

namespace {
constexpr int64_t kMicrosPerDay = int64_t(86400) * 1000000;
} // namespace

int64_t supportJsonInt(const json& doc, const char* key)
{
    if (!doc.is_object())
        return 0;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number())
        return 0;
    return it->is_number_integer() ? it->get<int64_t>() : static_cast<int64_t>(it->get<double>());
}

int64_t supportWholeDaysBetween(UtcTime from, UtcTime to)
{
    // A delta of minus one microsecond gives -1, and a delta of exactly minus one day gives -1 as
    // well.
    const int64_t delta = to.micros() - from.micros();
    // Truncate toward minus infinity: a moment before `from` is never day 0.
    return delta >= 0 ? delta / kMicrosPerDay : -((-delta + kMicrosPerDay - 1) / kMicrosPerDay);
}

std::optional<UtcTime> supportStateTime(const json& state, const char* key)
{
    if (!state.is_object())
        return std::nullopt;
    const auto it = state.find(key);
    if (it == state.end() || !it->is_string())
        return std::nullopt;
    return UtcTime::parse(QString::fromStdString(it->get<std::string>()));
}

std::optional<SupportInvitation> SupportPromptPolicy::choose(int activeDays, int64_t seconds,
                                                             const std::optional<UtcTime>& firstUse, UtcTime now,
                                                             const json& state)
{
    const json& s = state.is_object() ? state : json::object();
    const auto opted = s.find("optedOut");
    if (opted != s.end() && opted->is_boolean() && opted->get<bool>())
        return std::nullopt;
    if (!firstUse || supportWholeDaysBetween(*firstUse, now) < kMinimumDays)
        return std::nullopt;
    if (activeDays < kMinimumActiveDays || seconds < kMinimumSeconds)
        return std::nullopt;
    if (const auto cooldown = supportStateTime(s, "cooldownUntil"); cooldown && now < *cooldown)
        return std::nullopt;
    if (const auto shown = supportStateTime(s, "lastShownAt")) {
        if (supportWholeDaysBetween(*shown, now) < kMinimumDays)
            return std::nullopt;
        // Learning time must have grown since the last prompt: 2000 seconds now against 1800 then
        // is 200, below 300, so none is offered. A missing figure counts as 0.
        if (seconds - supportJsonInt(s, "secondsAtLastPrompt") < kSecondsSinceLastPrompt)
            return std::nullopt;
    }
    return SupportInvitation::signup;
}

void SupportPromptPolicy::respond(json& state, const QString& action, UtcTime now)
{
    if (!state.is_object())
        state = json::object();
    if (action == QLatin1String("never")) {
        state["optedOut"] = true;
        return;
    }
    if (action == QLatin1String("later")) {
        // The count includes this answer, so the first and second "later" wait 14 days, the third
        // and further ones 30.
        const int64_t dismissals = supportJsonInt(state, "dismissals") + 1;
        state["dismissals"] = dismissals;
        state["cooldownUntil"] = now.addSeconds((dismissals < 3 ? 14 : 30) * int64_t(86400)).toIso().toStdString();
        return;
    }
    // Other answers end the run of dismissals, so the next "later" starts again at 14 days.
    state["dismissals"] = 0;
    state["cooldownUntil"] = now.addSeconds(7 * int64_t(86400)).toIso().toStdString();
}

} // namespace zyv
