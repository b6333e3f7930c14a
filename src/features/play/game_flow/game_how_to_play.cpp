/*
 * Finds the lesson that teaches a game and opens it, with the built-in tutorial as second choice.
 * openGameHowToPlay gets the lesson from findGameHowToPlayRoute, which scans the catalog, and then
 * pushes one page. The screen is held through a QPointer because it may be destroyed while the
 * catalog is awaited.
 */
#include "features/play/game_flow/game_how_to_play.h"

#include "core/learn/course_catalog_repository.h"
#include "core/links/app_link_resolver.h"
#include "features/play/game_flow/game_tutorial_screen.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QWidget>

namespace zyv {

namespace {

// Only the target is normalised here, so `link` must arrive trimmed and in lower case.
bool linksTo(const LessonMetadata& lesson, const QString& link)
{
    for (const auto& target : lesson.linkTargets) {
        if (target.trimmed().toLower() == link)
            return true;
    }
    return false;
}

// Still part of a page stack: a screen that was closed meanwhile has no navigator and opens nothing.
Navigator* mountedNavigator(const QPointer<QWidget>& screen)
{
    return screen ? Navigator::of(screen) : nullptr;
}

} // namespace

// The id is taken by value so that it outlives the wait; the catalog is a reference and must stay
// alive until the task ends.
QCoro::Task<std::optional<LessonRouteArgs>> findGameHowToPlayRoute(CourseCatalogRepository& courseCatalog,
                                                                   QString gameId)
{
    const auto courses = co_await courseCatalog.courses();
    const QString general = QStringLiteral("zyv://game/") + gameId.trimmed().toLower();
    const QString exact = general + QStringLiteral("/how-to-play");
    std::optional<LessonRouteArgs> fallback;
    for (const auto& course : courses) {
        for (const auto& lesson : course.lessons) {
            if (!lesson.isPublished())
                continue;
            if (linksTo(lesson, exact))
                co_return LessonRouteArgs{course.id, lesson.id, std::nullopt};
            // The scan goes on after this match, since an exact link in a later lesson still wins.
            if (!fallback && linksTo(lesson, general))
                fallback = LessonRouteArgs{course.id, lesson.id, std::nullopt};
        }
    }
    co_return fallback;
}

QCoro::Task<> openGameHowToPlay(QWidget* context, GameMetadata metadata)
{
    QPointer<QWidget> screen(context);
    try {
        std::optional<LessonRouteArgs> lesson;
        if (auto* catalog = courseCatalogOf(context))
            lesson = co_await findGameHowToPlayRoute(*catalog, metadata.id);
        Navigator* navigator = mountedNavigator(screen);
        if (!navigator)
            co_return;
        if (lesson) {
            co_await navigator->pushNamed(routes::learn, QVariant::fromValue(*lesson));
            // Without this return the tutorial would open once the lesson closes.
            co_return;
        }
    } catch (...) {
        // The built-in tutorial stands in for a catalog that cannot be read; no message.
    }
    Navigator* navigator = mountedNavigator(screen);
    if (!navigator)
        co_return;
    co_await navigator->push(makeGameTutorialRoute(std::move(metadata)));
}

} // namespace zyv
