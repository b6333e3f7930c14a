/*
 * Keeps a long-lived HTTP request open to the forum's event endpoint and turns its bytes into
 * events for listeners. Bytes pass through the line splitter and the line decoder, and each
 * finished event goes to the handler, which in the service stores it and notifies. The client runs
 * as a loop: read a token, open the stream, read until it ends, then reconnect at once or after a
 * delay. Cancelling raises a generation number, and work that was suspended or is in the middle of
 * delivery compares it to learn that it is stale.
 */
#include "core/forum/forum_event_service.h"

#include "core/auth/access_token_store.h"
#include "platform/async/spawn.h"
#include "platform/http/network_manager.h"
#include "platform/http/zyv_http_client.h"
#include "platform/log/log_categories.h"

#include <QCoroTask>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

namespace zyv {

namespace {

// Times are read only from non-empty texts; a number is no time.
std::optional<UtcTime> eventSummaryTime(const json& doc, const char* key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return UtcTime::parse(QString::fromStdString(it->get<std::string>()));
}

// The summary reader's counters and revision, with times read only from non-empty texts.
ForumSummary eventSummaryFromJson(const json& doc)
{
    ForumSummary s = forumwire::summaryFromJson(doc);
    s.latestTopicAt = eventSummaryTime(doc, "latestTopicAt");
    s.latestReplyAt = eventSummaryTime(doc, "latestReplyAt");
    s.latestActivityAt = eventSummaryTime(doc, "latestActivityAt");
    return s;
}

QString eventMemberText(const json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return QString();
    return jsonutil::toQString(*it);
}

// A failed credential read becomes "no token", so the loop waits and tries again instead of ending
// with an exception.
QCoro::Task<std::optional<QString>> eventStreamToken(CredentialStore* credentials)
{
    try {
        co_return co_await readAccessToken(credentials);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

// An object under "summary" wins whatever the event type is. Without one, a forum_summary event is
// itself the summary, so its whole payload is read.
std::optional<ForumSummary> ForumEvent::summary() const
{
    const auto it = payload.find("summary");
    if (it != payload.end() && it->is_object())
        return eventSummaryFromJson(*it);
    if (type == QLatin1String("forum_summary"))
        return eventSummaryFromJson(payload);
    return std::nullopt;
}

// Absent parts stay as empty text between the colons: id 7, type forum_summary and revision 12
// give "7:forum_summary:12", and without id and revision the key is ":forum_summary:".
QString ForumEvent::stableKey() const
{
    return id.value_or(QString()) + QLatin1Char(':') + type + QLatin1Char(':') + eventMemberText(payload, "revision");
}

std::optional<QString> ForumEvent::topicId() const
{
    const auto it = payload.find("topicId");
    if (it == payload.end() || it->is_null())
        return std::nullopt;
    return jsonutil::toQString(*it);
}

// Feeds one line, without its line ending, into the state. Fields only collect there; an event can
// come out only on an empty line.
std::optional<ForumEvent> decodeSseLine(SseDecoderState& state, const QByteArray& bytes)
{
    // Each line can be decoded on its own because the splitter cuts only at CR and LF, bytes that
    // never occur inside a multi-byte UTF-8 character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString line = decoder(bytes);
    if (decoder.hasError())
        throw ForumStreamError("The forum's event stream is not valid UTF-8.");
    if (line.isEmpty()) {
        std::optional<ForumEvent> event;
        if (!state.data.empty()) {
            // Several data lines form one JSON text: the lines {"a":1, and "b":2} are joined by a
            // newline and parse as a single object. JSON that is not an object is dropped quietly,
            // while text that is not JSON throws.
            QStringList joined(state.data.begin(), state.data.end());
            const auto decoded = jsonutil::tryParse(joined.join(QLatin1Char('\n')).toUtf8());
            if (!decoded)
                throw ForumStreamError("The forum's event stream sent data that is not JSON.");
            if (decoded->is_object())
                event = ForumEvent{state.type, *decoded, state.id};
        }
        // Cleared even when no data came, so an id or type never carries over into the next event.
        state = SseDecoderState();
        return event;
    }
    // A comment line leaves the state alone and may therefore stand in the middle of an event.
    if (line.startsWith(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString field = colon < 0 ? line : line.left(colon);
    QString value = colon < 0 ? QString() : line.mid(colon + 1);
    // Only one space goes: "data:  x" keeps the second. A line without a colon is a field name
    // with an empty value.
    if (value.startsWith(QLatin1Char(' ')))
        value.remove(0, 1);
    if (field == QLatin1String("id"))
        state.id = value;
    else if (field == QLatin1String("event"))
        state.type = value;
    else if (field == QLatin1String("data"))
        state.data.push_back(value);
    return std::nullopt;
}

// The state ends with the call, so a last event that no empty line follows is not returned.
std::vector<ForumEvent> decodeSse(const std::vector<QByteArray>& lines)
{
    SseDecoderState state;
    std::vector<ForumEvent> events;
    for (const QByteArray& line : lines) {
        if (auto event = decodeSseLine(state, line))
            events.push_back(std::move(*event));
    }
    return events;
}

// Returns the lines completed by this piece and keeps an unfinished tail for the next one. With
// "a\r" and then "\nb\n" the calls return "a" and "b"; were the LF not skipped, an empty line
// would appear between them and end the event too early.
std::vector<QByteArray> SseLineSplitter::push(const QByteArray& piece)
{
    std::vector<QByteArray> lines;
    for (const char c : piece) {
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue;   // the LF of a CRLF whose CR ended the previous piece
        }
        if (c == '\r' || c == '\n') {
            lines.push_back(m_pending);
            m_pending.clear();
            m_afterCr = c == '\r';
            continue;
        }
        m_pending.append(c);
        // A line of exactly kMaxLineBytes still passes. The limit keeps a stream that sends no
        // line ending from growing the buffer without bound.
        if (m_pending.size() > kMaxLineBytes)
            throw ForumStreamError("The forum's event stream sent a line that is too long.");
    }
    return lines;
}

RemoteForumEventClient::RemoteForumEventClient(ZYVApiConfig config, std::unique_ptr<Countdown> countdown,
                                               CredentialStore* credentials)
    : m_config(std::move(config)),
      m_countdown(countdown ? std::move(countdown) : std::make_unique<TimerCountdown>()),
      m_credentials(credentials)
{
    m_countdown->setOnExpired([this] { next(); });
}

RemoteForumEventClient::~RemoteForumEventClient()
{
    cancel();
}

// Ends any earlier run first, so its connection cannot feed the new handlers. After close() this
// returns without starting anything.
void RemoteForumEventClient::start(EventHandler onEvent, ErrorHandler onError)
{
    cancel();
    if (m_closed)
        return;
    m_onEvent = std::move(onEvent);
    m_onError = std::move(onError);
    m_running = true;
    next();
}

// Raising the generation is what stops a token read already under way, since that read cannot be
// called back.
void RemoteForumEventClient::cancel()
{
    ++m_generation;
    m_running = false;
    m_countdown->stop();
    endReply();
}

void RemoteForumEventClient::close()
{
    m_closed = true;
    cancel();
}

void RemoteForumEventClient::endReply()
{
    if (!m_reply)
        return;
    // The member is cleared and the signals are disconnected before abort(), because abort() emits
    // finished at once and would re-enter finishConnection. The reply may be the sender of the
    // signal being handled, hence deleteLater rather than delete.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    QObject::disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void RemoteForumEventClient::waitAndRetry()
{
    if (m_running && !m_closed)
        m_countdown->start(kRetryDelay);
}

void RemoteForumEventClient::next()
{
    if (!m_running || m_closed)
        return;
    const uint64_t generation = m_generation;
    // The values are passed as parameters because a coroutine copies those into its frame, while
    // captures would die with the temporary lambda. After the await the client may be gone,
    // cancelled or restarted, so the pointer and the generation are checked before it is used.
    spawn([](QPointer<RemoteForumEventClient> self, uint64_t generation,
             CredentialStore* credentials) -> QCoro::Task<> {
        const auto token = co_await eventStreamToken(credentials);
        if (!self || self->m_generation != generation || !self->m_running)
            co_return;
        // Having no token does not end the loop; it is asked for again after the delay.
        if (!token || token->isEmpty())
            self->waitAndRetry();
        else
            self->open(*token);
    }(this, generation, m_credentials),
          "forum event stream");
}

void RemoteForumEventClient::open(QString token)
{
    const QUrl url = m_config.endpoint(QStringLiteral("/forum/events"));
    // The token never travels in the clear except to this machine.
    if (url.isEmpty() || (url.scheme() != QLatin1String("https") && !isLoopbackHost(url.host()))) {
        waitAndRetry();
        return;
    }
    QNetworkRequest request(url);
    // Redirects are not followed, so the authorization header goes to the checked address only. A
    // redirect answer then counts as a refusal, as its status is not 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Zero turns the transfer timeout off; an event stream may be silent for long stretches.
    request.setTransferTimeout(0);
    request.setRawHeader("accept", "text/event-stream");
    request.setRawHeader("cache-control", "no-cache");
    request.setRawHeader("authorization", (QStringLiteral("Bearer ") + token).toUtf8());
    // Everything kept per connection is reset before the request, so half a line or half an event
    // from a dropped stream is not joined to the new one.
    m_status.reset();
    m_delivered = false;
    m_failed = false;
    m_splitter = SseLineSplitter();
    m_decoder = SseDecoderState();
    m_reply = http::threadNetworkManager().get(request);
    QObject::connect(m_reply, &QNetworkReply::readyRead, this, &RemoteForumEventClient::readAvailable);
    QObject::connect(m_reply, &QNetworkReply::finished, this, &RemoteForumEventClient::finishConnection);
}

void RemoteForumEventClient::readAvailable()
{
    if (!m_reply)
        return;
    if (!m_status) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            m_status = status.toInt();
    }
    const QByteArray piece = m_reply->readAll();
    // An unset status also compares unequal to 200, so bytes without a known status are not
    // decoded.
    if (m_status != 200 || m_failed)
        return;   // a refusal's body is drained and thrown away
    const uint64_t generation = m_generation;
    try {
        for (const QByteArray& line : m_splitter.push(piece)) {
            auto event = decodeSseLine(m_decoder, line);
            if (!event)
                continue;
            // Only a decoded event counts as delivery; comment lines alone do not earn an
            // immediate reconnect.
            m_delivered = true;
            if (m_onEvent)
                m_onEvent(*event);
            // A listener may have cancelled or restarted the loop.
            if (m_generation != generation)
                return;
        }
    } catch (const ForumStreamError& error) {
        m_failed = true;
        qCInfo(lcServices).noquote() << "forum events:" << error.what();
        if (m_onError)
            m_onError(QString::fromUtf8(error.what()));
        // The error handler may have cancelled or restarted the client too, and the reply held now
        // would then belong to the newer run.
        if (m_generation != generation)
            return;
        endReply();
        // Ended by the client: decide as for any end of a stream.
        if (m_delivered)
            next();
        else
            waitAndRetry();
    }
}

void RemoteForumEventClient::finishConnection()
{
    if (!m_reply)
        return;
    // Picks up bytes that are still unread when the stream ends.
    readAvailable();
    if (!m_reply)
        return;   // ended by an error or a listener
    const bool answered = m_status.has_value();
    const bool ok = answered && *m_status == 200;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    QObject::disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    if (!answered)
        qCInfo(lcServices) << "forum events: connection failed";
    // At once only after a stream that delivered something: a server that answers and closes at
    // once is otherwise asked again every few milliseconds.
    if (ok && m_delivered)
        next();
    else
        waitAndRetry();
}

ForumEventService::ForumEventService(ZYVApiConfig config, std::unique_ptr<Countdown> countdown,
                                     CredentialStore* credentials)
    : m_client(std::make_unique<RemoteForumEventClient>(std::move(config), std::move(countdown), credentials))
{
}

ForumEventService::~ForumEventService() = default;

// The key is not sent to the server; it only decides whether the stream must restart. Repeating
// the same key, surrounding spaces aside, leaves a running stream alone, and a blank key
// disconnects.
void ForumEventService::connect(const std::optional<QString>& key)
{
    const QString trimmed = key.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        disconnect();
        return;
    }
    if (m_key == trimmed && m_client->isRunning())
        return;
    disconnect();
    if (m_client->isClosed())
        return;
    m_key = trimmed;
    m_client->start([this](const ForumEvent& event) {
        // Stored before the notification, so a listener that reads the last event sees this one.
        m_lastEvent = event;
        notifyListeners();
    });
}

// The last event is kept; only the key and the stream go.
void ForumEventService::disconnect()
{
    m_client->cancel();
    m_key.reset();
}

// Final, unlike disconnect(): a closed client refuses to start, so later calls to connect() do
// nothing.
void ForumEventService::dispose()
{
    disconnect();
    m_client->close();
}

} // namespace zyv

#include "moc_forum_event_service.cpp"
