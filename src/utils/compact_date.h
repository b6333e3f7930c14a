#pragma once

#include "platform/time/utc_time.h"

#include <QString>

namespace zyv {

// Local date as year-MM-DD, the year unpadded ("987-03-04").
QString compactDate(const UtcTime& time);

} // namespace zyv
