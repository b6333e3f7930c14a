#pragma once

#include "platform/sqlite/database.h"

#include <functional>
#include <utility>

namespace zyv::sql {

// While alive, SQLite asks `isStale` every few thousand virtual-machine steps and stops the
// statement of this connection when it says yes. Unlike sqlite3_interrupt it cannot hit the next
// job of the worker by accident: it only ever sees statements run inside its own scope. One per
// connection at a time (SQLite keeps one progress handler per connection).
class StaleStop {
public:
    using Check = std::function<bool()>;
    // `raise` throws the caller's own "stopped" failure; it must not return.
    StaleStop(Database& db, Check isStale, std::function<void()> raise);
    ~StaleStop();
    StaleStop(const StaleStop&) = delete;
    StaleStop& operator=(const StaleStop&) = delete;

    bool isStale() const { return m_isStale && m_isStale(); }
    // Throws the caller's failure once stale.
    void throwIfStale() const;

    // Runs one step of work; an interruption caused by staleness becomes the caller's failure.
    template <typename F>
    auto run(F&& fn) const
    {
        throwIfStale();
        try {
            return std::forward<F>(fn)();
        } catch (const SqliteError& e) {
            if (isInterrupt(e) && isStale())
                raiseStopped();
            throw;
        }
    }

private:
    static bool isInterrupt(const SqliteError& e);
    [[noreturn]] void raiseStopped() const;
    static int callback(void* self);

    Database& m_db;
    Check m_isStale;
    std::function<void()> m_raise;
};

} // namespace zyv::sql
