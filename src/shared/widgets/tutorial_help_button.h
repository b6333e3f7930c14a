#pragma once

#include "core/links/link_route_args.h"

#include <QCoroTask>
#include <QToolButton>

#include <optional>

namespace zyv {

class CourseCatalogRepository;

// The course whose lessons are the app's tutorials.
inline const QString tutorialCourseId = QStringLiteral("app-essentials");

// The first tutorial lesson with this id that has a published video, or none.
QCoro::Task<std::optional<LessonRouteArgs>> findTutorialLesson(CourseCatalogRepository& courseCatalog,
                                                               QString tutorialLessonId);

// The course catalog of the widget's window, or null while none is registered.
CourseCatalogRepository* courseCatalogOf(const QWidget* widget);

// Opens the tutorial's lesson in Learn and waits until it is closed; says so in a snack bar when
// it is not published yet or cannot be opened. Never throws.
QCoro::Task<> openTutorialHelp(QWidget* context, QString tutorialLessonId);

// A help icon that opens a tutorial video lesson; disabled while it opens.
class TutorialHelpButton : public QToolButton {
    Q_OBJECT
public:
    explicit TutorialHelpButton(QString tutorialLessonId, QString tooltip = QStringLiteral("Watch tutorial"),
                                QWidget* parent = nullptr);

    const QString& tutorialLessonId() const { return m_lessonId; }
    bool isBusy() const { return m_busy; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();
    QCoro::Task<> press();
    QString m_lessonId;
    bool m_busy = false;
};

} // namespace zyv
