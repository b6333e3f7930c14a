#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zyv::test {

class TaskTimeout : public std::runtime_error {
public:
    explicit TaskTimeout(std::chrono::milliseconds timeout)
        : std::runtime_error("task did not finish in " + std::to_string(timeout.count()) + " ms")
    {
    }
};

namespace detail {

// What a task ended with, shared by the waiter and the coroutine that runs the task. A waiter that
// gives up leaves the coroutine running: it then finishes into this state, which it keeps alive,
// and never into the waiter's stack.
template <typename T>
struct TaskOutcome {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;   // quit once the task is done, while someone waits in it

    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }
};

template <typename T>
std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<TaskOutcome<T>> state) -> QCoro::Task<> {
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
        if (state->loop)
            state->loop->quit();
    }(std::move(task), outcome);
    return outcome;
}

} // namespace detail

// Runs a task to completion on the current thread's event loop, bounded by a timeout, and rethrows
// its exception. Use this instead of QCoro::waitFor, which hangs when the task throws. A task that
// times out runs on unobserved: its end, whenever it comes, is dropped.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto outcome = detail::start(std::move(task));
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw TaskTimeout(timeout);
    return outcome->take();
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
    explicit StartedTask(QCoro::Task<T> task) : m_outcome(detail::start(std::move(task))) {}

    bool isDone() const { return m_outcome->done; }

    T finish(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        if (!waitUntil([outcome = m_outcome] { return outcome->done; }, timeout))
            throw TaskTimeout(timeout);
        return m_outcome->take();
    }

private:
    std::shared_ptr<detail::TaskOutcome<T>> m_outcome;
};

} // namespace zyv::test
