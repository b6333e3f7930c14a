#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <stdexcept>

class QIODevice;
class QNetworkAccessManager;

namespace zyv::http {

// The response head, as far as a streamed download looks at it.
struct StreamHead {
    int status = 0;
    qint64 contentLength = -1;   // -1 when the server gave none
};

// No head within the head limit, or no piece of the body within the limit between pieces.
class StreamTimeout : public std::runtime_error {
public:
    StreamTimeout() : std::runtime_error("The server did not answer in time.") {}
};

// The connection failed (refused, reset, unreachable, TLS) or the body was cut short.
class StreamNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address cannot be requested (not absolute, not http or https), or the body could not be
// written to its device.
class StreamRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One streamed GET. The body is written piece by piece as it arrives and never held whole: the
// reply's buffer is bounded, so a slow writer slows the sender instead of filling memory.
struct StreamingGet {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Until the response head has arrived (connection and request included).
    std::chrono::milliseconds headLimit{120000};
    // Between two pieces of the body; the time the handlers take does not count.
    std::chrono::milliseconds pieceLimit{120000};
    // The calling thread's manager when none (tests pass one that rewrites addresses).
    QNetworkAccessManager* manager = nullptr;
    // After the head, before any body byte: the device the body goes into (open for writing).
    // Throws to stop, e.g. on a status the caller does not accept. Required.
    std::function<QIODevice*(const StreamHead&)> onHead;
    // Before each piece is written, with its size; throws to stop. Optional; may suspend.
    std::function<QCoro::Task<>(qint64 pieceSize)> beforePiece;
    // After each piece is written, with the body bytes written so far; throws to stop. Optional.
    std::function<void(qint64 written)> afterPiece;
};

// Sends the request with "Accept-Encoding: identity" (so that sizes and byte ranges count the
// file's own bytes), follows no redirect and gives the number of body bytes written. Whatever
// ends it, the reply is aborted and released.
QCoro::Task<qint64> streamGet(StreamingGet request);

} // namespace zyv::http
