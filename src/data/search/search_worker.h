#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace zyv {

// The cancellation token of one search. The screen makes one per search and cancels it when a
// newer search starts or the screen goes away; every stage of the engine is handed the task and
// checks it. Cancellation is final. A null task anywhere means "no checks".
class SearchTask : public QObject {
    Q_OBJECT
public:
    explicit SearchTask(QObject* parent = nullptr);

    // Marks the task cancelled and emits `cancelled`; later calls do nothing.
    void cancel();
    bool isCancelled() const { return m_stop.stop_requested(); }
    // Fails with SearchStateError "Search cancelled" once the task is cancelled.
    void check() const;
    std::stop_token stopToken() const { return m_stop.get_token(); }

signals:
    void cancelled();

private:
    std::stop_source m_stop;
};

// check() for a task that may be null.
void checkSearchTask(const SearchTask* task);

// The longest one worker call may take.
inline constexpr std::chrono::milliseconds kSearchWorkerTimeout{3000};

namespace detail {
// Runs `job` on the search threads and settles on the first of: its reply, the time-out, the
// task's cancellation. See runSearchWorker.
QCoro::Task<> runSearchJob(QPointer<SearchTask> task, std::function<void(std::stop_token)> job);
} // namespace detail

// Runs `fn(input, stop)` on a search thread (a pool of its own with two threads, so a stopped job
// finishing its current row never delays the next call) and yields its result. `input` is moved to
// the job and the result moved back; the function must touch nothing of the caller's (no database,
// no repository): it gets copies of rows and query data.
//
// The job must check `stop` before each row; it is requested in every case once the call settles.
// Failures:
//   task already cancelled, or cancelled during the call: SearchStateError "Search cancelled";
//   no answer within kSearchWorkerTimeout: SearchFormatError, the "took too long" text;
//   the function threw: SearchFormatError with its text;
//   the job ended without an answer: SearchStateError "Search worker stopped unexpectedly: ...".
template <typename Fn, typename Input>
QCoro::Task<std::invoke_result_t<Fn&, const Input&, std::stop_token>> runSearchWorker(QPointer<SearchTask> task, Fn fn,
                                                                                      Input input)
{
    using Result = std::invoke_result_t<Fn&, const Input&, std::stop_token>;
    auto result = std::make_shared<std::optional<Result>>();
    co_await detail::runSearchJob(
        std::move(task),
        [fn = std::move(fn), input = std::move(input), result](std::stop_token stop) mutable {
            result->emplace(fn(std::as_const(input), stop));
        });
    co_return std::move(**result);
}

} // namespace zyv
