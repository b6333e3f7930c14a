#pragma once

#include "core/access/access_control_service.h"
#include "core/access/user_access_profile.h"
#include "core/forum/forum_event_service.h"
#include "core/forum/forum_records.h"
#include "features/discuss/discuss_board.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ForumRepository;
class UserProfileController;

// What the shell builds the Discuss page with.
struct DiscussScreenProps {
    std::optional<QString> initialTopicId;
    std::optional<QString> initialPostId;
    std::optional<QString> linkedAppLink;
    std::optional<QString> linkedLabel;
    bool isActive = false;
    std::function<void()> onUnreadChanged;
};

namespace discussscreen {

// The "/discuss" route argument as the page's properties (a topic, a post, a linked content, a
// topic id as text, or nothing).
DiscussScreenProps propsFromArgs(const QVariant& argument);
// The three board categories in their fixed order, each the given one with its id when there is one.
std::vector<ForumCategory> withRequiredDiscussCategories(const std::vector<ForumCategory>& given);
std::optional<QString> revisionForTopics(const std::vector<ForumTopic>& topics);
// "Cached forum content", "Bundled forum preview", then "Read-only: …" for a reader who may not write.
QStringList statusMessagesFor(const ForumReadModel& model, const AccessDecision& read, const AccessDecision& write);
// What the locked-posting snack bar says.
QString postingLockedText(const AccessDecision& write);

} // namespace discussscreen

// The Discuss page's loads, timers and event handling, without a window. The page shows what it
// holds and asks it to reload; flows that open dialogs and pages are the page's.
class DiscussScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 30000;
    enum class LoadStatus { loading, loaded, failed };

    // `access`: the application's access rules; the built-in rules when none is given.
    DiscussScreenState(DiscussScreenProps props, std::shared_ptr<ForumRepository> repository,
                       std::function<UserAccessProfile()> profile, UserProfileController* profiles = nullptr,
                       std::shared_ptr<const AccessControlService> access = nullptr, QObject* parent = nullptr);
    ~DiscussScreenState() override;

    const DiscussScreenProps& props() const { return m_props; }
    // A new build of the page: another link target opens again; the poll follows `isActive`.
    void setProps(DiscussScreenProps props);
    UserAccessProfile profile() const { return m_profile ? m_profile() : UserAccessProfile(); }
    AccessDecision readDecision() const;
    AccessDecision writeDecision() const;

    LoadStatus status() const { return m_status; }
    const std::optional<ForumReadModel>& model() const { return m_model; }
    const std::optional<QString>& forumRevision() const { return m_forumRevision; }
    const std::optional<QString>& expandedCategoryId() const { return m_expanded; }
    // The shown board is the device's cache, painted before the server has answered: it says
    // nothing about where the board comes from until the server's answer replaces it.
    bool isProvisional() const { return m_provisional; }
    // Where the last load from the server was answered: none before one has ended. Anything but
    // `remote` means the board shown is not the server's (the mark on the board says so).
    const std::optional<ForumReadSource>& serverLoadSource() const { return m_serverLoadSource; }
    bool isOffline() const { return m_serverLoadSource && *m_serverLoadSource != ForumReadSource::remote; }
    // The status snack bar's texts for the board shown, where it came from said only when known.
    QStringList statusMessages() const;
    void toggleCategory(const QString& categoryId);
    QTimer& pollTimer() { return m_pollTimer; }
    std::shared_ptr<ForumRepository> repository() const { return m_repository; }

    // The first start: the cache at once, the server after it; the events listened to; the poll.
    void start(ForumEventService* events);
    QCoro::Task<ForumReadModel> loadForum(bool preferCache);
    // Replaces the shown load; preferring the cache, the server's board follows.
    QCoro::Task<> refreshForum(bool preferCache = false);
    QCoro::Task<> refreshForumInBackground();
    QCoro::Task<> checkForumChanges();
    void handleForumEvent(const std::optional<ForumEvent>& event);
    void notifyUnreadChanged();

    // Once per distinct text, after the current frame: the status snack bar of a loaded board.
    void queueStatusSnack(const QStringList& texts);
    // The linked topic of the route, once it is among the loaded topics; emits openTopicRequested.
    void maybeOpenInitialTopic();

signals:
    void stateChanged();
    void snackRequested(const QString& text, int durationMs);
    void openTopicRequested(const ForumTopic& topic, const QString& categoryTitle,
                            const std::optional<QString>& highlightedPostId);

private:
    std::optional<ForumReadModel> loadCachedForum();
    void adoptServerModel(ForumReadModel model);
    void syncForumPolling();
    void keepRevision(const ForumReadModel& model);

    DiscussScreenProps m_props;
    std::shared_ptr<ForumRepository> m_repository;
    std::function<UserAccessProfile()> m_profile;
    UserProfileController* m_profiles;
    std::shared_ptr<const AccessControlService> m_access;
    LoadStatus m_status = LoadStatus::loading;
    std::optional<ForumReadModel> m_model;
    bool m_provisional = false;
    std::optional<ForumReadSource> m_serverLoadSource;
    uint64_t m_loadGeneration = 0;
    std::optional<QString> m_forumRevision;
    bool m_checkingChanges = false;
    bool m_started = false;
    QTimer m_pollTimer;
    QMetaObject::Connection m_eventConnection;
    std::optional<QString> m_lastEventKey;
    std::optional<QString> m_lastStatusMessage;
    std::optional<QString> m_expanded;
    std::optional<QString> m_openedLinkKey;
};

} // namespace zyv
