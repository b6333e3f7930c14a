#pragma once

#include "core/forum/forum_records.h"
#include "platform/time/utc_time.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zyv {

struct TopicBannerProps {
    ForumTopic topic;
    std::optional<ForumPost> rootPost;
    int replyCount = 0;
    bool canInteract = false;
    bool isAdmin = false;
    bool sortNewestFirst = false;
    bool showReplyButton = true;
    std::function<void()> onToggleFlag;
    std::function<void()> onReportRootPost;   // only with an opening post
    std::function<void()> onTogglePin;
    std::function<void()> onToggleSort;
    std::function<void()> onEditTopic;        // only when the learner may edit
    std::function<void()> onReply;
};

namespace topicbanner {

// The topic's links, then the opening post's, each once.
std::vector<QString> bannerLinks(const ForumTopic& topic, const std::optional<ForumPost>& rootPost);
QString replyCountText(int count);   // "1 reply", "0 replies"

} // namespace topicbanner

// The topic at the head of its page: title, meta line, opening text, links and the topic actions.
class TopicBanner : public QFrame {
    Q_OBJECT
public:
    explicit TopicBanner(TopicBannerProps props, const Clock& clock = systemClock(), QWidget* parent = nullptr);
    const TopicBannerProps& props() const { return m_props; }
    // Whether `next` shows what this banner shows, its reply count aside: a poll that brings a
    // reply then only sets the count.
    bool showsSameTopic(const TopicBannerProps& next) const;
    void setReplyCount(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TopicBannerProps m_props;
    QLabel* m_replyCount = nullptr;
};

} // namespace zyv
