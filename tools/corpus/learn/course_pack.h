#pragma once

#include <QString>

namespace zyv::corpus {

struct CoursePackCounts {
    int courses = 0;
    int lessons = 0;
};

// Writes the course pack from the authored outline and the built corpus and section headings:
// the app tutorials, a read-along lesson per section heading, and the most frequent words ten
// to a lesson. No lesson has a video: none is published by this build.
CoursePackCounts writeCoursePack(const QString& corpusPath, const QString& headingsPath, const QString& outlinePath,
                                 const QString& outputPath);

} // namespace zyv::corpus
