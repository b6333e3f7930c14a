#pragma once

#include <QString>

#include <algorithm>
#include <chrono>

namespace zyv {

// The part of the current verse's audio the learner repeats and records, from the verse's start.
struct ZuzedudeReplaySegment {
    std::chrono::milliseconds start{0};
    std::chrono::milliseconds end{0};

    // Bounds in any order; the earlier becomes the start.
    static ZuzedudeReplaySegment between(std::chrono::milliseconds a, std::chrono::milliseconds b)
    {
        return {std::min(a, b), std::max(a, b)};
    }
    std::chrono::milliseconds length() const { return end - start; }

    // "<abbrev>_<chapter>_<verse>_<start ms>_<end ms>", which names the recording of the segment.
    QString segmentId(const QString& bookAbbrev, int chapter, int verse) const
    {
        return QStringLiteral("%1_%2_%3_%4_%5")
            .arg(bookAbbrev)
            .arg(chapter)
            .arg(verse)
            .arg(qlonglong(start.count()))
            .arg(qlonglong(end.count()));
    }

    bool operator==(const ZuzedudeReplaySegment&) const = default;
};

} // namespace zyv
