/*
 * Runs one HTTP GET as a coroutine and copies the body to a device that the caller supplies once
 * the status is known. Signals of the reply and two timers only update state and wake a single
 * loop, which rereads that state on each pass: the timeout first, then the head, then the buffered
 * body. However the coroutine ends, by return or by exception, the owning pointer aborts the
 * reply.
 */
#include "platform/http/streaming_get.h"

#include "platform/http/network_manager.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace zyv::http {

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;
// Room for four pieces of kPieceBytes. Once it is full, Qt stops reading from the socket and TCP
// flow control holds the sender back.
constexpr qint64 kReplyBuffer = 1024 * 1024;

// Wakes the streaming loop on any event of the reply or its timers; the loop then looks at the
// whole state, so a wake that nobody awaits loses nothing. The loop resumes from a posted call,
// never inside the reply's own signal, and many wakes before it runs make one resumption. (A
// queued signal awaiter would resume once per emission, the later ones into a finished await.)
class Waker final : public QObject {
public:
    void wake()
    {
        if (!m_waiting || m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scheduled = false;
                // Emptied before resuming, because the loop may reach its next await and store a
                // new handle before resume() returns. Nothing here may touch the waker after
                // resume(): the coroutine may have ended and destroyed it.
                auto handle = std::exchange(m_waiting, {});
                if (handle)
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

    struct Awaiter {
        Waker* waker;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waker->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{this}; }

private:
    std::coroutine_handle<> m_waiting;
    bool m_scheduled = false;
};

struct AbortingDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply)
            return;
        reply->abort();
        reply->deleteLater();
    }
};

// Errors that come with a complete HTTP answer (Qt reports 4xx and 5xx as errors too).
bool isHttpLevel(QNetworkReply::NetworkError error)
{
    // For example, a 404 arrives as ContentNotFoundError (203) and a 500 as InternalServerError
    // (401), both with a complete answer, while RemoteHostClosedError (2) means that the
    // connection broke.
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

} // namespace

QCoro::Task<qint64> streamGet(StreamingGet request)
{
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.isRelative() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw StreamRequestError("Unsupported download address.");

    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt asks for gzip by itself and inflates the body: byte counts would no longer be the file's.
    req.setRawHeader("Accept-Encoding", "identity");
    // Set after the defaults, so a caller's header of the same name replaces them, Accept-Encoding
    // included.
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);

    Waker waker;
    bool timedOut = false;
    QTimer headTimer;
    QTimer pieceTimer;
    headTimer.setSingleShot(true);
    pieceTimer.setSingleShot(true);

    QNetworkAccessManager& manager = request.manager ? *request.manager : threadNetworkManager();
    // Declared after the waker and the timers, so it is destroyed before them: signals that
    // abort() emits on the way out still reach live objects.
    std::unique_ptr<QNetworkReply, AbortingDeleter> reply(manager.get(req));
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kReplyBuffer);

    auto expire = [&timedOut, raw, &waker] {
        // Set before abort(), which finishes the reply with an error of its own. The loop tests
        // this flag first and so reports a timeout, not a network failure.
        timedOut = true;
        raw->abort();
        waker.wake();
    };
    QObject::connect(&headTimer, &QTimer::timeout, &waker, expire);
    QObject::connect(&pieceTimer, &QTimer::timeout, &waker, expire);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &waker, [&waker] { waker.wake(); });
    QObject::connect(raw, &QIODevice::readyRead, &waker, [&waker, &pieceTimer] {
        // The timer is stopped while the handlers run. Data that arrives meanwhile must not start
        // it again, or a slow beforePiece would count as a stalled server.
        if (pieceTimer.isActive())
            pieceTimer.start();   // the body is moving
        waker.wake();
    });
    QObject::connect(raw, &QNetworkReply::finished, &waker, [&waker] { waker.wake(); });
    headTimer.start(request.headLimit);

    QIODevice* sink = nullptr;
    qint64 written = 0;
    while (true) {
        if (timedOut)
            throw StreamTimeout();
        if (!sink) {
            const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A valid status means that the head is here. 3xx, 4xx and 5xx answers also go to
            // onHead, which accepts them by returning a device or refuses them by throwing.
            if (status.isValid()) {
                headTimer.stop();
                StreamHead head;
                head.status = status.toInt();
                const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid())
                    head.contentLength = length.toLongLong();
                sink = request.onHead(head);
                if (!sink)
                    throw StreamRequestError("No place to write the download.");
                pieceTimer.start(request.pieceLimit);
            } else if (raw->isFinished()) {
                throw StreamNetworkError(raw->errorString().toStdString());
            }
        }
        if (sink) {
            // Drains what is buffered before waiting again. With 600 KiB buffered, the pieces are
            // 256, 256 and 88 KiB, and afterPiece sees 262144, 524288 and 614400.
            while (raw->bytesAvailable() > 0) {
                const QByteArray piece = raw->read(kPieceBytes);
                if (piece.isEmpty())
                    break;
                pieceTimer.stop();
                if (request.beforePiece)
                    co_await request.beforePiece(piece.size());
                if (timedOut)
                    throw StreamTimeout();
                // A short write is a failure too, so the running total counts only pieces that the
                // device took whole.
                if (sink->write(piece) != piece.size())
                    throw StreamRequestError("The download could not be written: " + sink->errorString().toStdString());
                written += piece.size();
                if (request.afterPiece)
                    request.afterPiece(written);
                // A finished reply receives nothing more. Only its buffered rest is left to write,
                // and that needs no limit.
                if (!raw->isFinished())
                    pieceTimer.start(request.pieceLimit);
            }
            // Both tests are needed: a reply can finish while its last bytes are still unread.
            if (raw->isFinished() && raw->bytesAvailable() == 0) {
                pieceTimer.stop();
                if (timedOut)
                    throw StreamTimeout();
                // A connection lost midway also finishes the reply, after some pieces have been
                // written. This test keeps a body cut short from being returned as a complete one.
                if (!isHttpLevel(raw->error()))
                    throw StreamNetworkError(raw->errorString().toStdString());
                co_return written;
            }
        }
        // No event can slip in between the checks above and this suspension, as control does not
        // return to the event loop in between.
        co_await waker.next();
    }
}

} // namespace zyv::http

