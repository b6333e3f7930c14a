/*
 * Exchanges decks with the sharing API over HTTP and brings the local store in line. JSON readers
 * turn answers into decks and cards, the transport builds the paths and bodies and sends them, and
 * the service fetches the token, calls the transport and saves the outcome. Local writes come
 * after the server's answer has been read, so a failed request leaves the local deck as it was. A
 * failed status or a refused key ends in SharedVocabDeckException, a field of the wrong type in
 * ZYVResponseFormatError.
 */
#include "core/vocab_decks/shared_vocab_deck_service.h"

#include "platform/http/zyv_http_client.h"
#include "core/auth/access_token_store.h"
#include "core/user_data/vocab_deck_repository.h"
#include "platform/crypto/crypto.h"

#include <QUrl>

namespace zyv {

namespace {

// Origin given to copied cards, by both ways of copying, when the server names none.
const QString kSharedDeckCopy = QStringLiteral("shared_deck_copy");

// Being [[noreturn]], it ends the reader that calls it, which is why the readers below can use the
// value right after their check.
[[noreturn]] void malformed(const char* key, const char* kind)
{
    throw ZYVResponseFormatError(std::string("Shared deck answer: \"") + key + "\" must be " + kind + ".");
}

using jsonutil::member;

// A missing field and one of another type fail alike; an empty text is accepted.
QString requiredText(const json& doc, const char* key)
{
    const json* v = member(doc, key);
    if (!v || !v->is_string())
        malformed(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

// Absence is fine, a wrong type is not: a number in "gloss" fails the whole answer instead of
// being dropped.
std::optional<QString> deckText(const json& doc, const char* key)
{
    const json* v = member(doc, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        malformed(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

// Accepts 3, but neither "3" nor 3.0, which JSON parsing keeps as a floating-point number.
std::optional<int64_t> optionalInteger(const json& doc, const char* key)
{
    const json* v = member(doc, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        malformed(key, "an integer");
    return v->get<int64_t>();
}

// Times are ISO-8601 texts; anything else, or text that does not parse, is no time.
std::optional<UtcTime> optionalTime(const json& doc, const char* key)
{
    const json* v = member(doc, key);
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : UtcTime::parse(text);
}

// A list of objects; a missing or non-list value is empty, entries that are not objects are skipped.
std::vector<const json*> objectsOf(const json& doc, const char* key)
{
    // The pointers lead into doc, so the document must outlive the list; calling this on a
    // temporary would leave them dangling.
    std::vector<const json*> out;
    const json* list = member(doc, key);
    if (!list || !list->is_array())
        return out;
    for (const auto& entry : *list) {
        if (entry.is_object())
            out.push_back(&entry);
    }
    return out;
}

// A key or id as one path segment. Blank, "." and ".." would name another resource.
QString pathSegment(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        throw SharedVocabDeckException(QStringLiteral("Shared deck not found."));
    // Encoding keeps the key within its segment: "a/b" becomes "a%2Fb" and cannot add a level to
    // the path.
    return QString::fromUtf8(QUrl::toPercentEncoding(trimmed));
}

// Prefers the server's own "detail" text. A body that is not JSON, or a detail that is blank or
// not a text, falls back to the status, as in "Shared deck request failed with status 503."
QString errorMessage(const ZYVHttpResponse& response)
{
    if (const auto doc = jsonutil::tryParse(response.body.toUtf8()); doc && doc->is_object()) {
        const auto it = doc->find("detail");
        if (it != doc->end() && it->is_string()) {
            const QString detail = QString::fromStdString(it->get<std::string>()).trimmed();
            if (!detail.isEmpty())
                return detail;
        }
    }
    return QStringLiteral("Shared deck request failed with status %1.").arg(response.statusCode);
}

// An empty token counts as signed out, just like none.
bool isSignedIn(const std::optional<QString>& token) { return token && !token->isEmpty(); }

} // namespace

// Only the key is required. A card without a sort order gets 0, so several such cards share one
// position.
SharedVocabDeckItem SharedVocabDeckItem::fromJson(const json& doc)
{
    SharedVocabDeckItem item;
    item.strongsKey = requiredText(doc, "strongsKey");
    item.lemma = deckText(doc, "lemma");
    item.gloss = deckText(doc, "gloss");
    item.morphology = deckText(doc, "morphology");
    item.transliteration = deckText(doc, "transliteration");
    item.sampleReference = deckText(doc, "sampleReference");
    item.notes = deckText(doc, "notes");
    item.sortOrder = optionalInteger(doc, "sortOrder").value_or(0);
    return item;
}

SharedVocabDeck SharedVocabDeck::fromJson(const json& doc)
{
    if (!doc.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    SharedVocabDeck deck;
    deck.sharedDeckId = requiredText(doc, "sharedDeckId");
    deck.name = requiredText(doc, "name");
    deck.description = deckText(doc, "description");
    deck.language = optionalLanguageFromId(deckText(doc, "language"));
    deck.defaultFormSource = vocabPromptModeFromId(deckText(doc, "defaultFormSource"));
    deck.studyOrderMode = vocabDeckStudyOrderModeFromId(deckText(doc, "studyOrderMode"));
    // Kept as the server's text here; publishDeck converts it when it updates the local deck.
    deck.visibility = deckText(doc, "visibility").value_or(QStringLiteral("unlisted"));
    deck.shareSlug = deckText(doc, "shareSlug");
    // Taken from the answer, not counted from the items, so the two can differ.
    deck.itemCount = optionalInteger(doc, "itemCount").value_or(0);
    optionalInteger(doc, "copiedCount");   // checked, not kept
    // An entry that is an object but lacks its key throws and fails the whole deck, unlike the
    // non-object entries, which are skipped.
    for (const json* entry : objectsOf(doc, "items"))
        deck.items.push_back(SharedVocabDeckItem::fromJson(*entry));
    return deck;
}

// Reads the copy the server made for a signed-in user. The caller supplies now, which stands in
// for missing times.
CopiedSharedVocabDeck CopiedSharedVocabDeck::fromJson(const json& doc, const UtcTime& now)
{
    if (!doc.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    CopiedSharedVocabDeck copy;
    VocabDeck& d = copy.deck;
    d.deckId = requiredText(doc, "deckId");
    d.ownerUserId = deckText(doc, "ownerUserId");
    d.name = requiredText(doc, "name");
    d.description = deckText(doc, "description");
    d.language = optionalLanguageFromId(deckText(doc, "language"));
    d.defaultPromptMode = vocabPromptModeFromId(deckText(doc, "defaultFormSource"));
    d.studyOrderMode = vocabDeckStudyOrderModeFromId(deckText(doc, "studyOrderMode"));
    // A copy starts out private, whatever visibility the answer carries.
    d.visibility = VocabDeckVisibility::privateDeck;
    d.shareSlug = deckText(doc, "shareSlug");
    d.sourceDeckId = deckText(doc, "sourceDeckId");
    d.createdAt = optionalTime(doc, "createdAt").value_or(now);
    // Falls back to the creation time, not to now: with only "createdAt" given, the deck counts as
    // unchanged since then. The cards below follow the same rule.
    d.updatedAt = optionalTime(doc, "updatedAt").value_or(d.createdAt);
    for (const json* entry : objectsOf(doc, "items")) {
        VocabDeckItem item;
        // Ids the server leaves out are filled in: a fresh one for the card, and the copied deck's
        // own id for its deck.
        item.itemId = deckText(*entry, "itemId").value_or(crypto::uuidV4());
        item.deckId = deckText(*entry, "deckId").value_or(d.deckId);
        item.strongsKey = requiredText(*entry, "strongsKey");
        item.lemma = deckText(*entry, "lemma");
        item.gloss = deckText(*entry, "gloss");
        item.morphology = deckText(*entry, "morphology");
        item.transliteration = deckText(*entry, "transliteration");
        item.sampleReference = deckText(*entry, "sampleReference");
        item.notes = deckText(*entry, "notes");
        item.sortOrder = optionalInteger(*entry, "sortOrder").value_or(0);
        item.addedFrom = deckText(*entry, "addedFrom").value_or(kSharedDeckCopy);
        item.createdAt = optionalTime(*entry, "createdAt").value_or(now);
        item.updatedAt = optionalTime(*entry, "updatedAt").value_or(item.createdAt);
        copy.items.push_back(std::move(item));
    }
    return copy;
}

// Transport

HttpSharedVocabDeckTransport::HttpSharedVocabDeckTransport(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : m_config(std::move(config)), m_timeout(timeout)
{
}

// The parameters are taken by value because the coroutine outlives the caller's arguments while it
// waits for the network.
QCoro::Task<json> HttpSharedVocabDeckTransport::request(QString path, QString method, std::optional<QString> bearerToken,
                                                        std::optional<json> body,
                                                        QList<QPair<QString, QString>> queryParameters)
{
    PackageZYVHttpClient client(m_config);
    ZYVHttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("application/json")}};
    // Without a token the header is left out altogether, so public reads go out anonymously.
    if (bearerToken && !bearerToken->isEmpty())
        headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *bearerToken);
    ZYVHttpResponse response;
    // The client belongs to this one request and is closed on both ways out; the catch block
    // closes it before passing the error on unchanged.
    try {
        response = co_await client.request(method, m_config.endpoint(path, queryParameters), headers, std::move(body),
                                           m_timeout);
    } catch (...) {
        client.close();
        throw;
    }
    client.close();
    // Checked before the body is read as a result, since a failed answer may hold an error text or
    // no JSON at all.
    if (!response.isSuccess())
        throw SharedVocabDeckException(errorMessage(response));
    co_return response.jsonObject();
}

QCoro::Task<std::vector<SharedVocabDeck>> HttpSharedVocabDeckTransport::sharedDecks(std::optional<QString> query)
{
    QList<QPair<QString, QString>> parameters;
    // A blank search sends no "q" at all, and surrounding spaces are trimmed from the others.
    if (query && !query->trimmed().isEmpty())
        parameters.append({QStringLiteral("q"), query->trimmed()});
    // Kept in a local variable because objectsOf returns pointers into it.
    const json answer = co_await request(QStringLiteral("/vocab-decks/shared"), QStringLiteral("GET"), std::nullopt,
                                         std::nullopt, parameters);
    std::vector<SharedVocabDeck> decks;
    for (const json* entry : objectsOf(answer, "decks"))
        decks.push_back(SharedVocabDeck::fromJson(*entry));
    co_return decks;
}

QCoro::Task<SharedVocabDeck> HttpSharedVocabDeckTransport::sharedDeck(QString shareKey)
{
    // A key that pathSegment refuses throws inside the coroutine, so the error reaches whoever
    // awaits the task.
    const QString path = QStringLiteral("/vocab-decks/shared/") + pathSegment(shareKey);
    co_return SharedVocabDeck::fromJson(co_await request(path));
}

QCoro::Task<CopiedSharedVocabDeck> HttpSharedVocabDeckTransport::copySharedDeck(QString shareKey, QString accessToken,
                                                                                UtcTime now)
{
    const QString path = QStringLiteral("/vocab-decks/shared/") + pathSegment(shareKey) + QStringLiteral("/copy");
    // A POST without a body: the path names the deck and the token says whose copy it is.
    co_return CopiedSharedVocabDeck::fromJson(co_await request(path, QStringLiteral("POST"), accessToken), now);
}

QCoro::Task<SharedVocabDeck> HttpSharedVocabDeckTransport::publishDeck(VocabDeck deck, std::vector<VocabDeckItem> items,
                                                                       VocabDeckVisibility visibility,
                                                                       QString accessToken)
{
    const QString path = QStringLiteral("/vocab-decks/") + pathSegment(deck.deckId) + QStringLiteral("/publish");
    json body = json::object();
    // Sent apart from the deck, whose own row may still say private when it is first published.
    body["visibility"] = toWireId(visibility).toStdString();
    // Sent only when the deck has one; a blank slug is left out instead of being sent as an empty
    // text.
    const QString slug = deck.shareSlug.value_or(QString()).trimmed();
    if (!slug.isEmpty())
        body["shareSlug"] = slug.toStdString();
    // The deck and its cards go out as their stored columns, so a change to toMap() also changes
    // what is sent.
    body["deck"] = rowfields::columnsToJson(deck.toMap());
    json cards = json::array();
    for (const auto& item : items)
        cards.push_back(rowfields::columnsToJson(item.toMap()));
    body["items"] = std::move(cards);
    co_return SharedVocabDeck::fromJson(co_await request(path, QStringLiteral("POST"), accessToken, std::move(body)));
}

QCoro::Task<SharedVocabDeck> HttpSharedVocabDeckTransport::unpublishDeck(QString deckId, QString accessToken)
{
    const QString path = QStringLiteral("/vocab-decks/") + pathSegment(deckId) + QStringLiteral("/unpublish");
    // The answer must be a readable shared deck even though unpublishDeck in the service ignores
    // it; a malformed one still counts as a failure.
    co_return SharedVocabDeck::fromJson(co_await request(path, QStringLiteral("POST"), accessToken));
}

// Service

SharedVocabDeckService::SharedVocabDeckService(VocabDeckRepository& decks, HttpSharedVocabDeckTransport transport,
                                               TokenReader tokens, Clock clock)
    : m_decks(decks), m_transport(std::move(transport)), m_tokens(std::move(tokens)), m_clock(std::move(clock))
{
}

// A token reader given to the constructor takes precedence; without one the stored access token is
// read.
QCoro::Task<std::optional<QString>> SharedVocabDeckService::token()
{
    if (m_tokens)
        return m_tokens();
    return readAccessToken();
}

QCoro::Task<std::vector<SharedVocabDeck>> SharedVocabDeckService::sharedDecks(std::optional<QString> query)
{
    // The query moves into the transport's coroutine, which owns it while the request runs.
    return m_transport.sharedDecks(std::move(query));
}

QCoro::Task<SharedVocabDeck> SharedVocabDeckService::sharedDeck(QString shareKey)
{
    return m_transport.sharedDeck(std::move(shareKey));
}

QCoro::Task<VocabDeck> SharedVocabDeckService::copySharedDeckToLocal(QString shareKey)
{
    pathSegment(shareKey);   // a key that names no deck is refused before anything is sent
    const auto accessToken = co_await token();
    CopiedSharedVocabDeck copy;
    // Signed in, the server makes the copy and supplies its ids. Signed out, the shared deck is
    // only read, and the copy is built here with new ids.
    if (isSignedIn(accessToken)) {
        copy = co_await m_transport.copySharedDeck(shareKey, *accessToken, m_clock());
    } else {
        const SharedVocabDeck shared = co_await m_transport.sharedDeck(shareKey);
        // Read once after the download, so the deck and its cards carry the same time.
        const UtcTime now = m_clock();
        VocabDeck& d = copy.deck;
        d.deckId = crypto::uuidV4();
        d.name = shared.name;
        d.description = shared.description;
        d.language = shared.language;
        d.defaultPromptMode = shared.defaultFormSource;
        d.studyOrderMode = shared.studyOrderMode;
        d.visibility = VocabDeckVisibility::privateDeck;
        // Remembers which shared deck the copy came from. The share slug is not taken over, as it
        // belongs to the original.
        d.sourceDeckId = shared.sharedDeckId;
        d.createdAt = now;
        d.updatedAt = now;
        for (const auto& sharedItem : shared.items) {
            VocabDeckItem item;
            item.itemId = crypto::uuidV4();
            // Ties the card to the new local deck; the shared deck's id would leave it outside the
            // copy.
            item.deckId = d.deckId;
            item.strongsKey = sharedItem.strongsKey;
            item.lemma = sharedItem.lemma;
            item.gloss = sharedItem.gloss;
            item.morphology = sharedItem.morphology;
            item.transliteration = sharedItem.transliteration;
            item.sampleReference = sharedItem.sampleReference;
            item.notes = sharedItem.notes;
            item.sortOrder = sharedItem.sortOrder;
            item.addedFrom = kSharedDeckCopy;
            item.createdAt = now;
            item.updatedAt = now;
            copy.items.push_back(std::move(item));
        }
    }
    // The deck and its cards land together: a failed card never leaves an empty copy behind.
    m_decks.transaction([&] {
        // The deck goes first, so that it exists by the time its cards are saved.
        m_decks.saveDeck(copy.deck);
        m_decks.saveItems(copy.items);
    });
    co_return copy.deck;
}

QCoro::Task<VocabDeck> SharedVocabDeckService::publishDeck(VocabDeck deck)
{
    const auto accessToken = co_await token();
    if (!isSignedIn(accessToken))
        throw SharedVocabDeckException(QStringLiteral("Sign in before sharing a deck."));
    // Publishing a private deck makes it public, while any other visibility is requested as it
    // stands.
    const VocabDeckVisibility visibility =
        deck.visibility == VocabDeckVisibility::privateDeck ? VocabDeckVisibility::publicDeck : deck.visibility;
    // The cards come from the local store, but the deck is the caller's copy, so the two should
    // belong to the same state.
    const SharedVocabDeck answer =
        co_await m_transport.publishDeck(deck, m_decks.items(deck.deckId), visibility, *accessToken);
    VocabDeck::Changes changes;
    changes.updatedAt = m_clock();
    // The server has the last word: the visibility in its answer is stored, not the one requested.
    changes.visibility = vocabDeckVisibilityFromId(answer.visibility);
    // Without a slug the shared deck's id takes its place, and a later publish sends it back as
    // the share slug.
    changes.shareSlug = answer.shareSlug.value_or(answer.sharedDeckId);
    // Built from the deck passed in, not from a fresh read, so unsaved edits in it are stored too
    // and newer ones in the store are overwritten.
    const VocabDeck updated = deck.copyWith(changes);
    m_decks.saveDeck(updated);
    co_return updated;
}

QCoro::Task<VocabDeck> SharedVocabDeckService::unpublishDeck(VocabDeck deck)
{
    const auto accessToken = co_await token();
    if (!isSignedIn(accessToken))
        throw SharedVocabDeckException(QStringLiteral("Sign in before changing sharing."));
    // Awaited before the local change: if the server refuses, the exception leaves the deck marked
    // as shared here.
    co_await m_transport.unpublishDeck(deck.deckId, *accessToken);
    VocabDeck::Changes changes;
    changes.updatedAt = m_clock();
    changes.visibility = VocabDeckVisibility::privateDeck;
    // The old slug goes together with the visibility, so publishing again starts without asking
    // for it.
    changes.clearShareSlug = true;
    const VocabDeck updated = deck.copyWith(changes);
    m_decks.saveDeck(updated);
    co_return updated;
}

} // namespace zyv
