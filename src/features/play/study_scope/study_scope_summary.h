#pragma once

#include "features/play/study_scope/study_scope.h"

#include <QString>

namespace zyv {

// The one-line description of a scope that the play hub, the scope screen and the home show:
// its parts joined by " • ".
QString studyScopeSummary(const StudyScope& scope);

// "All Frequencies", "100+ occurrences", "1-5 occurrences", "Up to 5 occurrences".
QString frequencyLabel(const std::optional<int>& min, const std::optional<int>& max);

} // namespace zyv
