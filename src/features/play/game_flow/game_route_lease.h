#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "ui/navigator.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ChangeNotifier;
class Navigator;
class Route;
class ScoreSnapshotRepository;
class ServiceContainer;
class UserProfileController;

// Whether a page a game opened may still act: it may not once the learner who opened it is no
// longer the owner, or the score context or score operation it was built under has moved on. A
// lease that found itself stale stays stale and tells `onInvalidated` once. A game may also hold
// one around a single asynchronous step and dispose it afterwards.
class GameRouteLease {
public:
    using OwnerReader = std::function<std::optional<QString>()>;

    GameRouteLease(std::vector<ChangeNotifier*> listenables, OwnerReader readOwner, std::function<void()> onInvalidated,
                   std::optional<QString> owner, std::shared_ptr<ScoreSnapshotRepository> scoreSnapshots = {},
                   std::optional<ScoreSnapshotContext> scoreContext = std::nullopt,
                   std::optional<ScoreConsumerOperation> scoreOperation = std::nullopt);
    ~GameRouteLease();
    GameRouteLease(const GameRouteLease&) = delete;
    GameRouteLease& operator=(const GameRouteLease&) = delete;

    // Checked before each step that acts (playback, recording, loading, navigating, saving).
    // Staleness answers false; other failures of the score checks reach the caller.
    bool isCurrent();
    // For the last save of a closing page: still true after `dispose` while the owner and the
    // score context hold.
    bool canFinalize();
    // Stops listening; once only.
    void dispose();

    bool isInvalidated() const { return m_invalidated; }
    bool isDisposed() const { return m_disposed; }
    const std::optional<QString>& owner() const { return m_owner; }

    // The owner a route is built for: none for an anonymous learner, else the profile's user id.
    static std::optional<QString> ownerOf(const UserProfileController& profiles);

private:
    bool matchesOwner();
    void changed();

    std::vector<QPointer<ChangeNotifier>> m_listenables;
    std::vector<QMetaObject::Connection> m_connections;
    OwnerReader m_readOwner;
    std::function<void()> m_onInvalidated;
    std::optional<QString> m_owner;
    std::shared_ptr<ScoreSnapshotRepository> m_scoreSnapshots;
    std::optional<ScoreSnapshotContext> m_scoreContext;
    std::optional<ScoreConsumerOperation> m_scoreOperation;
    bool m_invalidated = false;
    bool m_disposed = false;
};

// Wraps a page a game pushes above itself. It provides the page's lease to everything below it,
// shows nothing once the lease is stale and then takes its route out of the navigator after the
// current event. The owner, score context and score operation are captured at construction. A
// page that guards its pop (it stops its audio first) is asked through the boundary.
class GameRouteBoundary final : public QWidget, public PopGuard {
    Q_OBJECT
public:
    GameRouteBoundary(ServiceContainer& services, QWidget* child, QWidget* parent = nullptr);
    ~GameRouteBoundary() override;

    GameRouteLease& lease() const { return *m_lease; }
    QWidget* child() const { return m_child; }
    bool isInvalidated() const { return m_invalidated; }

    // The lease of the nearest boundary above a widget, or null outside one.
    static GameRouteLease* leaseOf(const QWidget* widget);

    QCoro::Task<bool> willPop() override;

private:
    void invalidate();
    void rememberRoute();
    void refresh();

    QPointer<QWidget> m_child;
    std::shared_ptr<GameRouteLease> m_lease;
    QPointer<Navigator> m_navigator;
    const Route* m_route = nullptr;
    bool m_invalidated = false;
};

} // namespace zyv
