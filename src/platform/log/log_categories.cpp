#include "platform/log/log_categories.h"

namespace zyv {

// Defined in the lowest layer so that every layer can log; each layer uses only its own.
Q_LOGGING_CATEGORY(lcPlatform, "zyv.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecords, "zyv.records", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCorpus, "zyv.corpus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServices, "zyv.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "zyv.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "zyv.app", QtInfoMsg)

} // namespace zyv
