#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"

#include <QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class ScoreSnapshotLifecycle;

// Finishes the awards that committed results froze but an earlier run did not write: whenever
// score storage becomes ready for a new owner context, whenever the application becomes active,
// and when the sign-in bootstrap asks. One recovery runs at a time, for the current context only;
// a recovery started for one owner never finishes against another's data.
class PendingAwardRecovery final : public QObject {
    Q_OBJECT
public:
    // The recovery of one context; the check throws StaleScoreSnapshot once the run is overtaken.
    using Recover = std::function<QCoro::Task<>(ScoreSnapshotContext context, std::function<void()> requireCurrent)>;

    PendingAwardRecovery(ScoreSnapshotLifecycle& lifecycle, Recover recover, QObject* parent = nullptr);
    ~PendingAwardRecovery() override;

    // Asks for one recovery of the current context: true when a run for it went to the end, false
    // when it failed, was superseded, storage was not ready or the recovery is disposed.
    QCoro::Task<bool> request();
    void dispose();

    bool isDisposed() const { return m_disposed; }
    bool isDraining() const { return m_draining; }

private:
    struct Opportunity {
        ScoreSnapshotContext context;
        std::shared_ptr<QPromise<bool>> promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> future;

        explicit Opportunity(ScoreSnapshotContext c) : context(std::move(c))
        {
            future = promise->future();
            promise->start();
        }
        void complete(bool value) const
        {
            if (promise->future().isFinished())
                return;
            promise->addResult(value);
            promise->finish();
        }
    };

    void preparedChanged();
    void applicationStateChanged(Qt::ApplicationState state);
    static QCoro::Task<bool> resultOf(QFuture<bool> future);
    static QCoro::Task<> drain(QPointer<PendingAwardRecovery> self);

    QPointer<ScoreSnapshotLifecycle> m_lifecycle;
    Recover m_recover;
    std::optional<ScoreSnapshotContext> m_lastPrepared;
    std::shared_ptr<Opportunity> m_running;
    std::shared_ptr<Opportunity> m_pending;
    bool m_draining = false;
    bool m_disposed = false;
    QMetaObject::Connection m_lifecycleConnection;
    QMetaObject::Connection m_applicationConnection;
};

} // namespace zyv
