/*
 * Runs jobs one at a time against a single database connection, opened by the first job that needs
 * it. The mutex guards the connection pointer and the closed flag, which other threads reach
 * through interrupt and close.
 */
#include "platform/async/db_worker.h"

namespace zyv {

namespace {
// An interrupt that lands before a job's statement starts is lost (it only stops statements
// already running), so it is repeated until no job runs.
void interruptUntilIdle(DbWorker& worker, QThreadPool& pool)
{
    while (!pool.waitForDone(20))
        worker.interrupt();
}
} // namespace

uint64_t DbWorker::nextId()
{
    // Counting starts at 1, so no worker has the id 0.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

DbWorker::DbWorker(Opener opener) : m_opener(std::move(opener))
{
    m_pool.setMaxThreadCount(1);
    // A negative expiry keeps the one thread alive between jobs.
    m_pool.setExpiryTimeout(-1);
}

DbWorker::DbWorker(std::unique_ptr<sql::Database> db) : m_db(std::move(db))
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

DbWorker::~DbWorker() { close(); }

sql::Database& DbWorker::connection()
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        throw sql::SqliteError(21, "database is closed");
    if (!m_db) {
        if (!m_opener)
            throw sql::SqliteError(21, "no database connection");
        m_db = m_opener();
    }
    return *m_db;
}

void DbWorker::stopAndWait()
{
    interrupt();
    interruptUntilIdle(*this, m_pool);
}

void DbWorker::close()
{
    {
        // Set before the wait, so a queued job that starts meanwhile throws in connection()
        // instead of opening.
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (m_db)
            m_db->interrupt();
    }
    interruptUntilIdle(*this, m_pool);
    std::unique_ptr<sql::Database> closing;
    {
        std::lock_guard lock(m_mutex);
        // Moved out under the lock but destroyed after its release, when the function ends.
        closing = std::move(m_db);
    }
}

void DbWorker::interrupt()
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        m_db->interrupt();
}

} // namespace zyv
