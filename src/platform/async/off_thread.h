#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zyv {

namespace detail {

// What the job left behind on the pool thread: its value or what it threw. QtConcurrent alone
// would carry only QException across, and other exceptions would arrive wrapped and untyped.
// It is shared with the job rather than passed through the future, so a value is moved, never
// copied, on its way back.
template <typename R>
struct OffThreadOutcome {
    std::optional<R> value;
    std::exception_ptr error;

    template <typename Fn>
    void run(Fn& fn)
    {
        try {
            value.emplace(std::invoke(fn));
        } catch (...) {
            error = std::current_exception();
        }
    }
    R take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(value).value();
    }
};

template <>
struct OffThreadOutcome<void> {
    std::exception_ptr error;

    template <typename Fn>
    void run(Fn& fn)
    {
        try {
            std::invoke(fn);
        } catch (...) {
            error = std::current_exception();
        }
    }
    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

} // namespace detail

// Runs `fn` on a thread of `pool` and, back on the awaiting thread, returns its value or rethrows
// the very exception it threw, with its type intact.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn&>> runOffThread(QThreadPool* pool, Fn fn)
{
    using R = std::invoke_result_t<Fn&>;
    auto outcome = std::make_shared<detail::OffThreadOutcome<R>>();
    co_await QtConcurrent::run(pool, [outcome, job = std::move(fn)]() mutable { outcome->run(job); });
    co_return outcome->take();
}

// The pool for the application's own background jobs (hashing, decoding, reading files): one
// thread per core, as Qt's global pool has. Our jobs stay off that global pool, because Qt's
// raster engine splits large fills, image scaling and conversions into tasks on it and waits for
// them on the drawing thread: a job of seconds there would hold up every paint of a large area
// until it ends. Waited for when the application object goes, as the global pool is.
QThreadPool& backgroundPool();

// The same on the application's background pool.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn&>> runOffThread(Fn fn)
{
    return runOffThread(&backgroundPool(), std::move(fn));
}

} // namespace zyv
