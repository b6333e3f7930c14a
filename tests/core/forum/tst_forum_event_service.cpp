/*
 * Checks how server-sent event lines become forum events, and how the event client decides between
 * reconnecting at once and waiting. Decoder tests feed lines or raw pieces straight to the parser.
 * Client tests script one response body on a local HTTP server, then watch the number of requests
 * served or the time left on a hand-driven countdown to see which way the loop went. init() must
 * store a token first, because the loop sends no request without one. The last test runs the same
 * loop behind the service, where a key decides whether a connection is kept or replaced.
 */
#include "core/auth/access_token_store.h"
#include "core/forum/forum_event_service.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_http_server.h"
#include "support/manual_countdown.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QTest>

#include <atomic>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::ManualCountdown;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

constexpr const char* kEventsPath = "/api/v1/forum/events";

// With nullopt the entry is removed instead of being overwritten by an empty text. A client that
// is already waiting picks up the change when its wait expires and it reads the token again.
void setStreamToken(const std::optional<QString>& token)
{
    const QString key = QString::fromLatin1(AccessTokenStore::kKey);
    if (token)
        runTask(CredentialStore::shared().write(key, *token));
    else
        runTask(CredentialStore::shared().remove(key));
}

// An event with id 1, type x, no revision and payload {} comes out as "1:x: {}": missing key parts
// stay empty but keep their colons. No events give an empty text. The expected texts list payload
// keys in document order (topicId before revision), so they rely on a json type that does not sort
// its keys.
QString describe(const std::vector<ForumEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.stableKey() + QLatin1Char(' ') + QString::fromStdString(e.payload.dump());
    return out.join(QLatin1String(" | "));
}

// Serves `body` on the first request as one stream (in pieces of `piece` bytes), then answers
// every later request with 200 and an empty stream unless `holdLater` keeps it open.
struct StreamRoute {
    // Counted in the request handler, which httplib runs on a worker thread, while the test polls
    // it from its own; hence the atomics.
    std::atomic<int> served{0};
    // Read once per request, so set it before the client starts. Left false, later streams end
    // empty and the client begins a retry wait, which would upset a check that no countdown is
    // running.
    std::atomic<bool> holdLater{false};
};

// The default of 7 bytes cuts through lines, so the client has to join pieces before it can
// decode. The handler holds its own copy of the body and a share of the route, but just a raw
// pointer to the server.
void serveStream(FakeHttpServer& server, std::shared_ptr<StreamRoute> route, std::string body, size_t piece = 7)
{
    FakeHttpServer* s = &server;
    server.on(QStringLiteral("GET"), QString::fromLatin1(kEventsPath),
              [s, route, body, piece](const httplib::Request&, httplib::Response& res) {
                  // The old value is kept, so the first request is number 0 and gets the body. A
                  // served count of 2 therefore means the client has come back after its first
                  // stream.
                  const int number = route->served++;
                  const std::string sent = number == 0 ? body : std::string();
                  const bool hold = number > 0 && route->holdLater;
                  res.set_chunked_content_provider(
                      "text/event-stream", [s, sent, piece, hold](size_t offset, httplib::DataSink& sink) {
                          // httplib calls the provider again with the offset moved on by what was
                          // written. A 10 byte body goes out as 7 bytes at offset 0 and 3 at
                          // offset 7; at offset 10, or at once for an empty body, the code falls
                          // through to the end of the stream.
                          if (offset < sent.size()) {
                              const size_t n = std::min(piece, sent.size() - offset);
                              sink.write(sent.data() + offset, n);
                              return s->pause(std::chrono::milliseconds(2));
                          }
                          // A held stream sends nothing and does not finish by itself. A false
                          // from pause() is the one way out; without that check the worker thread
                          // would stay in this loop.
                          while (hold) {
                              if (!s->pause(std::chrono::milliseconds(20)))
                                  return false;
                          }
                          // done() writes the closing chunk, so the client sees an orderly end and
                          // not a connection cut short.
                          sink.done();
                          return true;
                      });
              });
}

} // namespace

class TestForumEventService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void decoder_data();
    void decoder();
    void decoderErrors_data();
    void decoderErrors();
    void lineEndsAcrossPieces();
    void summaries();
    void eventsInOrderThenReconnectAtOnce();
    void emptyStreamWaits();
    void brokenStreamAfterEvent();
    void noTokenWaits();
    void refusalDrainedThenWaits();
    void cancelWhileWaiting();
    void cancelWhileOpen();
    void connectKeys();

private:
    std::unique_ptr<RemoteForumEventClient> makeClient(const QString& baseUrl);
    // Not owned: it points into the client made last by makeClient() and is valid only while that
    // client lives.
    ManualCountdown* m_countdown = nullptr;
};

// Qt Test runs this before each test function and each data row, so a token removed by one test is
// back for the next. The store has to be replaced before the token is written, or the token would
// go into the old one.
void TestForumEventService::init()
{
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    setStreamToken(QStringLiteral("stream-token"));
}

std::unique_ptr<RemoteForumEventClient> TestForumEventService::makeClient(const QString& baseUrl)
{
    auto countdown = std::make_unique<ManualCountdown>();
    // Taken before the move below, which leaves the local pointer empty.
    m_countdown = countdown.get();
    return std::make_unique<RemoteForumEventClient>(ZYVApiConfig::forBaseUrl(baseUrl), std::move(countdown));
}

void TestForumEventService::decoder_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("events");
    // Neither data line is JSON alone; they are joined before parsing.
    QTest::newRow("named, with id and two data lines")
        << QByteArrayList{"event: forum_topic_created", "id: 41", "data: {\"topicId\":\"t1\",", "data: \"revision\":\"r9\"}",
                          ""}
        << R"(41:forum_topic_created:r9 {"topicId":"t1","revision":"r9"})";
    QTest::newRow("one space removed, not two")
        << QByteArrayList{"data:\"a\"", "data: \"b\"", "data:  \"c\"", ""} << "";   // ["a"\n"b"\n "c"] is no JSON
    // A line without a colon is a field name with an empty value. The type is thus set to empty
    // and replaces the default "message", which gives the key "::".
    QTest::newRow("field without colon")
        << QByteArrayList{"event", "data: {}", ""} << ":: {}";
    // The second event falls back to type message with no id, and its numeric revision 2 becomes
    // the text in the third part of the key.
    QTest::newRow("type and id do not carry over")
        << QByteArrayList{"event: x", "id: 1", "data: {}", "", "data: {\"revision\":2}", ""}
        << R"(1:x: {} | :message:2 {"revision":2})";
    QTest::newRow("comments and other fields")
        << QByteArrayList{": keep-alive", "retry: 10", "data: {}", ""} << ":message: {}";
    QTest::newRow("two empty lines") << QByteArrayList{"", ""} << "";
    // An event is complete only at an empty line, so data still pending at the end of input is
    // given up.
    QTest::newRow("no trailing empty line") << QByteArrayList{"data: {}"} << "";
    // Valid JSON that is not an object is skipped silently, while malformed JSON throws, as the
    // error rows below show.
    QTest::newRow("array data dropped") << QByteArrayList{"data: [1]", "", "data: null", ""} << "";
}

void TestForumEventService::decoder()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, events);
    if (QByteArray(QTest::currentDataTag()).startsWith("one space")) {
        // The values keep their spacing: "a", "b" and " c".
        SseDecoderState state;
        // The closing empty line is left out, so the collected values are still in the state and
        // can be compared one by one before any joining or parsing.
        for (const auto& line : lines.mid(0, 3))
            decodeSseLine(state, line);
        QCOMPARE(state.data, (std::vector<QString>{"\"a\"", "\"b\"", " \"c\""}));
        return;
    }
    QCOMPARE(describe(decodeSse({lines.begin(), lines.end()})), events);
}

void TestForumEventService::decoderErrors_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("lone brace") << QByteArrayList{"data: {", ""};
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The JSON around it is well
    // formed, so the bad bytes alone must cause the error.
    QTest::newRow("invalid UTF-8") << QByteArrayList{QByteArray("data: {\"a\":\"\xC3\x28\"}"), ""};
}

void TestForumEventService::decoderErrors()
{
    QFETCH(QByteArrayList, lines);
    QVERIFY_THROWS_EXCEPTION(ForumStreamError, decodeSse({lines.begin(), lines.end()}));
}

void TestForumEventService::lineEndsAcrossPieces()
{
    SseLineSplitter splitter;
    // A CR ends the line at once, without waiting to see whether an LF follows.
    QCOMPARE(splitter.push("data: {}\r"), std::vector<QByteArray>{"data: {}"});
    // The LF of that CRLF arrives alone: no empty line, so no event ends early.
    QVERIFY(splitter.push("\n").empty());
    // The leading CRLF is one empty line, and the x at the end is held back until its own line end
    // arrives.
    QCOMPARE(splitter.push("\r\nid: 2\n\nx"), (std::vector<QByteArray>{"", "id: 2", ""}));
    // The first CR ends the held x; the second pairs with the LF and gives one empty line, so
    // there are two lines and not three.
    QCOMPARE(splitter.push("\r\r\n"), (std::vector<QByteArray>{"x", ""}));
    SseLineSplitter longLine;
    // The limit also applies to a line that has not ended yet; otherwise a stream without line
    // ends could grow the buffer without bound.
    QVERIFY_THROWS_EXCEPTION(ForumStreamError, longLine.push(QByteArray(SseLineSplitter::kMaxLineBytes + 1, 'a')));
}

void TestForumEventService::summaries()
{
    // The number 12 and the empty text both read as no time instead of failing the whole summary.
    ForumEvent direct{QStringLiteral("forum_summary"), json::parse(R"({"unreadTopicCount":2,"unreadReplyCount":3,
        "latestTopicAt":12,"latestReplyAt":"","latestActivityAt":"2026-06-01T00:00:00Z"})"), std::nullopt};
    const auto s = direct.summary();
    QVERIFY(s);
    QCOMPARE(s->unreadTopicCount + s->unreadReplyCount, 5);
    QVERIFY(!s->latestTopicAt);
    QVERIFY(!s->latestReplyAt);
    QVERIFY(s->latestActivityAt);
    // Other event types carry their summary in a nested object. The same count at the top level,
    // as in the plain event below, is not taken for one.
    ForumEvent nested{QStringLiteral("forum_reply_created"),
                      json::parse(R"({"topicId":7,"summary":{"unreadTopicCount":1}})"), QStringLiteral("9")};
    QCOMPARE(nested.summary()->unreadTopicCount, 1);
    QCOMPARE(nested.topicId(), QStringLiteral("7"));
    ForumEvent plain{QStringLiteral("forum_reply_created"), json::parse(R"({"unreadTopicCount":1})"), std::nullopt};
    QVERIFY(!plain.summary());
    QVERIFY(!plain.topicId());
}

void TestForumEventService::eventsInOrderThenReconnectAtOnce()
{
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    route->holdLater = true;
    // CRLF and LF line ends are mixed on purpose, and a comment line sits between events. The last
    // data line has no empty line after it, so it must not show up as a fourth event.
    serveStream(server, route,
                "event: forum_topic_created\r\nid: 1\r\ndata: {\"n\":1}\r\n\r\n: ping\n"
                "event: forum_summary\ndata: {\"unreadTopicCount\":4}\n\n"
                "data: {\"n\":3}\n\ndata: {\"dropped\":true}");
    auto client = makeClient(server.baseUrl());
    std::vector<ForumEvent> seen;
    client->start([&seen](const ForumEvent& e) { seen.push_back(e); });
    // The second request starts after the first stream has ended, so by then the list of events is
    // complete.
    QVERIFY(waitUntil([&] { return route->served >= 2; }));
    QCOMPARE(describe(seen), QStringLiteral(R"(1:forum_topic_created: {"n":1} | :forum_summary: {"unreadTopicCount":4} | :message: {"n":3})"));
    const auto sent = server.requests().front();
    QCOMPARE(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer stream-token"));
    QCOMPARE(sent.header(QStringLiteral("accept")), QStringLiteral("text/event-stream"));
    QCOMPARE(sent.header(QStringLiteral("cache-control")), QStringLiteral("no-cache"));
    QCOMPARE(m_countdown->remaining().count(), -1);   // no wait: the stream had delivered
    client->cancel();
}

void TestForumEventService::emptyStreamWaits()
{
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    // A comment and an empty line make no event, so the stream counts as having delivered nothing
    // and the client waits before it asks again.
    serveStream(server, route, ": nothing but a comment\n\n");
    auto client = makeClient(server.baseUrl());
    client->start([](const ForumEvent&) {});
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));
    QCOMPARE(m_countdown->remaining(), RemoteForumEventClient::kRetryDelay);
    QCOMPARE(route->served.load(), 1);
    m_countdown->advance(RemoteForumEventClient::kRetryDelay);
    QVERIFY(waitUntil([&] { return route->served >= 2; }));
    client->cancel();
}

void TestForumEventService::brokenStreamAfterEvent()
{
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    route->holdLater = true;
    // The first event is good and the second is a lone brace. The error is reported once, and
    // since an event had already arrived the client reconnects without a wait.
    serveStream(server, route, "data: {\"n\":1}\n\ndata: {\n\n");
    auto client = makeClient(server.baseUrl());
    QStringList errors;
    int events = 0;
    client->start([&events](const ForumEvent&) { ++events; }, [&errors](const QString& e) { errors << e; });
    QVERIFY(waitUntil([&] { return route->served >= 2; }));
    QCOMPARE(events, 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(m_countdown->remaining().count(), -1);
    client->cancel();
}

void TestForumEventService::noTokenWaits()
{
    setStreamToken(std::nullopt);
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    route->holdLater = true;
    serveStream(server, route, "");
    auto client = makeClient(server.baseUrl());
    client->start([](const ForumEvent&) {});
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));
    m_countdown->advance(RemoteForumEventClient::kRetryDelay);
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));   // read again, still none
    QCOMPARE(server.requestCount(), 0);
    // Storing a token does not wake the loop; the running wait has to expire first.
    setStreamToken(QStringLiteral("late"));
    m_countdown->advance(RemoteForumEventClient::kRetryDelay);
    QVERIFY(waitUntil([&] { return server.requestCount() == 1; }));
    client->cancel();
}

void TestForumEventService::refusalDrainedThenWaits()
{
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QString::fromLatin1(kEventsPath), 401,
                   R"({"detail":"Sign in again."})");
    auto client = makeClient(server.baseUrl());
    int events = 0;
    client->start([&events](const ForumEvent&) { ++events; });
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(events, 0);
    client->cancel();

    // makeClient() points m_countdown at the new client's countdown, so the wait below is the one
    // after the refused connection and not left over from the 401.
    auto refused = makeClient(FakeHttpServer::refusedBaseUrl());
    refused->start([](const ForumEvent&) {});
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));
    refused->cancel();
}

void TestForumEventService::cancelWhileWaiting()
{
    setStreamToken(std::nullopt);
    FakeHttpServer server;
    auto client = makeClient(server.baseUrl());
    client->start([](const ForumEvent&) {});
    QVERIFY(waitUntil([&] { return m_countdown->remaining().count() > 0; }));
    client->cancel();
    QCOMPARE(m_countdown->remaining().count(), -1);
    // With a token in place, a loop that was still alive would send a request now; without it, a
    // request count of 0 would prove nothing.
    setStreamToken(QStringLiteral("t"));
    m_countdown->advance(RemoteForumEventClient::kRetryDelay);
    QCoreApplication::processEvents();   // the expiry found the loop cancelled: nothing was started
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(!client->isRunning());
}

void TestForumEventService::cancelWhileOpen()
{
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    route->holdLater = true;
    serveStream(server, route, "data: {}\n\n");
    auto client = makeClient(server.baseUrl());
    int events = 0;
    client->start([&events](const ForumEvent&) { ++events; });
    QVERIFY(waitUntil([&] { return route->served >= 2 && events == 1; }));   // the second stream is held open
    client->cancel();
    QVERIFY(!client->isRunning());
    QCOMPARE(m_countdown->remaining().count(), -1);
    const int served = route->served;
    QCoreApplication::processEvents();
    QCOMPARE(route->served.load(), served);
}

void TestForumEventService::connectKeys()
{
    FakeHttpServer server;
    auto route = std::make_shared<StreamRoute>();
    route->holdLater = true;
    serveStream(server, route, "data: {\"revision\":\"r1\"}\n\n");
    auto countdown = std::make_unique<ManualCountdown>();
    ForumEventService service(ZYVApiConfig::forBaseUrl(server.baseUrl()), std::move(countdown));
    int notified = 0;
    QObject::connect(&service, &ChangeNotifier::changed, [&notified] { ++notified; });
    service.connect(QStringLiteral("   "));
    QVERIFY(!service.client().isRunning());
    service.connect(QStringLiteral(" u1 "));
    QCOMPARE(service.connectedKey(), QStringLiteral("u1"));
    // One notification for one event: setting the key does not notify by itself.
    QVERIFY(waitUntil([&] { return notified == 1 && route->served >= 2; }));
    QCOMPARE(service.lastEvent()->stableKey(), QStringLiteral(":message:r1"));
    service.connect(QStringLiteral("u1"));
    QCoreApplication::processEvents();
    QCOMPARE(route->served.load(), 2);   // the same key keeps its connection
    // A different key drops the held stream and opens a third. That stream brings no event, so the
    // last event is still the one from the first.
    service.connect(QStringLiteral("u2"));
    QVERIFY(waitUntil([&] { return route->served >= 3; }));
    QCOMPARE(service.connectedKey(), QStringLiteral("u2"));
    service.disconnect();
    QVERIFY(!service.connectedKey());
    QVERIFY(service.lastEvent());   // kept
    // Unlike disconnect(), this is final: a later connect() starts nothing.
    service.dispose();
    service.connect(QStringLiteral("u3"));
    QVERIFY(!service.client().isRunning());
}

ZYV_TEST_MAIN(TestForumEventService)
#include "tst_forum_event_service.moc"
