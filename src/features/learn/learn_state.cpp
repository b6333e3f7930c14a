/*
 * Gathers the course catalog and the stored lesson progress into one LearnData value, and derives
 * from it per-lesson progress, the lesson to resume and title search hits. LearnState starts with
 * the built-in courses; reload() spawns a coroutine around loadLearnData() and swaps the result in
 * unless a later reload has started. A failed load changes only the status, so the previous data
 * stays readable.
 */
#include "features/learn/learn_state.h"

#include "core/learn/course_catalog_repository.h"
#include "core/user_data/user_data_repositories.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"

#include <QPointer>

namespace zyv {

QCoro::Task<bool> syncLessonProgress(ServiceContainer& services)
{
    auto* coordinator = services.find<LessonProgressSyncCoordinator>();
    // All three services are looked up before getShared() is called, so a container lacking one
    // yields false here.
    if (!coordinator || !services.find<LessonProgressRepository>() || !services.find<RemoteLessonProgressSyncService>())
        co_return false;
    const auto result = co_await coordinator->sync(services.getShared<LessonProgressRepository>(),
                                                   services.getShared<RemoteLessonProgressSyncService>());
    co_return !result.skipped;
}

LessonProgress LearnData::progressOf(const QString& courseId, const QString& lessonId) const
{
    const auto course = progressByCourse.constFind(courseId);
    return course == progressByCourse.constEnd() ? LessonProgress::notStarted
                                                 : course->value(lessonId, LessonProgress::notStarted);
}

std::optional<LearnData::ResumeTarget> LearnData::resumeTarget() const
{
    std::optional<ResumeTarget> best;
    for (const auto& course : courses) {
        const auto rows = rowsByCourse.constFind(course.id);
        if (rows == rowsByCourse.constEnd())
            continue;
        for (const auto& lesson : course.lessons) {
            const auto row = rows->constFind(lesson.id);
            // The status is compared as stored text, so a row with any other wording is passed
            // over.
            if (row == rows->constEnd() || row->status != u"inProgress")
                continue;
            // The strict comparison keeps the earlier find on a tie: with updatedAt 5, 9, 9 the
            // second lesson is returned.
            if (!best || row->updatedAt > best->record.updatedAt)
                best = ResumeTarget{course, lesson, *row};
        }
    }
    return best;
}

LearnSearchResults LearnSearchResults::from(const std::vector<CourseMetadata>& courses, const QString& query)
{
    LearnSearchResults results;
    const QString needle = query.trimmed().toLower();
    // Every string contains the empty string, so without this return a blank query would match all
    // titles.
    if (needle.isEmpty())
        return results;
    for (const auto& course : courses) {
        if (course.title.toLower().contains(needle))
            results.courses.push_back(course);
        for (const auto& lesson : course.lessons) {
            if (lesson.title.toLower().contains(needle))
                results.lessons.push_back({course, lesson});
        }
    }
    return results;
}

LearnState::LearnState(CourseCatalogRepository* catalog, LessonProgressRepository* progress, QObject* parent)
    : ChangeNotifier(parent), m_catalog(catalog), m_progress(progress)
{
    m_data.courses = sortLearnerCourses(builtInCourseCatalog(), {});
}

QCoro::Task<LearnData> LearnState::loadLearnData(CourseCatalogRepository* catalog, LessonProgressRepository* progress)
{
    // Thrown inside the coroutine, this surfaces at the co_await in reload() and ends as
    // Status::failed.
    if (!catalog || !progress)
        throw std::runtime_error("the course catalog or the lesson progress is not available");
    LearnData data;
    auto courses = co_await catalog->courses();
    for (const auto& course : courses) {
        // operator[] creates an entry even for a course without records, so the second loop finds
        // a map for each course.
        auto& map = data.progressByCourse[course.id];
        auto& rows = data.rowsByCourse[course.id];
        for (const auto& record : progress->lessonProgressForCourse(course.id)) {
            if (record.courseId != course.id)
                continue;
            map.insert(record.lessonId, lessonProgressFromName(record.status));
            rows.insert(record.lessonId, record);
        }
    }
    // One lesson id may stand in several courses, so each lesson carries its own course's
    // progress and the sort reads that rather than one shared map.
    for (auto& course : courses) {
        const auto& map = data.progressByCourse[course.id];
        for (auto& lesson : course.lessons)
            lesson.progress = map.value(lesson.id, LessonProgress::notStarted);
    }
    auto sorted = sortLearnerCourses(courses, {});
    data.courses = std::move(sorted);
    co_return data;
}

void LearnState::reload()
{
    // If load 1 finishes after load 2 has begun, it sees generation 2 and leaves without touching
    // data, status or listeners.
    const int generation = ++m_generation;
    // The lambda takes parameters instead of captures because parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    spawn([](QPointer<LearnState> self, int generation, CourseCatalogRepository* catalog,
             LessonProgressRepository* progress) -> QCoro::Task<> {
        std::optional<LearnData> data;
        bool failed = false;
        try {
            data = co_await loadLearnData(catalog, progress);
        } catch (...) {
            failed = true;
        }
        // The QPointer is tested first, since the state may have been destroyed during the await.
        if (!self || self->m_generation != generation)
            co_return;
        if (failed) {
            self->m_status = Status::failed;
        } else {
            self->m_data = std::move(*data);
            self->m_status = Status::loaded;
            self->m_loaded = true;
        }
        // Emitted last, so listeners read status and data that belong together.
        emit self->changed();
    }(this, generation, m_catalog, m_progress), "learn data");
}

} // namespace zyv

#include "moc_learn_state.cpp"
