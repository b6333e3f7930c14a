/*
 * Runs a real httplib server on its own thread and answers from a table of scripted handlers that
 * a test can change while the server runs. Requests of the registered verbs go through dispatch(),
 * which logs the request, copies the matching handler under m_mutex, runs it with the lock
 * released and then passes the response to sendUncompressed(). The respond, hold and serve methods
 * build lambdas and register them through on(), so they differ only in how the body is produced.
 * Slow answers wait in pause(), which shares m_mutex and m_stopping with the destructor, so
 * shutting down ends them early.
 */
#include "support/fake_http_server.h"

#include <httplib.h>

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <atomic>
#include <stdexcept>

namespace zyv::test {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The server library compresses a text or JSON body whenever the client accepts it, and Qt
// accepts brotli: at its default quality that takes some 100 ms for a 50 KB answer, on the
// server's thread, before a byte is sent. A plain server sends the body as it is: a body sent
// through a content provider of known length is never compressed.
void sendUncompressed(httplib::Response& res)
{
    // Handlers that set a content provider themselves, such as the file routes, leave the body
    // empty; returning here keeps their provider in place.
    if (res.body.empty())
        return;
    // The provider runs after this function and the handler have returned, so it must share
    // ownership of the bytes.
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    // set_content_provider() adds its own Content-Type, and headers may repeat, so the old one has
    // to go first or the client would get two. The value was copied just above.
    res.headers.erase("Content-Type");
    res.set_content_provider(body->size(), type.empty() ? "text/plain" : type.c_str(),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Clamps to what is left: with a 10 byte body, offset 4 and
                                 // length 10, it writes 6 bytes.
                                 return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                             });
}
} // namespace

QString FakeHttpRequest::header(const QString& name) const
{
    // dispatch() stores names in lower case, so only the name asked for needs folding.
    const QString lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower)
            return value;
    }
    // A missing header and one sent with an empty value both give isEmpty(); headerCount() tells
    // them apart.
    return QString();
}

int FakeHttpRequest::headerCount(const QString& name) const
{
    const QString lower = name.toLower();
    int n = 0;
    for (const auto& [key, value] : headers)
        n += key == lower ? 1 : 0;
    return n;
}

FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<httplib::Server>())
{
    // One request per connection, so that stopping never waits for an idle keep-alive socket.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(1);
    // One catch-all handler per verb: the library's own routing is not used, so on() can add or
    // replace routes while the server is running.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Throws before the thread starts. The destructor does not run for a constructor that throws,
    // and destroying a joinable std::thread would terminate the process.
    if (m_port <= 0)
        throw std::runtime_error("FakeHttpServer could not bind a port");
    // The socket already listens: connections wait in its backlog until the loop accepts them.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the loop runs would be lost and the destructor would wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    {
        // The flag changes under the mutex, so a pause() that has just tested it cannot go to
        // sleep and miss the notification.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes sleeping handlers before the join; otherwise the join would last as long as the
    // longest scripted delay.
    m_stopped.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
QString FakeHttpServer::baseUrl() const { return origin() + QStringLiteral("/api/v1"); }

void FakeHttpServer::on(const QString& method, const QString& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // Registering the same method and path again replaces the handler. A request already running
    // keeps its own copy of the old one.
    m_routes[{method.toUpper(), path}] = std::move(handler);
}

void FakeHttpServer::respond(const QString& method, const QString& path, int status, const QByteArray& body,
                             const QString& contentType)
{
    // Captures by value, since the handler outlives this call.
    on(method, path, [status, body, contentType](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body.toStdString(), contentType.toStdString().c_str());
    });
}

void FakeHttpServer::respondAfter(const QString& method, const QString& path, std::chrono::milliseconds delay,
                                  int status, const QByteArray& body)
{
    on(method, path, [this, delay, status, body](const httplib::Request&, httplib::Response& res) {
        // The result is ignored: on shutdown the wait just ends early and the answer is still
        // filled in.
        pause(delay);
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
}

std::shared_ptr<HeldRoute> FakeHttpServer::hold(const QString& method, const QString& path, int status,
                                                const QByteArray& body)
{
    // Shared by the test and the route, so either may let go of it first.
    auto held = std::make_shared<HeldRoute>();
    on(method, path, [this, held, status, body](const httplib::Request&, httplib::Response& res) {
        held->m_arrived.store(true);
        // Looks at the flag every 5 ms and also leaves when the server stops. The release is
        // permanent: later requests to the route are answered without waiting.
        while (!held->m_released.load() && pause(std::chrono::milliseconds(5))) {
        }
        res.status = status;
        res.set_content(body.toStdString(), "application/json");
    });
    return held;
}

void FakeHttpServer::respondWithSlowBody(const QString& method, const QString& path, const QByteArray& first,
                                         std::chrono::milliseconds delay, const QByteArray& rest, int status)
{
    on(method, path, [this, first, delay, rest, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        // The full length is announced at the start. With a `first` of 4 bytes and a `rest` of 6,
        // the call at offset 0 writes 4 bytes; the call at offset 4 pauses, then writes the other
        // 6.
        const std::string whole = (first + rest).toStdString();
        const size_t split = static_cast<size_t>(first.size());
        res.set_content_provider(whole.size(), "application/json",
                                 [this, whole, split, delay](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < split)
                                         return sink.write(whole.data(), split);
                                     // Returning false makes the library abandon the response, so
                                     // stopping is not held up.
                                     if (!pause(delay))
                                         return false;
                                     return sink.write(whole.data() + offset, whole.size() - offset);
                                 });
    });
}

void FakeHttpServer::serveFile(const QString& path, const QByteArray& content, FakeFileScript script)
{
    // Counts answers across requests. It sits behind a shared pointer because dispatch() copies
    // the handler, and the copies must advance one counter.
    auto answered = std::make_shared<std::atomic<int>>(0);
    on("GET", path, [this, content, script, answered](const httplib::Request& req, httplib::Response& res) {
        // Returns before the counter moves, so redirects use up none of the `stopEarlyTimes`.
        if (script.redirectStatus) {
            res.status = script.redirectStatus;
            res.set_header("Location", script.location.toStdString());
            return;
        }
        qint64 from = 0;
        const std::string range = req.get_header_value("Range");
        if (script.honourRanges && range.rfind("bytes=", 0) == 0 && !range.empty() && range.back() == '-') {
            // Cuts out the digits between "bytes=" and the final dash: "bytes=100-" has 10
            // characters, so 3 are taken from position 6. Other forms, such as "bytes=0-99", get
            // the whole file with 200.
            from = std::stoll(range.substr(6, range.size() - 7));
            res.status = 206;
            // Describes `content` alone, without `extra`: 1000 bytes asked from 100 give "bytes
            // 100-999/1000".
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(content.size() - 1) + "/" +
                                                std::to_string(content.size()));
        } else {
            res.status = 200;
        }
        // fetch_add returns the count before this answer: with `stopEarlyTimes` 2, answers 0 and 1
        // are cut and the third is whole.
        const bool stopEarly = answered->fetch_add(1) < script.stopEarlyTimes;
        const std::string body = (content.mid(from) + script.extra).toStdString();
        // Progress of this one response, kept between calls of the provider.
        auto sent = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(
            "application/octet-stream", [this, body, script, stopEarly, sent](size_t, httplib::DataSink& sink) {
                // done() ends the chunked body properly, so a shortened answer looks complete to
                // the client.
                if (*sent >= body.size() || (stopEarly && *sent >= size_t(script.stopAfterBytes))) {
                    sink.done();
                    return true;
                }
                if (script.stall.count() > 0 && !pause(script.stall))
                    return false;
                // With 100000 bytes and pieces of 65536, the writes are 65536 and 34464; an early
                // stop at 70000 makes the second one 4464.
                size_t n = std::min(body.size() - *sent, size_t(script.pieceBytes));
                if (stopEarly)
                    n = std::min(n, size_t(script.stopAfterBytes) - *sent);
                if (!sink.write(body.data() + *sent, n))
                    return false;
                *sent += n;
                return true;
            });
    });
}

void FakeHttpServer::serveDiskFile(const QString& path, const QString& filePath)
{
    on("GET", path, [filePath](const httplib::Request& req, httplib::Response& res) {
        // Opened anew for each request, so parallel downloads have separate read positions. The
        // provider keeps the file open until the response is finished.
        auto file = std::make_shared<QFile>(filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const std::string range = req.get_header_value("Range");
        qint64 from = 0;
        // An empty header fails the prefix test first, so back() is never called on an empty
        // string.
        if (range.rfind("bytes=", 0) == 0 && range.back() == '-') {
            from = std::stoll(range.substr(6, range.size() - 7));
            res.status = 206;
        } else {
            res.status = 200;
        }
        file->seek(from);
        res.set_chunked_content_provider("application/octet-stream", [file](size_t, httplib::DataSink& sink) {
            const QByteArray piece = file->read(256 * 1024);
            // An empty read marks the end of the file and closes the chunked body.
            if (piece.isEmpty()) {
                sink.done();
                return true;
            }
            return sink.write(piece.constData(), size_t(piece.size()));
        });
    });
}

// Counts requests of any method, including those answered 404 because no route matched.
int FakeHttpServer::requestsTo(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& r : m_log)
        n += r.path == path ? 1 : 0;
    return n;
}

// wait_for() gives the value of m_stopping, so the negation is true after a full delay and false
// on shutdown, at once if the server is already stopping. The wait releases m_mutex, so other
// requests go on; callers must not hold that mutex themselves.
bool FakeHttpServer::pause(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
}

void FakeHttpServer::dispatch(const httplib::Request& req, httplib::Response& res)
{
    FakeHttpRequest record;
    record.method = qs(req.method);
    record.path = qs(req.path);
    record.target = qs(req.target);
    // insert() overwrites, so a repeated query parameter keeps one value; `target` still shows
    // them all.
    for (const auto& [name, value] : req.params)
        record.query.insert(qs(name), qs(value));
    for (const auto& [name, value] : req.headers)
        record.headers.append({qs(name).toLower(), qs(value)});
    record.body = QByteArray::fromStdString(req.body);
    Handler handler;
    {
        // Logged before the handler runs, so a test can see a request whose answer is still held
        // back.
        std::lock_guard lock(m_mutex);
        m_log.push_back(record);
        const auto it = m_routes.find({record.method.toUpper(), record.path});
        // Copied so it can run after the lock is released: a handler that calls pause() would
        // otherwise lock m_mutex twice on one thread.
        if (it != m_routes.end())
            handler = it->second;
    }
    if (!handler) {
        res.status = 404;
        res.set_content(R"({"detail":"Not Found"})", "application/json");
        sendUncompressed(res);
        return;
    }
    handler(req, res);
    sendUncompressed(res);
}

std::vector<FakeHttpRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

FakeHttpRequest FakeHttpServer::lastRequest(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // Searches from the newest entry; an empty path matches the first one looked at, which is the
    // last request of all.
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        if (path.isEmpty() || it->path == path)
            return *it;
    }
    return {};
}

int FakeHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_log.size());
}

QString FakeHttpServer::refusedBaseUrl()
{
    // Port 0 lets the system pick a free port, and closing the probe frees it again. Connections
    // are refused for as long as no other socket takes that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port);
}

} // namespace zyv::test
