#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

// One learner's ZUZEDUDE totals: resume metadata for the entry screen, never a score.
struct ZuzedudePracticeState {
    QString lastPassageLabel;
    QString lastReferenceLabel;
    int64_t lastPositionMs = 0;
    int64_t totalPracticeMs = 0;
    int64_t replayCycles = 0;
    int64_t recordCycles = 0;
    UtcTime updatedAt;
    std::optional<UtcTime> completedAt;

    // Never throws: a missing, blank, unparsable or wrongly shaped text is none.
    static std::optional<ZuzedudePracticeState> tryDecode(const std::optional<QString>& text);
    static std::optional<ZuzedudePracticeState> tryFromJson(const json& object);
    json toJson() const;
    QString encode() const;

    // "<passage> - at m:ss", or "<passage> - from beginning" at position 0.
    QString resumeLabel() const;
    // Rounded minutes, at least 1 once there has been any practice.
    int64_t practiceMinutes() const;

    bool operator==(const ZuzedudePracticeState&) const = default;
};

// Whole minutes and two-digit seconds, minutes unbounded ("62:05"); negative counts as zero.
QString zuzedudeDurationLabel(int64_t ms);
// Local "yyyy-MM-dd HH:mm".
QString zuzedudeDateLabel(const UtcTime& time);

} // namespace zyv
