/*
 * Turns an optional route target into plain text: the route name, a blank, then a word for the
 * argument's type and its fields. The argument is a QVariant, so describeTarget tries one type
 * after another and the first that matches decides the wording. A verse target, for example, reads
 * "/read verse 1 1 1 [GEN 1:1] -".
 */
#pragma once

#include "core/links/app_link_route_target.h"
#include "core/links/link_route_args.h"
#include "models/verse_word.h"

#include <QStringList>

namespace zyv::test {

// One line per route target, so that tables can compare whole targets.
inline QString describeTarget(const std::optional<AppLinkRouteTarget>& target)
{
    if (!target)
        return QStringLiteral("none");
    // Only a reference into the caller's target, so it is taken after the empty case has returned.
    const QVariant& a = target->argument;
    QString arg;
    // An absent optional prints as "-", which keeps it apart from one holding an empty string.
    auto opt = [](const std::optional<QString>& s) { return s ? *s : QStringLiteral("-"); };
    auto optInt = [](const auto& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
    // An invalid QVariant means the route takes no argument. Plain text is tested near the end by
    // exact meta type, and a type without a branch here reads "other", so a new argument type
    // needs its own branch.
    if (!a.isValid())
        arg = QStringLiteral("no argument");
    else if (auto r = routeArgumentAs<VerseReference>(a))
        arg = QStringLiteral("verse %1 %2 %3 [%4] %5").arg(r->bookId).arg(r->chapter).arg(r->verse).arg(r->label, opt(r->versionId));
    else if (auto w = routeArgumentAs<BibleWordReference>(a))
        arg = QStringLiteral("word %1 %2").arg(w->wordId).arg(opt(w->versionId));
    else if (auto g = routeArgumentAs<GameRouteArgs>(a))
        arg = QStringLiteral("game ") + g->gameId;
    else if (auto c = routeArgumentAs<CourseRouteArgs>(a))
        arg = QStringLiteral("course ") + c->courseId;
    else if (auto l = routeArgumentAs<LessonRouteArgs>(a))
        arg = QStringLiteral("lesson %1 %2 %3").arg(l->courseId, l->lessonId, optInt(l->startSeconds));
    else if (auto t = routeArgumentAs<ForumTopicRouteArgs>(a))
        arg = QStringLiteral("topic ") + t->topicId;
    else if (auto p = routeArgumentAs<ForumPostRouteArgs>(a))
        arg = QStringLiteral("post [%1] %2").arg(p->topicId, p->postId);
    else if (auto d = routeArgumentAs<VocabDeckRouteArgs>(a))
        arg = QStringLiteral("deck %1 shared %2").arg(opt(d->deckId), opt(d->sharedDeckKey));
    else if (auto m = routeArgumentAs<HistoricalMapRouteArgs>(a))
        arg = QStringLiteral("map %1 %2 %3 %4").arg(toName(m->kind), opt(m->entityId), optInt(m->fallbackYear),
                                                    m->openDetails ? QStringLiteral("details") : QStringLiteral("-"));
    else if (auto au = routeArgumentAs<AudioLinkTarget>(a))
        arg = QStringLiteral("audio ") + au->audioId();
    else if (a.metaType() == QMetaType::fromType<QString>())
        arg = QStringLiteral("text ") + a.toString();
    else
        arg = QStringLiteral("other");
    return target->routeName + QLatin1Char(' ') + arg;
}

} // namespace zyv::test
