#pragma once

#include "platform/time/utc_time.h"

#include <QString>

#include <optional>

namespace zyv {

// "user_data" reads "User Data": pieces between underscores, each capitalised; empty pieces dropped.
QString labelForId(const QString& id);
// Local time as YYYY-MM-DD HH:MM.
QString dateTimeLabel(const UtcTime& time);
// "No activity" for no time, else its dateTimeLabel.
QString optionalDateLabel(const std::optional<UtcTime>& time);

} // namespace zyv
