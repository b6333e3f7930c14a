#include "app/shell/placeholder_page.h"

#include "core/links/app_link_route_target.h"
#include "core/links/link_route_args.h"
#include "models/verse_word.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/app_navigation_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

PlaceholderPage::PlaceholderPage(const QString& title, const QString& objectName, QVariant arguments, bool withAppBar,
                                 QWidget* parent)
    : QWidget(parent), m_title(title), m_arguments(std::move(arguments))
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (withAppBar)
        layout->addWidget(new AppNavigationBar(title, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(48, 32, 48, 32);
    body->setSpacing(8);
    body->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 2.0);
    f.setBold(true);
    heading->setFont(f);
    body->addWidget(heading);
    const QString detail = describeArgument(m_arguments);
    if (!detail.isEmpty()) {
        auto* argLabel = new QLabel(detail, this);
        argLabel->setObjectName(QStringLiteral("placeholderArgument"));
        argLabel->setTextFormat(Qt::PlainText);
        argLabel->setAlignment(Qt::AlignCenter);
        body->addWidget(argLabel);
    }
    auto* note = new QLabel(QStringLiteral("This page is on its way."), this);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(note);
    body->addStretch(2);
    layout->addLayout(body, 1);
}

QString PlaceholderPage::describeArgument(const QVariant& argument)
{
    if (!argument.isValid())
        return {};
    if (auto ref = routeArgumentAs<VerseReference>(argument))
        return ref->label;
    if (auto word = routeArgumentAs<BibleWordReference>(argument))
        return QStringLiteral("Word %1").arg(word->wordId);
    if (auto game = routeArgumentAs<GameRouteArgs>(argument))
        return game->gameId;
    if (auto course = routeArgumentAs<CourseRouteArgs>(argument))
        return course->courseId;
    if (auto lesson = routeArgumentAs<LessonRouteArgs>(argument))
        return lesson->courseId + QStringLiteral(" / ") + lesson->lessonId;
    if (auto topic = routeArgumentAs<ForumTopicRouteArgs>(argument))
        return QStringLiteral("Topic ") + topic->topicId;
    if (auto post = routeArgumentAs<ForumPostRouteArgs>(argument))
        return QStringLiteral("Post ") + post->postId;
    if (auto linked = routeArgumentAs<ForumLinkedTopicRouteArgs>(argument))
        return linked->title;
    if (auto deck = routeArgumentAs<VocabDeckRouteArgs>(argument))
        return deck->sharedDeckKey ? QStringLiteral("Shared deck ") + *deck->sharedDeckKey : deck->deckId.value_or(QString());
    if (auto map = routeArgumentAs<HistoricalMapRouteArgs>(argument))
        return map->entityId ? toName(map->kind) + QStringLiteral(" ") + *map->entityId : QString();
    if (argument.metaType() == QMetaType::fromType<QString>())
        return argument.toString();
    return {};
}

} // namespace zyv

#include "moc_placeholder_page.cpp"
