#pragma once

#include "platform/async/spawn.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace zyv {

// A task that many callers await: a QCoro::Task can be awaited once, so the running operation is
// held as a future whose result (or exception) every awaiter receives.
template <typename T>
class SharedTask {
public:
    SharedTask() = default;
    explicit SharedTask(QCoro::Task<T> task)
    {
        auto promise = std::make_shared<QPromise<T>>();
        m_future = promise->future();
        promise->start();
        [](QCoro::Task<T> t, std::shared_ptr<QPromise<T>> p) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(t);
                } else {
                    p->addResult(co_await std::move(t));
                }
            } catch (...) {
                p->setException(std::current_exception());
            }
            p->finish();
        }(std::move(task), promise);
    }

    bool isValid() const { return m_future.isValid(); }
    bool isFinished() const { return m_future.isFinished(); }
    bool failed() const
    {
        if (!m_future.isFinished())
            return false;
        try {
            QFuture<T> copy = m_future;
            copy.waitForFinished();
        } catch (...) {
            return true;
        }
        return false;
    }

    // The result of a run that has finished well, without waiting; none otherwise.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    std::optional<U> peek() const
    {
        if (!m_future.isFinished() || failed())
            return std::nullopt;
        return m_future.result();
    }

    // Awaits the shared result; the exception of a failed run is rethrown to every awaiter.
    QCoro::Task<T> get() const
    {
        QFuture<T> future = m_future;
        if constexpr (std::is_void_v<T>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    }

private:
    QFuture<T> m_future;
};

// Keeps one running operation: a call while one runs joins it; a call after it ended starts anew.
template <typename T>
class SingleFlight {
public:
    template <typename Factory>
    QCoro::Task<T> run(Factory&& start)
    {
        if (!m_current.isValid() || m_current.isFinished())
            m_current = SharedTask<T>(start());
        return m_current.get();
    }
    bool isRunning() const { return m_current.isValid() && !m_current.isFinished(); }

private:
    SharedTask<T> m_current;
};

} // namespace zyv
