/*
 * Builds the head of a topic page from one TopicBannerProps and paints its background. The
 * constructor moves the props into the banner and lays out the title, meta line, body, links and
 * buttons; the data and the callbacks that are set decide which optional parts exist. Buttons call
 * the stored callbacks, so the changes themselves are left to the owner. After construction only
 * the reply count can be updated in place, and showsSameTopic tells the owner whether that is
 * enough or a new banner is needed.
 */
#include "features/discuss/topic_banner.h"

#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_text.h"
#include "features/discuss/post_tile.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/content_actions_region.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace topicbanner {

// Without an opening post an empty list is merged in, so only the topic's own links remain.
std::vector<QString> bannerLinks(const ForumTopic& topic, const std::optional<ForumPost>& rootPost)
{
    return forumtext::mergeLinks(topic.linkTargets, rootPost ? rootPost->linkTargets : std::vector<QString>{},
                                 std::numeric_limits<size_t>::max());
}

QString replyCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"));
}

} // namespace topicbanner

namespace {

// Plain text is forced because QLabel otherwise guesses the format: a title containing "<b>" would
// be rendered as markup instead of shown as typed.
QLabel* bannerPlainLabel(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

} // namespace

// Everything except the reply count is decided here once, from the props and the scheme active at
// this moment. A part that is left out, such as the edit button, cannot appear later in the same
// banner.
TopicBanner::TopicBanner(TopicBannerProps props, const Clock& clock, QWidget* parent)
    : QFrame(parent), m_props(std::move(props))
{
    setObjectName(QStringLiteral("topicBanner"));
    const ColorScheme& scheme = AppTheme::active().scheme;
    // Refers to the member, since the parameter has been moved from.
    const ForumTopic& topic = m_props.topic;
    // The topic's own status counts here, not the opening post's. It dims the body, adds the
    // status label and switches the flag button's icon and tooltip.
    const bool flagged = forumrules::isFlagged(topic.status);
    // The opening post decides this for the title as well as the body; without one, nothing is
    // marked as edited.
    const bool edited = m_props.rootPost && m_props.rootPost->wasEdited();
    // Trimmed first, so a body of nothing but white space counts as empty and gets no text widget.
    const QString body = m_props.rootPost ? m_props.rootPost->body.trimmed() : QString();
    QColor muted = scheme.onSurfaceVariant;
    muted.setAlphaF(0.58);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 16, 12, 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    outer->addLayout(column, 1);

    auto* title = bannerPlainLabel(topic.title + (edited ? QStringLiteral(" (edited)") : QString()), this,
                                   QStringLiteral("topicTitle"));
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    auto* meta = new QWidget(this);
    meta->setObjectName(QStringLiteral("topicMeta"));
    auto* metaFlow = new FlowLayout(meta, 10, 4);
    metaFlow->setContentsMargins(0, 0, 0, 0);
    if (topic.isPinned) {
        auto* pin = new QLabel(meta);
        pin->setObjectName(QStringLiteral("topicPinnedIcon"));
        pin->setPixmap(AppIcon::icon(QStringLiteral("push_pin"), scheme.primary, 16).pixmap(16, 16));
        metaFlow->addWidget(pin);
    }
    metaFlow->addWidget(bannerPlainLabel(topicTypeLabel(topic.topicType), meta, QStringLiteral("topicKind")));
    metaFlow->addWidget(authorTimestampLine(topic.authorName, topic.createdAt, clock, meta, true));
    // Kept in a member because setReplyCount rewrites this label later.
    m_replyCount = bannerPlainLabel(topicbanner::replyCountText(m_props.replyCount), meta, QStringLiteral("topicReplyCount"));
    metaFlow->addWidget(m_replyCount);
    if (flagged)
        metaFlow->addWidget(bannerPlainLabel(moderationStatusLabel(topic.status), meta, QStringLiteral("topicStatus")));
    column->addWidget(meta);

    if (!body.isEmpty()) {
        auto* text = new FormattedForumText(body, forumtile::bodyFormat(flagged),
                                            edited ? QStringLiteral(" (edited)") : QString());
        text->setObjectName(QStringLiteral("topicBody"));
        ContentActionTarget target;
        target.kind = ContentActionTargetKind::discussionPost;
        target.label = topic.title;
        // The copied text is the trimmed body without the "(edited)" suffix, which the text widget
        // receives as a separate argument.
        target.copyText = body;
        target.appLink = QStringLiteral("zyv://forum/topic/") + topic.id;
        target.suggestionType = SuggestionType::addLink;
        target.allowDiscussion = false;
        auto* region = new ContentActionsRegion(target, text, {}, ContentActionsBehavior::deferToChild, this);
        region->setObjectName(QStringLiteral("topicContentActions"));
        column->addWidget(region);
    }
    const std::vector<QString> links = topicbanner::bannerLinks(topic, m_props.rootPost);
    if (!links.empty()) {
        auto* wrap = new LinkWrap(links, AppLinkNavigator(), this);
        wrap->setObjectName(QStringLiteral("topicLinks"));
        column->addWidget(wrap);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    // The leading stretch takes up the spare width and so keeps the buttons at the right.
    actions->addStretch(1);
    // The colour shows the present order, while the tooltip names what a press will do. Neither
    // changes on a click: showsSameTopic compares sortNewestFirst, so a new order calls for a new
    // banner.
    auto* sort = forumtile::forumIconButton(QStringLiteral("sort"), m_props.sortNewestFirst ? scheme.primary : muted,
                                            m_props.sortNewestFirst ? QStringLiteral("Sort replies by upvotes")
                                                                    : QStringLiteral("Sort replies newest first"),
                                            this);
    sort->setObjectName(QStringLiteral("topicSort"));
    // This button exists whether or not a callback is set, so the callback is tested at the click;
    // calling an empty std::function would throw.
    connect(sort, &QToolButton::clicked, this, [this] {
        if (m_props.onToggleSort)
            m_props.onToggleSort();
    });
    actions->addWidget(sort);
    PageActionTarget linkTarget;
    linkTarget.label = topic.title;
    linkTarget.appLink = QStringLiteral("zyv://forum/topic/") + topic.id;
    linkTarget.openLabel = QStringLiteral("Open");
    linkTarget.icon = QStringLiteral("comment");
    linkTarget.suggestionType = SuggestionType::addLink;
    auto* linkActions = new PageActionsButton({linkTarget}, QStringLiteral("Topic link actions"), false, {}, this);
    linkActions->setObjectName(QStringLiteral("topicLinkActions"));
    actions->addWidget(linkActions);
    // Here the callback decides whether the button exists at all. The click handler can then call
    // it untested, as no method replaces the stored callbacks after construction.
    if (m_props.onEditTopic) {
        auto* edit = forumtile::forumIconButton(QStringLiteral("edit"), muted, QStringLiteral("Edit topic"), this);
        edit->setObjectName(QStringLiteral("topicEdit"));
        connect(edit, &QToolButton::clicked, this, [this] { m_props.onEditTopic(); });
        actions->addWidget(edit);
    }
    auto* flag = forumtile::forumIconButton(flagged ? QStringLiteral("flag") : QStringLiteral("outlined_flag"), muted,
                                            flagged ? QStringLiteral("Unflag topic") : QStringLiteral("Report topic"), this);
    flag->setObjectName(QStringLiteral("topicFlag"));
    // Without the right to interact the button stays visible but disabled, so the topic's flag
    // state can still be seen.
    flag->setEnabled(m_props.canInteract);
    connect(flag, &QToolButton::clicked, this, [this] {
        if (m_props.onToggleFlag)
            m_props.onToggleFlag();
    });
    actions->addWidget(flag);
    // Needs both an opening post to report and a callback; as with editing, the handler relies on
    // this test.
    if (m_props.rootPost && m_props.onReportRootPost) {
        auto* report = forumtile::forumIconButton(QStringLiteral("person_search"), muted,
                                                  QStringLiteral("Report topic author or opening post"), this);
        report->setObjectName(QStringLiteral("topicReportRoot"));
        report->setEnabled(m_props.canInteract);
        connect(report, &QToolButton::clicked, this, [this] { m_props.onReportRootPost(); });
        actions->addWidget(report);
    }
    // Only an administrator gets the button, whereas the pin icon in the meta line appears for
    // everyone when the topic is pinned.
    if (m_props.isAdmin) {
        auto* pin = forumtile::forumIconButton(QStringLiteral("push_pin"), topic.isPinned ? scheme.primary : muted,
                                               topic.isPinned ? QStringLiteral("Unpin topic") : QStringLiteral("Pin topic"), this);
        pin->setObjectName(QStringLiteral("topicPin"));
        connect(pin, &QToolButton::clicked, this, [this] {
            if (m_props.onTogglePin)
                m_props.onTogglePin();
        });
        actions->addWidget(pin);
    }
    column->addLayout(actions);

    if (m_props.showReplyButton) {
        auto* reply = forumtile::forumIconButton(QStringLiteral("reply"), scheme.onPrimaryContainer, QStringLiteral("Reply"), this);
        reply->setObjectName(QStringLiteral("topicReply"));
        reply->setAutoRaise(false);
        reply->setFixedSize(40, 40);
        reply->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                 .arg(scheme.primaryContainer.name()));
        connect(reply, &QToolButton::clicked, this, [this] {
            if (m_props.onReply)
                m_props.onReply();
        });
        // Goes into the outer row beside the column, not among the actions, so it stays level with
        // the title however tall the body grows.
        outer->addWidget(reply, 0, Qt::AlignTop);
    }
}

// Callbacks are compared only by whether they are set, since std::function has no equality between
// two functions. That matters for the two whose presence creates a button; the other callbacks do
// not affect what is shown. On true, the banner keeps its old callbacks. A new prop that changes
// the display must be compared here too, or the banner would go on showing the old value.
bool TopicBanner::showsSameTopic(const TopicBannerProps& next) const
{
    const TopicBannerProps& shown = m_props;
    return shown.topic == next.topic && shown.rootPost == next.rootPost && shown.canInteract == next.canInteract
           && shown.isAdmin == next.isAdmin && shown.sortNewestFirst == next.sortNewestFirst
           && shown.showReplyButton == next.showReplyButton && bool(shown.onEditTopic) == bool(next.onEditTopic)
           && bool(shown.onReportRootPost) == bool(next.onReportRootPost);
}

// Keeps the stored count and the label in step. An unchanged count returns early, so a poll that
// brings nothing new does not touch the label.
void TopicBanner::setReplyCount(int count)
{
    if (count == m_props.replyCount)
        return;
    m_props.replyCount = count;
    m_replyCount->setText(topicbanner::replyCountText(count));
}

// The theme is read at each paint, so the background and the line follow a theme change at the
// next repaint.
void TopicBanner::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = AppTheme::active();
    QPainter painter(this);
    painter.fillRect(rect(), forumtile::topicBannerColor(theme.isDark()));
    painter.setPen(QPen(theme.scheme.outlineVariant, 1));
    // The half-pixel offset centres the 1 px line on the bottom row: at a height of 100 it runs at
    // 99.5 and covers 99 to 100.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace zyv

#include "moc_topic_banner.cpp"
