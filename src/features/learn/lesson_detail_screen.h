#pragma once

#include "core/learn/course_models.h"
#include "core/user_data/user_records.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/route_observer.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace zyv {

class AppNavigationBar;
class LearnVideoPlayer;
class PageActionsButton;
class ServiceContainer;

// The first line of a description that is not blank, trimmed; "" when there is none.
QString lessonDescriptionSummary(const QString& description);
// "m:ss", or "h:mm:ss" from an hour on.
QString compactLessonDuration(int64_t seconds);
// "zyv://lesson/<course>/<lesson>", and the same at a position: whole seconds rounded half away
// from zero and held to 0..86400; a position that is not a finite number is 0.
QString lessonAppLink(const QString& courseId, const QString& lessonId);
QString lessonTimestampAppLink(const QString& courseId, const QString& lessonId, std::optional<double> positionSeconds);

// The page of one lesson: its video (or why there is none), the learner's progress with the
// buttons that change it, its duration, description and related links.
class LessonDetailScreen final : public QWidget, public RouteAware {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("lessonDetail");

    LessonDetailScreen(ServiceContainer& services, CourseMetadata course, LessonMetadata lesson,
                       std::optional<int> startSeconds = {}, QWidget* parent = nullptr);
    ~LessonDetailScreen() override;

    const LessonMetadata& selectedLesson() const { return m_lesson; }
    // The progress shown: the record's when it belongs to this course, else notStarted.
    LessonProgress currentProgress() const;
    std::optional<int> startSeconds() const { return m_startSeconds; }

    // Writes the record; on failure nothing changes and the learner is told.
    void setProgress(LessonProgress value);
    // Shows another lesson of the course in place, from its start.
    void selectLesson(const LessonMetadata& lesson);

    std::optional<double> positionSeconds() const { return m_positionSeconds; }
    // How many times the page has asked the video to pause (another page over it, the app in the
    // background, a page action, another lesson).
    int pauseCount() const { return m_pauseCount; }

    // Another page pushed over this one.
    void didPushNext() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pauseVideo();
    void subscribeToRoute();
    void playbackStarted();
    void playbackEnded();
    void loadProgress();
    void buildContent();
    std::vector<PageActionTarget> pageTargets();
    void setProgressFromPlayback(LessonProgress value);
    void refresh();

    ServiceContainer& m_services;
    CourseMetadata m_course;
    LessonMetadata m_lesson;
    std::optional<int> m_startSeconds;
    std::optional<UserLessonProgress> m_record;
    bool m_loading = true;
    bool m_playbackWrite = false;
    bool m_subscribed = false;
    int m_pauseCount = 0;
    std::optional<double> m_positionSeconds;
    LearnVideoPlayer* m_player = nullptr;
    AppNavigationBar* m_bar = nullptr;
    PageActionsButton* m_actions = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_progressLine = nullptr;
    QPushButton* m_markStarted = nullptr;
    QPushButton* m_markCompleted = nullptr;
    QPushButton* m_markNotStarted = nullptr;
};

} // namespace zyv
