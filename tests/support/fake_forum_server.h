#pragma once

// The forum on a fake server: the topic list, the unread summary and the live event stream, so
// that tests see the application's forum services talk to a server as they would in use.

#include "support/fake_http_server.h"

#include <QByteArray>

#include <memory>

namespace zyv::test {

class FakeForumServer {
public:
    // Routes on a server the test already runs (the account server's, typically).
    explicit FakeForumServer(FakeHttpServer& server);
    ~FakeForumServer();

    // GET /forum/topics answers this list (a JSON array of topic documents); "[]" at first.
    void setTopics(const QByteArray& topicsArray);
    // GET /forum/summary answers these counters.
    void setSummary(int unreadTopics, int unreadReplies);
    // Sends one event (its SSE text, ending with an empty line) on every stream open now.
    void sendEvent(const QByteArray& sseText);
    // Streams that are open at this moment.
    int openStreams() const;

    struct State;

private:
    FakeHttpServer& m_http;
    std::shared_ptr<State> m_state;
};

} // namespace zyv::test
