#pragma once

#include "data/study_scope_filter.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

class ChangeNotifier;

// What Home reads of the learner's study scope; the shell hands in the play kit's controller
// behind it (a feature does not include another).
class HomeStudyScope {
public:
    virtual ~HomeStudyScope() = default;
    // Tells when the scope or its count changes; may be null.
    virtual ChangeNotifier* notifier() const = 0;
    virtual QString summary() const = 0;
    virtual std::optional<int64_t> poolCount() const = 0;
    virtual bool isCounting() const = 0;
    // The active scope drawing verse forms (the verse of the day's words).
    virtual StudyScopeFilter verseFilter() const = 0;
};

} // namespace zyv
