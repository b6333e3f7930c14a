#pragma once

#include "core/learn/course_models.h"
#include "core/user_data/user_records.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

class CourseCatalogRepository;
class LessonProgressRepository;
class ServiceContainer;

// One lesson progress sync through the container's coordinator; true when it ran (not skipped).
// Without the coordinator, the store or the remote service nothing runs.
QCoro::Task<bool> syncLessonProgress(ServiceContainer& services);

// What the Learn screen shows. Progress is stored by lesson id alone, and lessons of several
// courses share ids ("playlist-overview"): a record counts only for the course it names.
struct LearnData {
    std::vector<CourseMetadata> courses;                  // in learner order
    QHash<QString, LessonProgressMap> progressByCourse;   // course id → lesson id → progress
    QHash<QString, QHash<QString, UserLessonProgress>> rowsByCourse;

    LessonProgress progressOf(const QString& courseId, const QString& lessonId) const;

    struct ResumeTarget {
        CourseMetadata course;
        LessonMetadata lesson;
        UserLessonProgress record;
    };
    // The most recently updated lesson in progress; the first walked wins a tie.
    std::optional<ResumeTarget> resumeTarget() const;
};

struct LearnSearchResults {
    struct LessonHit {
        CourseMetadata course;
        LessonMetadata lesson;
    };
    std::vector<CourseMetadata> courses;
    std::vector<LessonHit> lessons;

    // Titles only, case-insensitive; a blank query finds nothing.
    static LearnSearchResults from(const std::vector<CourseMetadata>& courses, const QString& query);
    bool isEmpty() const { return courses.empty() && lessons.empty(); }
};

// Loads the catalog and the learner's progress for the Learn screen; a newer load overtakes an
// older one. Until the first load ends it shows the built-in courses; a reload keeps the last.
class LearnState final : public ChangeNotifier {
    Q_OBJECT
public:
    enum class Status { loading, failed, loaded };

    LearnState(CourseCatalogRepository* catalog, LessonProgressRepository* progress, QObject* parent = nullptr);

    Status status() const { return m_status; }
    const LearnData& data() const { return m_data; }
    bool hasLoaded() const { return m_loaded; }

    // Starts a load; changed() when it ends.
    void reload();

    static QCoro::Task<LearnData> loadLearnData(CourseCatalogRepository* catalog, LessonProgressRepository* progress);

private:
    CourseCatalogRepository* m_catalog;
    LessonProgressRepository* m_progress;
    Status m_status = Status::loading;
    LearnData m_data;
    bool m_loaded = false;
    int m_generation = 0;
};

} // namespace zyv
