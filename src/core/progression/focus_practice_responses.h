#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "platform/json/json.h"

#include <QString>

#include <cstdint>

#include <vector>

namespace zyv {

// The focus-practice response log of one session: the first response per question key, until the
// session has run its course.
class FocusPracticeResponses {
public:
    struct Response {
        bool correct = false;
        double demand = 1.0;
        ScoreFieldKey field;
    };
    struct Entry {
        QString questionKey;
        Response response;
    };
    // One field's first responses: how many, how many correct, and the demand of its first one.
    struct Summary {
        int64_t correct = 0;
        double demand = 1.0;
        int64_t total = 0;

        bool operator==(const Summary&) const = default;
    };

    // Keeps the response unless the log is completed, the key is empty, the key already has one,
    // or the demand is not a finite number from 1 to 5.
    void record(bool correct, ScoreFieldKey field, const QString& questionKey, double demand);

    // Insertion order.
    const std::vector<Entry>& responses() const { return m_responses; }
    const Response* response(const QString& questionKey) const;

    bool completed() const { return m_completed; }
    void setCompleted(bool completed) { m_completed = completed; }

    // Fields in the order of their first response.
    ScoreFieldMap<Summary> summaries() const;
    // [completed, [questionKey, languageId, skillId, correct, demand]...]: what a stored result's
    // fingerprint holds of this log.
    json fingerprint() const;

    // The demand of the next session of a field: one step up above 80 % correct, one step down
    // below 70 %, within 1..5. ScoringArgumentError "Invalid session accuracy" on impossible counts.
    static double nextDemand(int64_t correct, int64_t total, double demand);

private:
    std::vector<Entry> m_responses;
    bool m_completed = false;
};

} // namespace zyv
