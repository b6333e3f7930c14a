#pragma once

#include "core/forum/forum_records.h"
#include "platform/time/utc_time.h"

#include <QColor>
#include <QFrame>
#include <QTextCharFormat>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace zyv {

class FormattedForumText;

enum class DiscussionTier { moderator, seasoned, amateur, newbie };

namespace forumtile {

DiscussionTier discussionTier(const ForumPost& post);
QString tierLabel(DiscussionTier tier);
QColor tierColor(DiscussionTier tier);
// The first code point of the trimmed name, upper-cased; "?" for none.
QString authorInitial(const QString& name);
QDateTime safeLocal(const UtcTime& time);
// "09:05 am" today, "09:05 am Mar 04" this year, "09:05 am Mar 04, 2024" before.
QString discussionTimestamp(const UtcTime& time, const Clock& clock = systemClock());
QColor topicBannerColor(bool dark);
// The body's base format: the surface's text colour, at 42 % for flagged content.
QTextCharFormat bodyFormat(bool dimmed);
QString postLink(const ForumPost& post);
QToolButton* forumIconButton(const QString& icon, const QColor& color, const QString& tooltip, QWidget* parent);

} // namespace forumtile

// The author's chat bubble in the tier's colour with the initial; the tier is the tooltip.
class UserDiscussionBadge : public QWidget {
    Q_OBJECT
public:
    explicit UserDiscussionBadge(const ForumPost& post, QWidget* parent = nullptr);
    DiscussionTier tier() const { return m_tier; }
    const QString& initial() const { return m_initial; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiscussionTier m_tier;
    QString m_initial;
};

// Name and time side by side, wrapping when narrow.
QWidget* authorTimestampLine(const QString& name, const UtcTime& time, const Clock& clock, QWidget* parent,
                             bool bannerStyle = false);

struct PostTileActions {
    std::function<void(const ForumPost&)> onUpvote, onReport, onFlag, onEdit, onPin;
};

// One reply: badge, author line, body with its content menu, hidden reason, links and the action row.
class PostTile : public QFrame {
    Q_OBJECT
public:
    static constexpr int kHighlightMs = 2600;

    PostTile(ForumPost post, bool highlighted, bool canInteract, bool isAdmin, PostTileActions actions,
             QWidget* reactions, const Clock& clock = systemClock(), QWidget* parent = nullptr);

    const ForumPost& post() const { return m_post; }
    FormattedForumText* body() const { return m_body; }
    // 1 at the start of a highlight, 0 once it has faded (and for tiles never highlighted).
    double highlightStrength() const { return m_strength; }
    QVariantAnimation& highlightAnimation() { return m_fade; }
    // Puts another reaction chip (or none) in the action row: the tile itself stays. The caller
    // shows the chip (the page shows many at once).
    void setReactions(QWidget* reactions);
    QWidget* reactions() const { return m_reactions; }
    // Gives the body the width it will have once the tile is placed `width` wide. Layouts measure
    // a body at the width it has before they place it: one made hidden has a default width, and
    // measuring it there lays the whole text out once more than needed.
    void expectWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ForumPost m_post;
    bool m_highlighted;
    double m_strength = 0;
    QVariantAnimation m_fade;
    QWidget* m_badge = nullptr;
    FormattedForumText* m_body = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
    QWidget* m_reactions = nullptr;
};

} // namespace zyv
