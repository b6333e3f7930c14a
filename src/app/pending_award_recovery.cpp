/*
 * Queues recoveries so that one runs at a time, with at most one more waiting. Lifecycle changes,
 * application activation and outside callers all go through request(), which joins a run of the
 * same context or fills the pending slot, then starts drain() from the event loop if it is not
 * already going. drain() moves each pending entry to the running slot, awaits the recovery and
 * completes the entry's future, which every joined caller shares.
 */
#include "app/pending_award_recovery.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"

#include <QCoroFuture>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

namespace zyv {

PendingAwardRecovery::PendingAwardRecovery(ScoreSnapshotLifecycle& lifecycle, Recover recover, QObject* parent)
    : QObject(parent), m_lifecycle(&lifecycle), m_recover(std::move(recover))
{
    m_lifecycleConnection =
        connect(&lifecycle, &ChangeNotifier::changed, this, &PendingAwardRecovery::preparedChanged);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_applicationConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                          &PendingAwardRecovery::applicationStateChanged);
    // Storage may have become ready before the connection was made, and no signal would tell of
    // it.
    preparedChanged();
}

PendingAwardRecovery::~PendingAwardRecovery() { dispose(); }

void PendingAwardRecovery::preparedChanged()
{
    if (m_disposed || !m_lifecycle)
        return;
    if (!m_lifecycle->storageReady()) {
        // Forgetting the context lets the same owner be recovered again when storage closes and
        // reopens.
        m_lastPrepared.reset();
        return;
    }
    const ScoreSnapshotContext context = m_lifecycle->context();
    // Repeated notifications for one context ask only once, even if that run failed; activation
    // skips this check and so serves as the retry.
    if (m_lastPrepared && *m_lastPrepared == context)
        return;
    m_lastPrepared = context;
    spawn(request(), "pending award recovery");
}

void PendingAwardRecovery::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        spawn(request(), "pending award recovery");
}

QCoro::Task<bool> PendingAwardRecovery::resultOf(QFuture<bool> future)
{
    co_return co_await future;
}

QCoro::Task<bool> PendingAwardRecovery::request()
{
    if (m_disposed || !m_lifecycle || !m_lifecycle->storageReady())
        return []() -> QCoro::Task<bool> { co_return false; }();
    const ScoreSnapshotContext context = m_lifecycle->context();
    if (m_running && m_running->context == context)
        return resultOf(m_running->future);
    if (m_pending && m_pending->context == context)
        return resultOf(m_pending->future);
    // Only the newest context waits: with A running and B pending, a request for C answers B's
    // callers false and takes the slot.
    if (m_pending)
        m_pending->complete(false);
    m_pending = std::make_shared<Opportunity>(context);
    if (!m_draining) {
        m_draining = true;
        // After the current event: requests made while it is handled join one run.
        QTimer::singleShot(0, this, [this] { spawn(drain(QPointer<PendingAwardRecovery>(this)), "pending award drain"); });
    }
    return resultOf(m_pending->future);
}

QCoro::Task<> PendingAwardRecovery::drain(QPointer<PendingAwardRecovery> self)
{
    while (self && !self->m_disposed && self->m_pending) {
        // Emptying the slot before the run leaves it free for another context's request while this
        // one is awaited; the loop then picks that up.
        const std::shared_ptr<Opportunity> run = std::move(self->m_pending);
        self->m_pending.reset();
        self->m_running = run;
        const ScoreSnapshotContext context = run->context;
        const std::function<void()> requireCurrent = [self, context] {
            if (!self || self->m_disposed || !self->m_lifecycle)
                throw StaleScoreSnapshot();
            self->m_lifecycle->snapshots().requireContext(context);
        };
        bool finished = false;
        try {
            requireCurrent();
            // The copy lives in the coroutine's frame, so the callable outlasts this object if it
            // is destroyed during the await.
            const Recover recover = self->m_recover;
            co_await recover(context, requireCurrent);
            // The context may have changed while the last step was awaited; without this check an
            // overtaken run would answer true.
            requireCurrent();
            finished = true;
        } catch (const StaleScoreSnapshot&) {
            // Overtaken by another owner or a newer run: that run recovers.
        } catch (const std::exception& error) {
            // Tried again at the next context change or resume; the record at fault is named in
            // the error.
            qCWarning(lcApp).noquote() << "pending award recovery failed:" << error.what();
        } catch (...) {
            qCWarning(lcApp) << "pending award recovery failed";
        }
        run->complete(finished);
        if (!self)
            co_return;
        self->m_running.reset();
    }
    if (self)
        self->m_draining = false;
}

void PendingAwardRecovery::dispose()
{
    if (m_disposed)
        return;
    // A running recovery is not completed here: its next requireCurrent() throws, and drain() then
    // answers its callers false.
    m_disposed = true;
    disconnect(m_lifecycleConnection);
    disconnect(m_applicationConnection);
    if (m_pending) {
        m_pending->complete(false);
        m_pending.reset();
    }
}

} // namespace zyv

#include "moc_pending_award_recovery.cpp"
