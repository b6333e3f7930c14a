#pragma once

#include <QLoggingCategory>

namespace zyv {

// The Read feature's messages: "zyv.read".
Q_DECLARE_LOGGING_CATEGORY(lcRead)

} // namespace zyv
