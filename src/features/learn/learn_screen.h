#pragma once

#include "core/learn/course_models.h"

#include <QVariant>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QFrame;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class LearnState;
class ServiceContainer;

// The courses page: the catalog in learner order with each course's progress, a card to go on
// with the last lesson in progress, and a search over course and lesson titles.
class LearnScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchResizeMs = 160;
    static constexpr int kScrollToCourseMs = 240;

    LearnScreen(ServiceContainer& services, std::optional<QString> initialCourseId = {},
                std::optional<QString> initialLessonId = {}, std::optional<int> initialStartSeconds = {},
                QWidget* parent = nullptr);
    ~LearnScreen() override;

    LearnState& state() const { return *m_state; }
    const std::optional<QString>& initialCourseId() const { return m_initialCourseId; }
    bool isSearchOpen() const { return m_searchOpen; }
    void setSectionShown(bool shown) { m_shown = shown; }

    // Opens the lesson page and reloads the progress once it closes.
    void openLesson(const CourseMetadata& course, const LessonMetadata& lesson, std::optional<int> startSeconds = {});

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildSearch();
    void toggleSearch();
    void openSearchCourse(const CourseMetadata& course);
    void openSearchLesson(const CourseMetadata& course, const LessonMetadata& lesson);
    void openInitialLessonIfNeeded();
    void placeSearch();
    QWidget* courseTile(const CourseMetadata& course);
    QWidget* statusMessage(const QString& icon, const QString& title, const QString& text);

    ServiceContainer& m_services;
    LearnState* m_state;
    std::optional<QString> m_initialCourseId;
    std::optional<QString> m_initialLessonId;
    std::optional<int> m_initialStartSeconds;
    std::optional<QString> m_expandedCourseId;
    bool m_initialLessonOpened = false;
    bool m_searchOpen = false;
    bool m_shown = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_list = nullptr;
    QFrame* m_search = nullptr;
    QToolButton* m_searchToggle = nullptr;
    QLineEdit* m_query = nullptr;
    QWidget* m_results = nullptr;
    QPropertyAnimation* m_searchAnimation = nullptr;
};

// The screen for a route argument: a course, a lesson (with its start), a course id as text.
LearnScreen* learnScreenFromArgs(ServiceContainer& services, const QVariant& argument, QWidget* parent = nullptr);

} // namespace zyv
