#pragma once

#include "core/forum/forum_records.h"
#include "platform/http/zyv_api_config.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/countdown.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QNetworkReply;

namespace zyv {

class CredentialStore;

// One event of the forum's server-sent stream.
struct ForumEvent {
    QString type = QStringLiteral("message");
    json payload = json::object();
    std::optional<QString> id;

    // The summary under "summary", or the payload itself for "forum_summary"; none otherwise.
    // Throws RecordError when a counter is not an integer.
    std::optional<ForumSummary> summary() const;
    // id, type and the payload's revision joined by colons: an event read twice is handled once.
    QString stableKey() const;
    std::optional<QString> topicId() const;
};

// A stream that cannot be read on: text that is not UTF-8, data that is not JSON, a line past the
// limit. It ends the connection.
class ForumStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoder's state between the lines of one answer.
struct SseDecoderState {
    std::vector<QString> data;
    QString type = QStringLiteral("message");
    std::optional<QString> id;
};

// One line (its end removed) read on: the event that it completes, if any. Pure; throws
// ForumStreamError.
std::optional<ForumEvent> decodeSseLine(SseDecoderState& state, const QByteArray& line);
// The events of whole lines; an event no empty line ended is dropped.
std::vector<ForumEvent> decodeSse(const std::vector<QByteArray>& lines);

// Splits the bytes of an answer into lines at LF, CR or CRLF, whichever way the pieces arrive: a
// CR at the end of one piece and the LF at the start of the next are one line end.
class SseLineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    // The lines that this piece completes; throws ForumStreamError for a line over the limit.
    std::vector<QByteArray> push(const QByteArray& piece);

private:
    QByteArray m_pending;
    bool m_afterCr = false;
};

// Keeps the forum's event stream open while it runs: reads the token, connects, decodes, and
// connects again: at once after a stream that delivered an event, after `retryDelay` otherwise
// (no token, a refusal, a failure, a stream that ended without an event).
class RemoteForumEventClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryDelay{5000};
    using EventHandler = std::function<void(const ForumEvent&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    explicit RemoteForumEventClient(ZYVApiConfig config, std::unique_ptr<Countdown> countdown = nullptr,
                                    CredentialStore* credentials = nullptr);
    ~RemoteForumEventClient() override;

    // Runs the loop until `cancel` or `close`; one loop at a time (a second start replaces it).
    void start(EventHandler onEvent, ErrorHandler onError = {});
    // Ends the loop at once: a wait is dropped, an open connection aborted unread.
    void cancel();
    // For good.
    void close();
    bool isRunning() const { return m_running; }
    bool isClosed() const { return m_closed; }

private:
    void next();
    void waitAndRetry();
    void open(QString token);
    void readAvailable();
    void finishConnection();
    void endReply();

    ZYVApiConfig m_config;
    std::unique_ptr<Countdown> m_countdown;
    CredentialStore* m_credentials;
    EventHandler m_onEvent;
    ErrorHandler m_onError;
    bool m_running = false;
    bool m_closed = false;
    uint64_t m_generation = 0;   // moves on every start and cancel; steps of an older loop stop

    QPointer<QNetworkReply> m_reply;
    std::optional<int> m_status;
    bool m_delivered = false;
    bool m_failed = false;
    SseLineSplitter m_splitter;
    SseDecoderState m_decoder;
};

// The one subscription to the forum's events, for the key (the signed-in user) it is connected
// for. Listeners read `lastEvent` when told of a change.
class ForumEventService final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ForumEventService(ZYVApiConfig config, std::unique_ptr<Countdown> countdown = nullptr,
                               CredentialStore* credentials = nullptr);
    ~ForumEventService() override;

    // A blank key disconnects; the key already connected keeps its connection.
    void connect(const std::optional<QString>& key);
    void disconnect();
    void dispose();

    std::optional<ForumEvent> lastEvent() const { return m_lastEvent; }
    std::optional<QString> connectedKey() const { return m_key; }
    RemoteForumEventClient& client() { return *m_client; }

private:
    std::unique_ptr<RemoteForumEventClient> m_client;
    std::optional<QString> m_key;
    std::optional<ForumEvent> m_lastEvent;
};

} // namespace zyv
