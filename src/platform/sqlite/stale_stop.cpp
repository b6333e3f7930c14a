/*
 * Registers a SQLite progress handler that interrupts a running statement once the caller's check
 * reports stale work, and unregisters it on destruction.
 */
#include "platform/sqlite/stale_stop.h"

#include <sqlite3.h>

#include <stdexcept>

namespace zyv::sql {

StaleStop::StaleStop(Database& db, Check isStale, std::function<void()> raise)
    : m_db(db), m_isStale(std::move(isStale)), m_raise(std::move(raise))
{
    if (m_isStale)
        sqlite3_progress_handler(m_db.handle(), 4000, &StaleStop::callback, this);
}

StaleStop::~StaleStop()
{
    if (m_isStale)
        sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
}

void StaleStop::throwIfStale() const
{
    if (isStale())
        raiseStopped();
}

bool StaleStop::isInterrupt(const SqliteError& e)
{
    // Extended codes keep the primary code in the low byte.
    return (e.code() & 0xff) == SQLITE_INTERRUPT;
}

void StaleStop::raiseStopped() const
{
    if (m_raise)
        m_raise();
    // Reached when no handler was given or it returned, since this function must not return.
    throw std::logic_error("statement stopped");
}

int StaleStop::callback(void* self)
{
    return static_cast<const StaleStop*>(self)->isStale() ? 1 : 0;
}

} // namespace zyv::sql
