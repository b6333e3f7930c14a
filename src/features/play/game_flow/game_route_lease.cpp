/*
 * Ties a page pushed by a game to the learner, score context and score operation in force when it
 * was opened, and takes the page away once a check finds that one of them has moved on.
 * makeCurrentGameRouteLease captures the three for a lease, which compares them on demand and
 * whenever a notifier it listens to fires. The first mismatch marks the lease invalidated for good
 * and calls back into the boundary, which drops its child and pops its route. Widgets below the
 * boundary reach the same lease through a scope value, so they and the boundary share one verdict.
 */
#include "features/play/game_flow/game_route_lease.h"

#include "features/play/game_flow/current_game_route_lease.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/errors/user_facing_error.h"
#include "platform/notify/change_notifier.h"
#include "shared/widgets/widget_scope_value.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace zyv {

// ---- lease ----

GameRouteLease::GameRouteLease(std::vector<ChangeNotifier*> listenables, OwnerReader readOwner,
                               std::function<void()> onInvalidated, std::optional<QString> owner,
                               std::shared_ptr<ScoreSnapshotRepository> scoreSnapshots,
                               std::optional<ScoreSnapshotContext> scoreContext,
                               std::optional<ScoreConsumerOperation> scoreOperation)
    : m_readOwner(std::move(readOwner)), m_onInvalidated(std::move(onInvalidated)), m_owner(std::move(owner)),
      m_scoreSnapshots(std::move(scoreSnapshots)), m_scoreContext(std::move(scoreContext)),
      m_scoreOperation(std::move(scoreOperation))
{
    for (ChangeNotifier* notifier : listenables) {
        if (!notifier)
            continue;
        m_listenables.emplace_back(notifier);
        // The lambda holds a bare `this` and the lease is no QObject, so nothing cuts these
        // connections automatically; dispose() must do it before the lease dies, which the
        // destructor ensures.
        m_connections.push_back(QObject::connect(notifier, &ChangeNotifier::changed, [this] { changed(); }));
    }
}

GameRouteLease::~GameRouteLease() { dispose(); }

bool GameRouteLease::isCurrent()
{
    if (m_invalidated || m_disposed)
        return false;
    return matchesOwner();
}

bool GameRouteLease::canFinalize()
{
    // Disposal is left out of this test, unlike in isCurrent(). The owner and score checks run
    // afresh, so a change that came after dispose(), when no notifier reports it any more, still
    // refuses the save.
    if (m_invalidated)
        return false;
    return matchesOwner();
}

void GameRouteLease::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (const auto& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    m_listenables.clear();
}

std::optional<QString> GameRouteLease::ownerOf(const UserProfileController& profiles)
{
    const UserAccessProfile& profile = profiles.profile();
    if (profile.accountState() == AccountLifecycleState::anonymous)
        return std::nullopt;
    return profile.userId;
}

bool GameRouteLease::matchesOwner()
{
    // Two empty owners compare equal, so an anonymous learner's page holds while they stay
    // anonymous; opened by "a" and now read as empty, it is stale. The score checks run only when
    // the owner still matches.
    bool stale = !m_readOwner || m_readOwner() != m_owner;
    if (!stale) {
        try {
            if (m_scoreContext && m_scoreSnapshots)
                m_scoreSnapshots->requireContext(*m_scoreContext);
            if (m_scoreOperation)
                m_scoreOperation->requireCurrent();
        } catch (const StaleScoreSnapshot&) {
            // Only this exception counts as staleness. Any other leaves the method before
            // m_invalidated is set, so the lease stays usable and the next check tries again.
            stale = true;
        }
    }
    if (!stale)
        return true;
    // Set before the callback runs, so a check made from inside the callback returns false at once
    // instead of notifying a second time.
    m_invalidated = true;
    if (m_onInvalidated)
        m_onInvalidated();
    return false;
}

void GameRouteLease::changed()
{
    // Evaluated for its effect: a stale lease invalidates itself here, at the change that made it so.
    try {
        isCurrent();
    } catch (const std::exception& error) {
        // Runs inside a notifier's signal, and Qt does not support exceptions passing through
        // signal delivery, so the failure ends here as a warning.
        qWarning().noquote() << "route lease check failed:" << errorText(error);
    }
}

// ---- boundary ----

namespace {

class GameRouteLeaseScope final : public WidgetScopeValue {
public:
    GameRouteLeaseScope(QWidget* provider, std::shared_ptr<GameRouteLease> lease)
        : WidgetScopeValue(provider), lease(std::move(lease))
    {
    }
    std::shared_ptr<GameRouteLease> lease;
};

} // namespace

std::unique_ptr<GameRouteLease> makeCurrentGameRouteLease(ServiceContainer& services, std::function<void()> onInvalidated)
{
    auto* profiles = services.find<UserProfileController>();
    std::shared_ptr<ScoreSnapshotRepository> snapshots;
    std::optional<ScoreSnapshotContext> context;
    std::optional<ScoreConsumerOperation> operation;
    try {
        if (services.isRegistered<ScoreSnapshotRepository>()) {
            snapshots = services.getShared<ScoreSnapshotRepository>();
            context = snapshots->currentContext();
        }
        if (auto* policy = services.isRegistered<ScoreConsumerPolicy>() ? services.find<ScoreConsumerPolicy>() : nullptr)
            operation = policy->captureOperation();
    } catch (const StaleScoreSnapshot&) {
        // A repository already disposed: the context check finds the route stale at once.
        if (snapshots && !context)
            context = ScoreSnapshotContext{};
    }
    std::vector<ChangeNotifier*> listenables;
    if (profiles)
        listenables.push_back(profiles);
    if (auto* lifecycle = services.isRegistered<ScoreSnapshotLifecycle>() ? services.find<ScoreSnapshotLifecycle>() : nullptr)
        listenables.push_back(lifecycle);
    // The reader keeps this plain pointer, so the controller must outlive the last check of the
    // lease. Without a controller both the captured and the read owner are empty, and the owner
    // part of the check holds.
    const UserProfileController* profilesPtr = profiles;
    return std::make_unique<GameRouteLease>(
        std::move(listenables),
        [profilesPtr]() -> std::optional<QString> {
            return profilesPtr ? GameRouteLease::ownerOf(*profilesPtr) : std::nullopt;
        },
        std::move(onInvalidated), profiles ? GameRouteLease::ownerOf(*profiles) : std::nullopt, std::move(snapshots),
        std::move(context), std::move(operation));
}

GameRouteBoundary::GameRouteBoundary(ServiceContainer& services, QWidget* child, QWidget* parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("gameRouteBoundary"));
    services.get<UserProfileController>();   // a page a game opens belongs to a learner
    // The scope value shares ownership of the lease, so its callback must not assume the boundary
    // still exists; the guarded pointer turns a late call into nothing.
    QPointer<GameRouteBoundary> self(this);
    m_lease = makeCurrentGameRouteLease(services, [self] {
        if (self)
            self->invalidate();
    });
    new GameRouteLeaseScope(this, m_lease);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 1);
    // A replaced policy entry is not among the lease's own listenables, so the boundary checks
    // again itself when the registration changes.
    if (services.isRegistered<ScoreConsumerPolicy>())
        connect(&services.changes<ScoreConsumerPolicy>(), &ServiceEntrySignal::changed, this, &GameRouteBoundary::refresh);
    onScopeChanged(this, [this] { rememberRoute(); });
    refresh();
}

// Releasing the shared pointer alone might leave the lease listening while the scope value still
// holds it; disposing cuts the connections now and makes isCurrent() false for other holders.
GameRouteBoundary::~GameRouteBoundary() { m_lease->dispose(); }

QCoro::Task<bool> GameRouteBoundary::willPop()
{
    // Once the child has been taken down the pointer is null, the cast gives null and the pop is
    // allowed, so a removed page cannot block its own route.
    auto* guard = dynamic_cast<PopGuard*>(m_child.data());
    if (!guard)
        co_return true;
    co_return co_await guard->willPop();
}

GameRouteLease* GameRouteBoundary::leaseOf(const QWidget* widget)
{
    auto* scope = WidgetScopeValue::nearest<GameRouteLeaseScope>(widget);
    return scope ? scope->lease.get() : nullptr;
}

void GameRouteBoundary::rememberRoute()
{
    Navigator* navigator = Navigator::of(this);
    m_navigator = navigator;
    m_route = navigator ? navigator->routeOf(this) : nullptr;
}

void GameRouteBoundary::refresh()
{
    if (!m_child)
        return;
    bool current = false;
    // After an invalidation the verdict is final, so the lease is not asked again and the child
    // goes straight to removal.
    if (!m_invalidated) {
        try {
            current = m_lease->isCurrent();
        } catch (const std::exception& error) {
            qWarning().noquote() << "route lease check failed:" << errorText(error);
            current = true;   // not stale: the page goes on and meets the failure at its next step
        }
    }
    if (current)
        return;
    // The page stops acting at once: it is taken down, and the boundary shows an empty box.
    m_child->hide();
    m_child->deleteLater();
    // deleteLater() leaves the object alive until the event loop runs; clearing the pointer now
    // makes later refreshes return early and hides the dying page from child() and willPop().
    m_child.clear();
}

void GameRouteBoundary::invalidate()
{
    m_invalidated = true;
    // The page's route goes after the current event, never while the navigator is changing it.
    QTimer::singleShot(0, this, [this] {
        // Pops only if the boundary still sits in the route it remembered; a route already gone,
        // or a boundary moved elsewhere, is left alone.
        if (m_navigator && m_route && m_navigator->routeOf(this) == m_route)
            m_navigator->popRoute(m_route);
    });
    // Queued after the pop. With `this` as context, Qt drops the call if the pop has already
    // destroyed the boundary.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

} // namespace zyv

#include "moc_game_route_lease.cpp"
