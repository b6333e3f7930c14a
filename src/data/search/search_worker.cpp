#include "data/search/search_worker.h"

#include "models/search_types.h"

#include <QCoroSignal>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace zyv {

SearchTask::SearchTask(QObject* parent) : QObject(parent) {}

void SearchTask::cancel()
{
    if (m_stop.request_stop())
        emit cancelled();
}

void SearchTask::check() const
{
    if (isCancelled())
        throw SearchStateError(searchCancelledMessage());
}

void checkSearchTask(const SearchTask* task)
{
    if (task)
        task->check();
}

namespace {

enum class Outcome { pending, replied, failed, ended, timedOut, cancelled };

// Lives on the caller's thread for one call; the first outcome wins.
class WorkerCall : public QObject {
    Q_OBJECT
public:
    Outcome outcome = Outcome::pending;
    QString text;

    void settle(Outcome o, const QString& t = {})
    {
        if (outcome != Outcome::pending)
            return;
        outcome = o;
        text = t;
        emit settled();
    }

signals:
    void settled();
};

// What the job and the caller share: the stop request and the way back to the caller, which the
// caller cuts when it stops listening.
struct Channel {
    std::stop_source stop;
    std::mutex mutex;
    WorkerCall* call = nullptr;

    void post(Outcome o, const QString& text)
    {
        std::lock_guard lock(mutex);
        if (!call)
            return;
        WorkerCall* target = call;
        QMetaObject::invokeMethod(target, [target, o, text] { target->settle(o, text); }, Qt::QueuedConnection);
    }
};

class SearchJob : public QRunnable {
public:
    SearchJob(std::shared_ptr<Channel> channel, std::function<void(std::stop_token)> job)
        : m_channel(std::move(channel)), m_job(std::move(job))
    {
    }

    // A job dropped without running (or without a word) still answers the caller.
    ~SearchJob() override
    {
        if (!m_answered)
            m_channel->post(Outcome::ended, QStringLiteral("the job ended without a reply"));
    }

    void run() override
    {
        Outcome outcome = Outcome::replied;
        QString text;
        try {
            m_job(m_channel->stop.get_token());
        } catch (const UserFacingError& e) {
            outcome = Outcome::failed;
            text = e.message();
        } catch (const std::exception& e) {
            outcome = Outcome::failed;
            text = QString::fromUtf8(e.what());
        } catch (...) {
            outcome = Outcome::failed;
            text = QStringLiteral("Unknown error");
        }
        m_answered = true;
        m_job = nullptr;   // the input and the function go with the job, on this thread
        m_channel->post(outcome, text);
    }

private:
    std::shared_ptr<Channel> m_channel;
    std::function<void(std::stop_token)> m_job;
    bool m_answered = false;
};

QThreadPool& searchPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("search worker"));
        return p;
    }();
    return *pool;
}

} // namespace

namespace detail {

QCoro::Task<> runSearchJob(QPointer<SearchTask> task, std::function<void(std::stop_token)> job)
{
    if (task)
        task->check();
    const bool hasTask = !task.isNull();

    WorkerCall call;
    auto channel = std::make_shared<Channel>();
    channel->call = &call;
    // However the call ends (an answer, or the awaiting coroutine destroyed), the job stops at its
    // next row and nothing reaches `call` any more.
    struct Unhook {
        Channel& channel;
        ~Unhook()
        {
            channel.stop.request_stop();
            std::lock_guard lock(channel.mutex);
            channel.call = nullptr;
        }
    } unhook{*channel};

    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);   // a coarse timer may fire 5% early
    QObject::connect(&timer, &QTimer::timeout, &call, [&call] { call.settle(Outcome::timedOut); });
    if (hasTask) {
        QObject::connect(task, &SearchTask::cancelled, &call, [&call] { call.settle(Outcome::cancelled); });
        // A task that goes away takes its search with it.
        QObject::connect(task, &QObject::destroyed, &call, [&call] { call.settle(Outcome::cancelled); });
    }
    timer.start(kSearchWorkerTimeout);
    searchPool().start(new SearchJob(channel, std::move(job)));

    if (call.outcome == Outcome::pending)
        co_await qCoro(&call, &WorkerCall::settled);

    channel->stop.request_stop();
    timer.stop();

    switch (call.outcome) {
    case Outcome::replied:
        co_return;
    case Outcome::failed:
        throw SearchFormatError(call.text);
    case Outcome::timedOut:
        throw SearchFormatError(searchTooLongMessage());
    case Outcome::cancelled:
        throw SearchStateError(searchCancelledMessage());
    case Outcome::ended:
    case Outcome::pending:
        break;
    }
    throw SearchStateError(QStringLiteral("Search worker stopped unexpectedly: ") + call.text);
}

} // namespace detail
} // namespace zyv

#include "search_worker.moc"

#include "moc_search_worker.cpp"
