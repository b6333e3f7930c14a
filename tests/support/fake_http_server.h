#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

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
    // Sends the head and `first` at once, then waits `delay` before the rest of the body.
    void respondWithSlowBody(const QString& method, const QString& path, const QByteArray& first,
                             std::chrono::milliseconds delay, const QByteArray& rest, int status = 200);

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
