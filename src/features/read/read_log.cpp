/*
 * Defines the log category, with debug messages off by default.
 */
#include "features/read/read_log.h"

namespace zyv {

Q_LOGGING_CATEGORY(lcRead, "zyv.read", QtInfoMsg)

} // namespace zyv
