#pragma once

#include "features/play/study_scope/study_scope.h"

#include <QString>

namespace zyv {

// A study scope the learner saved under a name.
struct SavedStudyScope {
    QString name;
    StudyScope scope;

    // {"name": …, "scope": …}
    json toJson() const;
    // A "scope" that is not an object gives the default scope; a missing or null name gives
    // "Saved Scope"; a name of another type, or a bad scope, throws StudyScopeFormatError.
    static SavedStudyScope fromJson(const json& doc);

    bool operator==(const SavedStudyScope&) const = default;
};

} // namespace zyv
