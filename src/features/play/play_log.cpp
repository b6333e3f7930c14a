/*
 * Defines the category with debug messages off by default.
 */
#include "features/play/play_log.h"

namespace zyv {

Q_LOGGING_CATEGORY(lcPlay, "zyv.play", QtInfoMsg)

} // namespace zyv
