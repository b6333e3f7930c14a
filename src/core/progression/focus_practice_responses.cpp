#include "core/progression/focus_practice_responses.h"

#include <cmath>

namespace zyv {

void FocusPracticeResponses::record(bool correct, ScoreFieldKey field, const QString& questionKey, double demand)
{
    if (m_completed || questionKey.isEmpty() || !std::isfinite(demand) || demand < 1.0 || demand > 5.0)
        return;
    if (response(questionKey))
        return;
    m_responses.push_back({questionKey, {correct, demand, field}});
}

const FocusPracticeResponses::Response* FocusPracticeResponses::response(const QString& questionKey) const
{
    for (const auto& entry : m_responses) {
        if (entry.questionKey == questionKey)
            return &entry.response;
    }
    return nullptr;
}

} // namespace zyv
