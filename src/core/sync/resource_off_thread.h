#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zyv {

// Runs file or database work of the resource pipeline on a pool thread and hands its result, or
// the very exception it threw, back to the awaiting (UI) thread. QtConcurrent alone would only
// carry QException across.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> runResourceWorkOffThread(F fn)
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        std::exception_ptr error = co_await QtConcurrent::run([job = std::move(fn)]() mutable -> std::exception_ptr {
            try {
                job();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        using Outcome = std::pair<std::optional<R>, std::exception_ptr>;
        Outcome outcome = co_await QtConcurrent::run([job = std::move(fn)]() mutable -> Outcome {
            try {
                return {std::optional<R>(job()), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        });
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        co_return std::move(*outcome.first);
    }
}

} // namespace zyv
