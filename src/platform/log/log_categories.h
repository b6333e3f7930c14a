#pragma once

#include <QLoggingCategory>

namespace zyv {

// One logging category per layer; features declare their own beside their code. Messages are
// filtered by the usual rules (QT_LOGGING_RULES="zyv.services.info=false", …). Debug output is
// off unless a rule enables it.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)   // "zyv.platform"
Q_DECLARE_LOGGING_CATEGORY(lcRecords)    // "zyv.records"
Q_DECLARE_LOGGING_CATEGORY(lcCorpus)     // "zyv.corpus"
Q_DECLARE_LOGGING_CATEGORY(lcServices)   // "zyv.services"
Q_DECLARE_LOGGING_CATEGORY(lcUi)         // "zyv.ui"
Q_DECLARE_LOGGING_CATEGORY(lcApp)        // "zyv.app"

} // namespace zyv
