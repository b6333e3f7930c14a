#pragma once

#include "core/progression/scoring_v2/score_field_key.h"

#include <QString>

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

    // Keeps the response unless the log is completed, the key is empty, the key already has one,
    // or the demand is not a finite number from 1 to 5.
    void record(bool correct, ScoreFieldKey field, const QString& questionKey, double demand);

    // Insertion order.
    const std::vector<Entry>& responses() const { return m_responses; }
    const Response* response(const QString& questionKey) const;

    bool completed() const { return m_completed; }
    void setCompleted(bool completed) { m_completed = completed; }

private:
    std::vector<Entry> m_responses;
    bool m_completed = false;
};

} // namespace zyv
