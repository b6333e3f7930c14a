#pragma once

#include "features/play/services/zidiz_answerable_support.h"

#include <QString>

namespace zyv {

// The unit id under which `enumerate` groups and sorts a pool item ("H:vocabulary:H430").
QString zidizCandidateUnitId(const StudyScopePoolItem& item);

} // namespace zyv
