#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

namespace zyv {

void logDetachedFailure(const char* what, std::exception_ptr error);

// Starts a task that nobody awaits. Every exception it throws is caught and logged here, so none
// leaves a slot or an event handler.
template <typename T>
void spawn(QCoro::Task<T> task, const char* what = "task")
{
    [](QCoro::Task<T> t, const char* label) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            logDetachedFailure(label, std::current_exception());
        }
    }(std::move(task), what);
}

} // namespace zyv
