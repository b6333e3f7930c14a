#pragma once

#include "core/forum/forum_records.h"
#include "features/admin/admin_components.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class ForumRepository;
class ServiceContainer;

// One load of the forum's moderation queues.
struct ForumModerationSnapshot {
    int64_t topicCount = 0;   // topics listed over every category
    int64_t postCount = 0;
    std::vector<ForumModerationTopic> topicQueue;
    std::vector<ForumModerationPost> postQueue;
    int64_t queueCount() const { return static_cast<int64_t>(topicQueue.size() + postQueue.size()); }
};

// "Restore", "Delete", "Warn", "Suspend Discuss writing", "Release Discuss freeze".
QString moderationActionLabel(ForumModerationAction action);
// The detail line of a queued topic or post, its parts joined with " - ".
QString moderationTopicDetails(const ForumModerationTopic& entry);
QString moderationPostDetails(const ForumModerationPost& entry);

// The categories' topics one category after another, then the topic queue, then the post queue.
QCoro::Task<ForumModerationSnapshot> loadForumModerationSnapshot(std::shared_ptr<ForumRepository> forum);

// Asks for the optional audit note of a moderation action: "Apply" closes with the trimmed text
// (possibly empty), "Cancel" with none.
class ModerationNoteDialog final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxNoteLength = 500;
    explicit ModerationNoteDialog(ForumModerationAction action, QWidget* parent = nullptr);
    std::function<void(std::optional<QString>)> onDone;

private:
    QPlainTextEdit* m_note = nullptr;
};

// The Discuss Moderation section: flagged or hidden topics and posts, each with its five actions.
class DiscussModerationSection final : public AdminRefreshablePanel {
    Q_OBJECT
public:
    DiscussModerationSection(ServiceContainer& services, std::function<void(int64_t)> onPendingCountChanged,
                             QWidget* parent = nullptr);
    void refresh() override;
    void reviewTopic(const ForumModerationTopic& entry, ForumModerationAction action);
    void reviewPost(const ForumModerationPost& entry, ForumModerationAction action);
    const std::optional<ForumModerationSnapshot>& snapshot() const { return m_snapshot; }

signals:
    void loaded();

private:
    QWidget* buildContent(const ForumModerationSnapshot& snapshot);
    // Note first, then the review; "<label> recorded." and a reload after a success.
    void review(ForumModerationAction action, std::function<QCoro::Task<>(QString note)> send);

    ServiceContainer& m_services;
    std::function<void(int64_t)> m_onPendingCountChanged;
    std::optional<ForumModerationSnapshot> m_snapshot;
    int m_generation = 0;
};

} // namespace zyv
