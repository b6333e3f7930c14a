#pragma once

#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

// What the progression needs of one game result.
struct ProgressionGameResult {
    QString gameId;
    QString sessionId;
    int64_t correctCount = 0;
    int64_t totalCount = 0;
    int64_t contextXpBase = 100;
    std::optional<double> progressionCredit;   // none: a session without answers
    UtcTime playedAt;

    // correct / total within 0..1; 0 without answers.
    double accuracy() const;
    // The session's performance: its credit when it has one, else its accuracy, within 0..1.
    double performance() const;
};

} // namespace zyv
