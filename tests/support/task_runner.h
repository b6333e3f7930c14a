#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zyv::test {

class TaskTimeout : public std::runtime_error {
public:
    TaskTimeout() : std::runtime_error("task did not finish in time") {}
};

// Runs a task to completion on the current thread's event loop, bounded by a timeout, and rethrows
// its exception. Use this instead of QCoro::waitFor, which hangs when the task throws.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<Stored>& out, std::exception_ptr& err, bool& finished,
       QEventLoop& l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out = true;
            } else {
                out.emplace(co_await std::move(t));
            }
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
        l.quit();
    }(std::move(task), result, error, done, loop);
    if (!done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout);
        loop.exec();
    }
    if (!done)
        throw TaskTimeout();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Spins the event loop until `predicate` holds or the timeout passes; returns the predicate.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A task started now and finished later, so a test can act while it is under way: start it, pump
// the event loop with `waitUntil` until the moment to act, act, then `finish` it (which rethrows
// the task's error). A handle dropped unfinished leaves the task to run out on its own.
template <typename T>
class StartedTask {
public:
    explicit StartedTask(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        [](QCoro::Task<T> t, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(t);
                    state->result = true;
                } else {
                    state->result.emplace(co_await std::move(t));
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->done = true;
        }(std::move(task), m_state);
    }

    bool isDone() const { return m_state->done; }

    T finish(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        if (!waitUntil([state = m_state] { return state->done; }, timeout))
            throw TaskTimeout();
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->result);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        std::optional<Stored> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace zyv::test
