/*
 * Serves the forum's topics, unread counters and live events from one state shared with the route
 * handlers. The setters change what the next request is answered. Events work differently: every
 * open stream has its own queue, `sendEvent` appends to each queue and wakes the streams, and each
 * stream's provider writes its queue out to the client.
 */
#include "support/fake_forum_server.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zyv::test {

// The mutex guards every field. The handlers own a share of this state, so it outlives the server
// object while a stream is still ending.
struct FakeForumServer::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::string topics = "[]";
    int unreadTopics = 0;
    int unreadReplies = 0;
    bool stopping = false;
    // One queue of unsent event text per open stream.
    std::vector<std::shared_ptr<std::deque<std::string>>> streams;
};

FakeForumServer::FakeForumServer(FakeHttpServer& server) : m_http(server), m_state(std::make_shared<State>())
{
    auto state = m_state;
    server.on(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"),
              [state](const httplib::Request&, httplib::Response& res) {
                  std::lock_guard lock(state->mutex);
                  res.set_content("{\"topics\":" + state->topics + "}", "application/json");
              });
    server.on(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/summary"),
              [state](const httplib::Request&, httplib::Response& res) {
                  std::lock_guard lock(state->mutex);
                  // Counters 2 and 5 give {"unreadTopicCount":2,"unreadReplyCount":5}.
                  res.set_content("{\"unreadTopicCount\":" + std::to_string(state->unreadTopics) +
                                      ",\"unreadReplyCount\":" + std::to_string(state->unreadReplies) + "}",
                                  "application/json");
              });
    server.on(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/events"),
              [state](const httplib::Request& req, httplib::Response& res) {
                  // Only the "Bearer " prefix is checked; any token after it opens a stream.
                  if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
                      res.status = 401;
                      res.set_content(R"({"detail":"Sign in again."})", "application/json");
                      return;
                  }
                  auto queue = std::make_shared<std::deque<std::string>>();
                  {
                      // The queue is listed before the answer starts, so an event sent from here
                      // on is kept until the provider first runs.
                      std::lock_guard lock(state->mutex);
                      state->streams.push_back(queue);
                  }
                  // The library calls the provider again for as long as it returns true, and each
                  // call handles one wait and what has queued up by then.
                  res.set_chunked_content_provider(
                      "text/event-stream",
                      [state, queue](size_t, httplib::DataSink& sink) {
                          std::unique_lock lock(state->mutex);
                          // Waiting releases the mutex so that events can be added. The 50 ms
                          // limit lets a quiet stream still reach the check for a client that has
                          // gone.
                          state->wake.wait_for(lock, std::chrono::milliseconds(50),
                                               [&] { return state->stopping || !queue->empty(); });
                          // Checked before the queue is written, so events still unsent at
                          // shutdown are dropped.
                          if (state->stopping)
                              return false;
                          while (!queue->empty()) {
                              const std::string text = queue->front();
                              queue->pop_front();
                              if (!sink.write(text.data(), text.size()))
                                  return false;
                          }
                          // A stream whose client has gone ends here.
                          return sink.is_writable();
                      },
                      [state, queue](bool) {
                          std::lock_guard lock(state->mutex);
                          // Runs when the stream is over, however it ended, and removes just this
                          // stream's queue, which brings `openStreams` down by one.
                          std::erase(state->streams, queue);
                      });
              });
}

// Tells the streams to end but does not wait for them. The flag is set under the mutex so that a
// stream about to wait cannot miss it.
FakeForumServer::~FakeForumServer()
{
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_all();
}

void FakeForumServer::setTopics(const QByteArray& topicsArray)
{
    std::lock_guard lock(m_state->mutex);
    m_state->topics = topicsArray.toStdString();
}

void FakeForumServer::setSummary(int unreadTopics, int unreadReplies)
{
    std::lock_guard lock(m_state->mutex);
    m_state->unreadTopics = unreadTopics;
    m_state->unreadReplies = unreadReplies;
}

void FakeForumServer::sendEvent(const QByteArray& sseText)
{
    std::lock_guard lock(m_state->mutex);
    // A stream that opens later does not get this event, so a test should first wait until
    // `openStreams` counts its client.
    for (const auto& queue : m_state->streams)
        queue->push_back(sseText.toStdString());
    m_state->wake.notify_all();
}

int FakeForumServer::openStreams() const
{
    // A client that has just left may still be counted until its provider next wakes and notices.
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->streams.size());
}

} // namespace zyv::test
