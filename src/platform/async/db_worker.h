#pragma once

#include "platform/sqlite/database.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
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
        QFuture<R> future = QtConcurrent::run(&m_pool, [this, job = std::move(fn)]() mutable -> R {
            return job(connection());
        });
        if constexpr (std::is_void_v<R>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    }

    // Stops whatever statement runs now (any thread).
    void interrupt();

private:
    sql::Database& connection();

    QThreadPool m_pool;
    Opener m_opener;
    std::mutex m_mutex;
    std::unique_ptr<sql::Database> m_db;
};

} // namespace zyv
