/*
 * Looks up a tutorial's lesson in the course catalog and opens it in Learn, either directly or
 * from a tool button. A click starts a coroutine that waits first for the catalog and then for the
 * opened page. The screen or the button may be destroyed during these waits, so both are held by
 * QPointer and checked afterwards.
 */
#include "shared/widgets/tutorial_help_button.h"

#include "ui/app_frame.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/links/app_link_resolver.h"
#include "core/learn/course_catalog_repository.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QPointer>

namespace zyv {

// The id is a copy that lives in the coroutine; the catalog is a reference and must outlive the
// lookup.
QCoro::Task<std::optional<LessonRouteArgs>> findTutorialLesson(CourseCatalogRepository& courseCatalog,
                                                               QString tutorialLessonId)
{
    const auto courses = co_await courseCatalog.courses();
    for (const auto& course : courses) {
        if (course.id != tutorialCourseId)
            continue;
        for (const auto& lesson : course.lessons) {
            // A lesson with neither a video nor a text of its own yet is passed over.
            if (lesson.id == tutorialLessonId && lesson.isPublished())
                co_return LessonRouteArgs{tutorialCourseId, lesson.id, std::nullopt};
        }
    }
    co_return std::nullopt;
}

CourseCatalogRepository* courseCatalogOf(const QWidget* widget)
{
    auto* services = servicesOf(widget);
    return services ? services->find<CourseCatalogRepository>() : nullptr;
}

QCoro::Task<> openTutorialHelp(QWidget* context, QString tutorialLessonId)
{
    QPointer<QWidget> screen(context);
    const auto stillShown = [&screen] { return screen && screen->isVisible(); };
    try {
        auto* catalog = courseCatalogOf(context);
        std::optional<LessonRouteArgs> lesson;
        if (catalog)
            lesson = co_await findTutorialLesson(*catalog, tutorialLessonId);
        // A screen that was destroyed or hidden during the lookup gets neither the page nor a
        // message.
        if (!stillShown())
            co_return;
        if (!lesson) {
            SnackBarHost::show(screen, QStringLiteral("This tutorial is not available yet. Published videos appear in Learn."));
            co_return;
        }
        Navigator* navigator = Navigator::of(screen);
        if (!navigator)
            co_return;
        co_await navigator->pushNamed(routes::learn, QVariant::fromValue(*lesson));
    } catch (...) {
        // Failures of the lookup and of the push both end here, so the button's coroutine always
        // goes on to enable the button again.
        if (stillShown())
            SnackBarHost::show(screen, QStringLiteral("Could not open the tutorial. Please try again."));
    }
}

TutorialHelpButton::TutorialHelpButton(QString tutorialLessonId, QString tooltip, QWidget* parent)
    : QToolButton(parent), m_lessonId(std::move(tutorialLessonId))
{
    setObjectName(QStringLiteral("tutorialHelpButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(22, 22));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    refreshIcon();
    connect(this, &QToolButton::clicked, this, [this] { spawn(press(), "tutorial help"); });
}

QCoro::Task<> TutorialHelpButton::press()
{
    // The flag is cleared only after openTutorialHelp ends, so a press that arrives while one is
    // running does nothing.
    if (m_busy)
        co_return;
    QPointer<TutorialHelpButton> self(this);
    m_busy = true;
    setEnabled(false);
    co_await openTutorialHelp(this, m_lessonId);
    // The button may have been deleted with its page during the wait; its members must not be
    // touched then.
    if (!self)
        co_return;
    self->m_busy = false;
    self->setEnabled(true);
}

void TutorialHelpButton::changeEvent(QEvent* event)
{
    // The icon's colour depends on the enabled state as well as on the palette, so the setEnabled
    // calls in press() redraw it through this event.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
    QToolButton::changeEvent(event);
}

void TutorialHelpButton::refreshIcon()
{
    const auto group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    setIcon(AppIcon::icon(QStringLiteral("help_outline"), palette().color(group, QPalette::ButtonText), 22));
}

} // namespace zyv

#include "moc_tutorial_help_button.cpp"
