#pragma once

#include "platform/json/json.h"

#include <QString>

namespace zyv {

// A practice selection bound to one captured answer: which practice target chose the prompt. The
// evidence service stores its text as an immutable checkpoint beside the attempt.
class ScoringPracticeSelection {
public:
    virtual ~ScoringPracticeSelection() = default;
    // The checkpoint text for the evidence record as captured; throws when the selection does not
    // describe the record.
    virtual QString bind(const json& capturedRecord) const = 0;
};

} // namespace zyv
