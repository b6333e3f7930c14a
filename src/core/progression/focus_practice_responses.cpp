/*
 * Logs a session's first answer to each question and condenses the log into per-field counts. From
 * such counts it also works out how hard the field's next session should be. Completing the log
 * freezes it against further records, but its summaries can be read at any time.
 */
#include "core/progression/focus_practice_responses.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"

#include <algorithm>
#include <cmath>

namespace zyv {

void FocusPracticeResponses::record(bool correct, ScoreFieldKey field, const QString& questionKey, double demand)
{
    // The finite test is needed beside the range: NaN compares false with both bounds and would
    // slip through.
    if (m_completed || questionKey.isEmpty() || !std::isfinite(demand) || demand < 1.0 || demand > 5.0)
        return;
    // A second try at a question is dropped, so it cannot improve the counts.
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

ScoreFieldMap<FocusPracticeResponses::Summary> FocusPracticeResponses::summaries() const
{
    ScoreFieldMap<Summary> out;
    for (const auto& entry : m_responses) {
        const Response& r = entry.response;
        Summary* summary = out.find(r.field);
        if (!summary) {
            // The demand is fixed here by the field's first response; later ones only raise the
            // counts.
            out.insert(r.field, Summary{0, r.demand, 0});
            summary = out.find(r.field);
        }
        summary->correct += r.correct ? 1 : 0;
        summary->total += 1;
    }
    return out;
}

json FocusPracticeResponses::fingerprint() const
{
    json out = json::array({m_completed});
    for (const auto& entry : m_responses) {
        const Response& r = entry.response;
        out.push_back(json::array({jsonText(entry.questionKey), jsonText(toWireId(r.field.language)),
                                   jsonText(toWireId(r.field.skill)), r.correct, r.demand}));
    }
    return out;
}

double FocusPracticeResponses::nextDemand(int64_t correct, int64_t total, double demand)
{
    if (total < 1 || correct < 0 || correct > total)
        throw ScoringArgumentError(QStringLiteral("Invalid session accuracy"));
    // Integer arithmetic: exactly 80 % or exactly 70 % stays where it is.
    int step = 0;
    // 4 of 5 gives 400 against 400 and stays; 5 of 6 gives 500 against 480 and steps up; 2 of 3
    // gives 200 against 210 and steps down.
    if (correct * 100 > total * 80)
        step = 1;
    else if (correct * 100 < total * 70)
        step = -1;
    return std::clamp(demand + step, 1.0, 5.0);
}

} // namespace zyv
