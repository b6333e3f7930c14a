#pragma once

#include "platform/sqlite/database.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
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
        // QtConcurrent only carries QException across threads, so the job hands back whatever it
        // threw and it is rethrown here, on the caller's thread, as the same type.
        using Outcome = std::conditional_t<std::is_void_v<R>, std::exception_ptr, std::pair<std::optional<R>, std::exception_ptr>>;
        QFuture<Outcome> future = QtConcurrent::run(&m_pool, [this, job = std::move(fn)]() mutable -> Outcome {
            try {
                if constexpr (std::is_void_v<R>) {
                    job(connection());
                    return nullptr;
                } else {
                    return {std::optional<R>(job(connection())), nullptr};
                }
            } catch (...) {
                if constexpr (std::is_void_v<R>)
                    return std::current_exception();
                else
                    return {std::nullopt, std::current_exception()};
            }
        });
        Outcome outcome = co_await future;
        if constexpr (std::is_void_v<R>) {
            if (outcome)
                std::rethrow_exception(outcome);
        } else {
            if (outcome.second)
                std::rethrow_exception(outcome.second);
            co_return std::move(*outcome.first);
        }
    }

    // Stops whatever statement runs now (any thread).
    void interrupt();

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
};

} // namespace zyv
