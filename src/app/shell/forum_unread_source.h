#pragma once

#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

// The latest forum event as the shell's unread badge sees it.
struct ForumUnreadEvent {
    QString stableKey;
    std::optional<int> unreadCount;   // topics plus replies, when the event carries a summary
};

// Where the Discuss badge learns the unread count: a summary on request and live events
// (announced through `changed`). The forum provides it; without one the badge stays empty.
class ForumUnreadSource : public ChangeNotifier {
    Q_OBJECT
public:
    // Unread topics plus unread replies of the signed-in user; may throw.
    virtual QCoro::Task<int> unreadCount() = 0;
    // Follows one user's events; none disconnects.
    virtual void connectUser(std::optional<QString> userId) = 0;
    virtual std::optional<ForumUnreadEvent> latestEvent() const = 0;
};

} // namespace zyv
