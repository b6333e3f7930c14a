#pragma once

#include "platform/async/off_thread.h"
#include "platform/sqlite/database.h"

#include <QCoroTask>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

namespace zyv {

// One thread that owns one read-only connection. Each call runs as one job on that thread and
// hands its result back to the caller's thread.
class DbWorker {
public:
    using Opener = std::function<std::unique_ptr<sql::Database>()>;

    explicit DbWorker(Opener opener);
    explicit DbWorker(std::unique_ptr<sql::Database> db);
    ~DbWorker();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    template <typename F>
    QCoro::Task<std::invoke_result_t<F, sql::Database&>> run(F fn)
    {
        using R = std::invoke_result_t<F, sql::Database&>;
        return runOffThread(&m_pool, [this, job = std::move(fn)]() mutable -> R { return job(connection()); });
    }

    // Stops whatever statement runs now (any thread).
    void interrupt();
    // Stops the running statement and waits until no job runs any more.
    void stopAndWait();
    // Refuses new jobs, stops and awaits the running one, then closes the connection. Jobs that
    // arrive later fail with the closed-database error; the worker never opens again.
    void close();

    // A number no other worker of this process has had: state kept on the connection (temporary
    // tables) is matched to its connection by this id, never by an address that may be reused.
    uint64_t id() const { return m_id; }

private:
    sql::Database& connection();

    static uint64_t nextId();

    const uint64_t m_id = nextId();
    QThreadPool m_pool;
    Opener m_opener;
    std::mutex m_mutex;
    std::unique_ptr<sql::Database> m_db;
    bool m_closed = false;
};

} // namespace zyv
