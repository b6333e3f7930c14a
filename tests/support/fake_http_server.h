#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace zyv::test {

// How a scripted file download behaves. Bodies are sent chunked (no Content-Length), so the server
// library cannot slice them by Range on its own: what the script says is what the client gets.
struct FakeFileScript {
    // Honoured: a "bytes=N-" range gets 206 and the tail from N. Ignored: always 200 and the whole file.
    bool honourRanges = true;
    // The first `stopEarlyTimes` answers end, complete, after `stopAfterBytes` body bytes. (Not by
    // closing the connection mid-body: Qt's HTTP layer then sends the request again on its own,
    // racing the client's abort, so the server would see an extra request now and then.)
    int stopEarlyTimes = 0;
    qint64 stopAfterBytes = 0;
    // Sent after the file's bytes (one byte too many).
    QByteArray extra;
    // Before each piece the body pauses this long (a stalled transfer).
    std::chrono::milliseconds stall{0};
    // Body pieces are written this big (a transfer of many pieces).
    qint64 pieceBytes = 64 * 1024;
    // 301 or 302 to `location` instead of the file.
    int redirectStatus = 0;
    QString location;
};

// One request as the fake server received it.
struct FakeHttpRequest {
    QString method;                              // upper case, as sent
    QString path;                                // without the query, percent-decoded
    QString target;                              // the request target exactly as sent (path and query)
    QMap<QString, QString> query;                // decoded query parameters
    QList<QPair<QString, QString>> headers;      // as received, names lower-cased, duplicates kept
    QByteArray body;

    QString header(const QString& name) const;   // the first value, or empty
    int headerCount(const QString& name) const;
};

// A route whose answer waits on the server's thread until the test releases it, so a test can act
// while a request is in flight. Only atomics cross threads: poll `arrived` with waitUntil.
class HeldRoute {
public:
    bool arrived() const { return m_arrived.load(); }
    void release() { m_released.store(true); }

private:
    friend class FakeHttpServer;
    std::atomic<bool> m_arrived{false};
    std::atomic<bool> m_released{false};
};

// A scripted HTTP server on 127.0.0.1 with an ephemeral port, serving from its own thread.
// Routes match method and path exactly; anything else answers 404 {"detail":"Not Found"}.
// Handlers run on the server's threads: they must not touch Qt objects of the test.
class FakeHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeHttpServer();
    ~FakeHttpServer();   // stops the server; slow answers in progress are cut short
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // "http://127.0.0.1:<port>/api/v1": what ZYVApiConfig::forBaseUrl expects.
    QString baseUrl() const;
    // "http://127.0.0.1:<port>".
    QString origin() const;
    int port() const { return m_port; }

    void on(const QString& method, const QString& path, Handler handler);
    // A fixed answer: status, body text and content type.
    void respond(const QString& method, const QString& path, int status, const QByteArray& body,
                 const QString& contentType = QStringLiteral("application/json"));
    // Waits `delay` before sending anything (a slow response head).
    void respondAfter(const QString& method, const QString& path, std::chrono::milliseconds delay, int status,
                      const QByteArray& body);
    // Answers once the returned handle is released (or the server stops).
    std::shared_ptr<HeldRoute> hold(const QString& method, const QString& path, int status, const QByteArray& body);
    // Sends the head and `first` at once, then waits `delay` before the rest of the body.
    void respondWithSlowBody(const QString& method, const QString& path, const QByteArray& first,
                             std::chrono::milliseconds delay, const QByteArray& rest, int status = 200);

    // Serves `content` at GET `path` as the script says. Gives nothing back; count requests with
    // requestsTo().
    void serveFile(const QString& path, const QByteArray& content, FakeFileScript script = {});
    // Serves the file at `filePath` at GET `path`, read from disk piece by piece (large files
    // without holding them in memory); honours "bytes=N-" ranges.
    void serveDiskFile(const QString& path, const QString& filePath);
    // origin() + path: an address that points back at this server.
    QString urlOf(const QString& path) const { return origin() + path; }
    int requestsTo(const QString& path) const;

    // Every request received so far, in order.
    std::vector<FakeHttpRequest> requests() const;
    // The last request to that path, or an empty record.
    FakeHttpRequest lastRequest(const QString& path = {}) const;
    int requestCount() const;

    // Sleeps on a server thread; returns early (false) when the server stops.
    bool pause(std::chrono::milliseconds delay);

    // A base URL on a port where nothing listens (a refused connection).
    static QString refusedBaseUrl();

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<std::pair<QString, QString>, Handler> m_routes;
    std::vector<FakeHttpRequest> m_log;
};

} // namespace zyv::test
