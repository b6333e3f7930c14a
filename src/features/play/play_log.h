#pragma once

#include <QLoggingCategory>

namespace zyv {

// The Play feature's messages (hub, study scope, games): "zyv.play".
Q_DECLARE_LOGGING_CATEGORY(lcPlay)

} // namespace zyv
