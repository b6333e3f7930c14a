#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// The media block of a lesson; a video id tells that its video is published.
struct LessonMedia {
    std::optional<QString> videoId;

    // Published lessons have a video; an id of blanks is no video.
    bool hasVideo() const { return videoId && !videoId->trimmed().isEmpty(); }
};

struct LessonMetadata {
    QString id;
    LessonMedia media;
    QStringList linkTargets;   // the app links the lesson teaches ("zyv://game/zidiz/how-to-play")
};

struct CourseMetadata {
    QString id;
    std::vector<LessonMetadata> lessons;   // in course order
};

// The course catalog. The courses subsystem registers its implementation; until then the
// container has none and the tutorial buttons say that the tutorial is not available yet.
class CourseCatalogRepository {
public:
    virtual ~CourseCatalogRepository() = default;
    // In catalog order; may throw (no connection, for example).
    virtual QCoro::Task<std::vector<CourseMetadata>> courses() = 0;
};

} // namespace zyv
