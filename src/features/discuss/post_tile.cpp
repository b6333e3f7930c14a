/*
 * Builds one reply of a discussion as a tile: badge, author line, formatted body, optional hidden
 * reason and links, and a row of actions. The forumtile helpers derive what is shown, such as
 * tier, initial and timestamp, from the post. PostTile keeps its own copy of the post and hands it
 * to the callbacks on a click; the tile changes nothing in it. A highlighted tile runs one fade,
 * whose value in m_strength drives the painting. Only the reactions are replaced after
 * construction, through setReactions.
 */
#include "features/discuss/post_tile.h"

#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_text.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/content_actions_region.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace forumtile {

// An admin is a moderator whatever the score. For others an upvote weighs four times a post: 10
// upvotes and 15 posts give 8 + 3 = 11, seasoned, while 12 upvotes and 1 post give 9.8, still
// amateur.
DiscussionTier discussionTier(const ForumPost& post)
{
    if (post.authorIsAdmin)
        return DiscussionTier::moderator;
    const double score = double(post.authorReceivedUpvotes) * 0.8 + double(post.authorPostCount) * 0.2;
    // A small tolerance: 15 posts score 3 exactly, though 0.2 is not exact in binary.
    if (score >= 10 - 1e-9)
        return DiscussionTier::seasoned;
    if (score >= 3 - 1e-9)
        return DiscussionTier::amateur;
    return DiscussionTier::newbie;
}

QString tierLabel(DiscussionTier tier)
{
    // There is no default case, so the compiler can warn when a new tier is left out; newbie
    // leaves the switch and takes the last return.
    switch (tier) {
    case DiscussionTier::moderator:
        return QStringLiteral("Moderator");
    case DiscussionTier::seasoned:
        return QStringLiteral("Seasoned");
    case DiscussionTier::amateur:
        return QStringLiteral("Amateur");
    case DiscussionTier::newbie:
        break;
    }
    return QStringLiteral("Newbie");
}

QColor tierColor(DiscussionTier tier)
{
    switch (tier) {
    case DiscussionTier::moderator:
        return QColor(0xFF1E88E5);
    case DiscussionTier::seasoned:
        return QColor(0xFF8E24AA);
    case DiscussionTier::amateur:
        return QColor::fromRgba(0xFFB89B00);
    case DiscussionTier::newbie:
        break;
    }
    return QColor(0xFF43A047);
}

QString authorInitial(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Read as UCS-4, so a name that starts with a surrogate pair yields the whole character and
    // not half of it. The empty name has returned above, so front() has an element. Upper case can
    // be longer than one letter: "ß" becomes "SS".
    const char32_t first = trimmed.toUcs4().front();
    return QString::fromUcs4(&first, 1).toUpper();
}

QDateTime safeLocal(const UtcTime& time)
{
    const QDateTime utc = time.toDateTime();
    const QDateTime local = utc.toLocalTime();
    return local.isValid() ? local : utc;
}

// The text grows with distance: "02:05 pm" today, "02:05 pm Mar 03" earlier in the same year,
// "02:05 pm Mar 03, 2021" in another year. Days are compared by local calendar date, not by
// elapsed hours, so just after midnight a post from 23:50 already carries its date. Month names
// are fixed English and do not follow the locale.
QString discussionTimestamp(const UtcTime& time, const Clock& clock)
{
    static const char* const kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = safeLocal(time);
    const QDateTime now = safeLocal(clock ? clock() : UtcTime::now());
    const int hour = t.time().hour();
    // Hours 0 and 12 both read as 12, so 00:30 becomes "12:30 am" and 13:30 becomes "01:30 pm".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    const QString clockText = QStringLiteral("%1:%2 %3")
                                  .arg(twelve, 2, 10, QLatin1Char('0'))
                                  .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
                                  .arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    if (t.date() == now.date())
        return clockText;
    const QString date = QString::fromLatin1(kMonthAbbreviations[t.date().month() - 1]) + QLatin1Char(' ')
                         + QStringLiteral("%1").arg(t.date().day(), 2, 10, QLatin1Char('0'));
    if (t.date().year() == now.date().year())
        return clockText + QLatin1Char(' ') + date;
    return clockText + QLatin1Char(' ') + date + QStringLiteral(", ") + QString::number(t.date().year());
}

QTextCharFormat bodyFormat(bool dimmed)
{
    // Dimmed through the text colour: an opacity effect over a widget with children paints badly.
    QTextCharFormat format;
    QColor ink = AppTheme::active().scheme.onSurface;
    // The ink comes from the theme active at this call; a body already written with the format
    // keeps that colour.
    ink.setAlphaF(dimmed ? 0.42 : 1.0);
    format.setForeground(ink);
    return format;
}

QColor topicBannerColor(bool dark)
{
    return dark ? QColor::fromRgba(0xFF5F5349) : QColor::fromRgba(0xFFF2E3D2);
}

QString postLink(const ForumPost& post)
{
    // Topic id first, then post id. The prefix is the one forumtext::parseLinks accepts.
    return QStringLiteral("zyv://forum/post/") + post.topicId + QLatin1Char('/') + post.id;
}

QToolButton* forumIconButton(const QString& icon, const QColor& color, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(AppIcon::icon(icon, color, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tooltip);
    // The button shows only an icon, so assistive technology needs the tooltip text as its name.
    button->setAccessibleName(tooltip);
    button->setProperty("iconName", icon);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace forumtile

// Tier and initial are worked out once, so a changed post needs a new badge. The fixed size also
// matters to PostTile::expectWidth, which reads the badge's width.
UserDiscussionBadge::UserDiscussionBadge(const ForumPost& post, QWidget* parent)
    : QWidget(parent), m_tier(forumtile::discussionTier(post)), m_initial(forumtile::authorInitial(post.authorName))
{
    setToolTip(forumtile::tierLabel(m_tier));
    setFixedSize(36, 36);
}

void UserDiscussionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AppIcon::icon(QStringLiteral("chat_bubble"), forumtile::tierColor(m_tier), 34).paint(&painter, QRect(1, 1, 34, 34));
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    // The box is 28 high against the icon's 34, which centres the initial at 15 instead of 18, 3
    // px above the icon's middle.
    painter.drawText(QRectF(1, 1, 34, 28), Qt::AlignCenter, m_initial);
}

QWidget* authorTimestampLine(const QString& name, const UtcTime& time, const Clock& clock, QWidget* parent,
                             bool bannerStyle)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("authorTimestampLine"));
    auto* flow = new FlowLayout(line, 8, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = new QLabel(name, line);
    // Plain text, so that a name containing tags is shown as typed and not rendered as rich text.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setObjectName(QStringLiteral("authorName"));
    auto* timeLabel = new QLabel(forumtile::discussionTimestamp(time, clock), line);
    timeLabel->setTextFormat(Qt::PlainText);
    timeLabel->setObjectName(QStringLiteral("postTime"));
    QFont nameFont = nameLabel->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * (bannerStyle ? 1.0 : kSmallBodyScale));
    nameFont.setWeight(QFont::DemiBold);
    nameLabel->setFont(nameFont);
    // Copied after the scaling, so name and time share one size; only the weight is set back.
    QFont timeFont = nameFont;
    timeFont.setWeight(QFont::Normal);
    timeLabel->setFont(timeFont);
    // The name's ink, set apart by weight alone: the muted ink fell under 4.5:1 on a tinted reply.
    const QColor timeColor = scheme.onSurface;
    // Palettes, not style sheets: a thread of replies has hundreds of these lines.
    QPalette namePalette = nameLabel->palette();
    namePalette.setColor(QPalette::WindowText, scheme.onSurface);
    nameLabel->setPalette(namePalette);
    QPalette timePalette = timeLabel->palette();
    timePalette.setColor(QPalette::WindowText, timeColor);
    timeLabel->setPalette(timePalette);
    flow->addWidget(nameLabel);
    flow->addWidget(timeLabel);
    return line;
}

// `canInteract`, `isAdmin` and the post's flagged state are read once here and shape the buttons
// and their handlers. When one of them changes, the tile has to be built again.
PostTile::PostTile(ForumPost post, bool highlighted, bool canInteract, bool isAdmin, PostTileActions actions,
                   QWidget* reactionsWidget, const Clock& clock, QWidget* parent)
    : QFrame(parent), m_post(std::move(post)), m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("discuss-reply-") + m_post.id);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool flagged = forumrules::isFlagged(m_post.status);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 8);
    row->setSpacing(10);
    m_badge = new UserDiscussionBadge(m_post, this);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    row->addLayout(column, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    if (m_post.isPinned) {
        auto* pin = new QLabel(this);
        pin->setObjectName(QStringLiteral("replyPinnedIcon"));
        pin->setPixmap(AppIcon::icon(QStringLiteral("push_pin"), scheme.primary, 14).pixmap(14, 14));
        header->addWidget(pin);
    }
    header->addWidget(authorTimestampLine(m_post.authorName, m_post.createdAt, clock, this), 1);
    column->addLayout(header);

    m_body = new FormattedForumText(m_post.body, forumtile::bodyFormat(flagged),
                                    m_post.wasEdited() ? QStringLiteral(" (edited)") : QString());
    m_body->setObjectName(QStringLiteral("replyBody"));
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::discussionReply;
    target.label = QStringLiteral("Reply by ") + m_post.authorName;
    // The body as typed, with its delimiters and without the " (edited)" suffix.
    target.copyText = m_post.body;
    target.appLink = forumtile::postLink(m_post);
    target.suggestionType = SuggestionType::addLink;
    target.allowDiscussion = false;
    auto* region = new ContentActionsRegion(target, m_body, {}, ContentActionsBehavior::deferToChild, this);
    region->setObjectName(QStringLiteral("replyContentActions"));
    column->addWidget(region);

    // A reason is shown only while the reply is flagged, so one left on an unflagged post stays
    // out of sight; a blank one adds no empty label.
    if (flagged && m_post.hiddenReason && !m_post.hiddenReason->trimmed().isEmpty()) {
        auto* reason = new QLabel(*m_post.hiddenReason, this);
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setObjectName(QStringLiteral("replyHiddenReason"));
        QFont small = reason->font();
        small.setPointSizeF(small.pointSizeF() * kSmallBodyScale);
        reason->setFont(small);
        column->addWidget(reason);
    }
    if (!m_post.linkTargets.empty())
        column->addWidget(new LinkWrap(m_post.linkTargets, AppLinkNavigator(), this));

    auto* actionsRow = new QWidget(this);
    actionsRow->setObjectName(QStringLiteral("discuss-reply-actions-") + m_post.id);
    auto* actionsLayout = new QHBoxLayout(actionsRow);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(2);
    actionsLayout->addStretch(1);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor ink = canInteract ? scheme.primary : disabled;

    // Without `canInteract` this button stays enabled but wears the disabled ink, and its handler
    // drops the click. The "interactive" property exposes that state. The report button below is
    // really disabled instead.
    auto* upvote = new QToolButton(actionsRow);
    upvote->setObjectName(QStringLiteral("replyUpvote"));
    upvote->setAutoRaise(true);
    upvote->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    upvote->setIcon(AppIcon::icon(m_post.votedByCurrentUser ? QStringLiteral("thumb_up") : QStringLiteral("thumb_up_off_alt"),
                                  ink, 18));
    upvote->setText(QStringLiteral("(") + QString::number(m_post.voteCount) + QLatin1Char(')'));
    QPalette upvotePalette = upvote->palette();
    upvotePalette.setColor(QPalette::ButtonText, ink);
    upvotePalette.setColor(QPalette::Disabled, QPalette::ButtonText, ink);
    upvote->setPalette(upvotePalette);
    upvote->setToolTip(m_post.votedByCurrentUser ? QStringLiteral("Remove upvote") : QStringLiteral("Upvote"));
    upvote->setProperty("interactive", canInteract);
    // The callback is copied into the lambda because `actions` is gone once the constructor
    // returns. The post is read through `this`, so the tile's own copy is passed.
    connect(upvote, &QToolButton::clicked, this, [this, canInteract, onUpvote = actions.onUpvote] {
        if (canInteract && onUpvote)
            onUpvote(m_post);
    });
    actionsLayout->addWidget(upvote);

    m_actionsLayout = actionsLayout;
    // Needs m_actionsLayout, set just above, and the stretch and upvote already in the row. The
    // buttons added from here on land to the right of the reactions.
    setReactions(reactionsWidget);

    PageActionTarget linkTarget;
    linkTarget.label = QStringLiteral("Reply by ") + m_post.authorName;
    linkTarget.appLink = forumtile::postLink(m_post);
    linkTarget.openLabel = QStringLiteral("Open");
    linkTarget.icon = QStringLiteral("comment");
    linkTarget.suggestionType = SuggestionType::addLink;
    auto* linkActions = new PageActionsButton({linkTarget}, QStringLiteral("Reply link actions"), false, {}, actionsRow);
    linkActions->setObjectName(QStringLiteral("replyLinkActions"));
    actionsLayout->addWidget(linkActions);

    auto* report = forumtile::forumIconButton(flagged ? QStringLiteral("flag") : QStringLiteral("outlined_flag"), ink,
                                              flagged ? QStringLiteral("Unflag reply") : QStringLiteral("Report reply"),
                                              actionsRow);
    report->setObjectName(QStringLiteral("replyReport"));
    report->setEnabled(canInteract);
    // `flagged` chooses between the two callbacks just as it chose the icon and tooltip: a flagged
    // reply goes to onFlag, another one to onReport.
    connect(report, &QToolButton::clicked, this, [this, flagged, onFlag = actions.onFlag, onReport = actions.onReport] {
        if (flagged && onFlag)
            onFlag(m_post);
        else if (!flagged && onReport)
            onReport(m_post);
    });
    actionsLayout->addWidget(report);

    // Shown by the post's own right to edit, not by `canInteract`, so it works even where voting
    // and reporting do not.
    if (m_post.canEdit) {
        auto* edit = forumtile::forumIconButton(QStringLiteral("edit"), scheme.primary, QStringLiteral("Edit reply"), actionsRow);
        edit->setObjectName(QStringLiteral("replyEdit"));
        connect(edit, &QToolButton::clicked, this, [this, onEdit = actions.onEdit] {
            if (onEdit)
                onEdit(m_post);
        });
        actionsLayout->addWidget(edit);
    }
    if (isAdmin) {
        QColor muted = scheme.onSurfaceVariant;
        muted.setAlphaF(0.58);
        auto* pin = forumtile::forumIconButton(QStringLiteral("push_pin"), m_post.isPinned ? scheme.primary : muted,
                                               m_post.isPinned ? QStringLiteral("Unpin reply") : QStringLiteral("Pin reply"),
                                               actionsRow);
        pin->setObjectName(QStringLiteral("replyPin"));
        connect(pin, &QToolButton::clicked, this, [this, onPin = actions.onPin] {
            if (onPin)
                onPin(m_post);
        });
        actionsLayout->addWidget(pin);
    }
    column->addWidget(actionsRow);

    m_fade.setDuration(kHighlightMs);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    // OutCubic falls quickly and then slows: halfway through the duration the strength is already
    // down to 0.5 cubed, 0.125.
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_strength = value.toDouble();
        update();
    });
    // Full strength from the first paint on. The fade does not reset m_highlighted, so the box and
    // a thin outline remain when it ends.
    if (m_highlighted) {
        m_strength = 1.0;
        m_fade.start();
    }
}

// Takes a new widget, or null to remove the reactions. The one in place is scheduled for deletion,
// so it must not be passed in again.
void PostTile::setReactions(QWidget* reactions)
{
    if (m_reactions) {
        // Hidden at once because deleteLater leaves it alive until the event loop runs, and it
        // would show beside its successor.
        m_reactions->hide();
        m_reactions->deleteLater();
    }
    m_reactions = reactions;
    if (!reactions)
        return;
    // After the stretch and the upvote button.
    QWidget* row = m_actionsLayout->parentWidget();
    reactions->setParent(row);
    // A replaced widget can still hold its slot here until it is deleted; being hidden it takes no
    // room, and the new one goes in front of it.
    m_actionsLayout->insertWidget(2, reactions);
    // The row is taller with a chip: the tile and the list measure it again in their next pass,
    // not one level per turn of the event loop as the row's own layout request climbs (each
    // level laying out every tile again, the last often in the next poll).
    row->updateGeometry();
    updateGeometry();
}

// Gives the body its coming width before the layout does, because its size hint measures the text
// at the current width.
void PostTile::expectWidth(int width)
{
    // The row: margins, the badge, a gap, then the column whose width the body takes.
    auto* row = static_cast<QBoxLayout*>(layout());
    const QMargins margins = row->contentsMargins();
    // With no frame, a 600 px tile leaves 600 - 24 for the margins - 36 for the badge - 10 for the
    // gap = 530. A change to the row in the constructor must be matched here.
    const int bodyWidth = width - 2 * frameWidth() - margins.left() - margins.right() - m_badge->width() - row->spacing();
    // The height is left as it is, for the layout to set; a width of zero or less is ignored.
    if (bodyWidth > 0 && bodyWidth != m_body->width())
        m_body->resize(bodyWidth, m_body->height());
}

void PostTile::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!m_highlighted)
        return;
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 3 is half the widest glow pen, 6 px, so the outer ring just reaches the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    // The glow: a few widening rings fading outwards, as strong as the highlight still is.
    for (int ring = 3; ring >= 1 && m_strength > 0; --ring) {
        QColor glow = scheme.primary;
        // Thinner rings are stronger: at full strength the pens of 6, 4 and 2 px have an alpha of
        // about 0.033, 0.05 and 0.10, which add up towards the box.
        glow.setAlphaF(0.10 * m_strength / ring);
        painter.setPen(QPen(glow, 2.0 * ring));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 10, 10);
    }
    QColor background = scheme.surfaceContainer;
    QColor tint = scheme.primary;
    tint.setAlphaF(0.16 * m_strength);
    painter.setPen(Qt::NoPen);
    // Painted after the glow to cover its inner half. The translucent tint then goes on top in a
    // pass of its own, so the surface colour remains once the tint has faded.
    painter.setBrush(background);
    painter.drawRoundedRect(box, 10, 10);
    painter.setBrush(tint);
    painter.drawRoundedRect(box, 10, 10);
    // Last, so that no fill covers it. It thins from 2 px to 1 px with the fade and stays at 1.
    painter.setPen(QPen(scheme.primary, 1.0 + 1.0 * m_strength));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 10, 10);
}

} // namespace zyv

#include "moc_post_tile.cpp"
