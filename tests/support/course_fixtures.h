#pragma once

// Header only: courses and lessons as tests lay them out.
#include "core/learn/course_models.h"

#include <optional>
#include <vector>

namespace zyv::test {

inline LessonMetadata lessonOf(const char* id, std::optional<QString> videoId = std::nullopt, QStringList links = {})
{
    LessonMetadata out;
    out.id = QString::fromUtf8(id);
    out.media.videoId = std::move(videoId);
    out.linkTargets = std::move(links);
    return out;
}

inline CourseMetadata courseOf(QString id, std::vector<LessonMetadata> lessons)
{
    CourseMetadata out;
    out.id = std::move(id);
    out.lessons = std::move(lessons);
    return out;
}

} // namespace zyv::test
