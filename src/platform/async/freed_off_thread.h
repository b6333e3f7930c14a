#pragma once

#include "platform/async/off_thread.h"

#include <QCoreApplication>

#include <memory>

namespace zyv {

// Frees `value` on the background pool instead of the calling thread. A large value that a worker
// built (tens of thousands of small blocks) costs the UI thread milliseconds to free, most of it
// spent waiting on the worker's allocator; once the application is closing it is freed in place.
template <typename T>
void freeOffThread(std::unique_ptr<T> value)
{
    if (!value)
        return;
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
        value.reset();
        return;
    }
    T* raw = value.release();
    backgroundPool().start([raw] { delete raw; });
}

// A shared immutable value whose last owner, on whatever thread it lets go, has it freed on the
// background pool.
template <typename T, typename... Args>
std::shared_ptr<const T> makeSharedFreedOffThread(Args&&... args)
{
    return std::shared_ptr<const T>(new T(std::forward<Args>(args)...),
                                    [](const T* value) { freeOffThread(std::unique_ptr<const T>(value)); });
}

} // namespace zyv
