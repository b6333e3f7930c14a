#pragma once

#include "platform/http/zyv_api_config.h"
#include "core/user_data/vocab_deck_records.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zyv {

class VocabDeckRepository;

// A refusal of the shared-deck server, or a request that cannot be made (signed out, a key that
// names no deck).
class SharedVocabDeckException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct SharedVocabDeckItem {
    QString strongsKey;
    std::optional<QString> lemma;
    std::optional<QString> gloss;
    std::optional<QString> morphology;
    std::optional<QString> transliteration;
    std::optional<QString> sampleReference;
    std::optional<QString> notes;
    int64_t sortOrder = 0;

    static SharedVocabDeckItem fromJson(const json& doc);
};

// A published deck as the server describes it.
struct SharedVocabDeck {
    QString sharedDeckId;
    QString name;
    std::optional<QString> description;
    std::optional<BiblicalLanguage> language;
    VocabPromptMode defaultFormSource = VocabPromptMode::lexical;
    VocabDeckStudyOrderMode studyOrderMode = VocabDeckStudyOrderMode::randomMastery;
    QString visibility = QStringLiteral("unlisted");
    std::optional<QString> shareSlug;
    int64_t itemCount = 0;
    std::vector<SharedVocabDeckItem> items;

    // Throws ZYVResponseFormatError without "sharedDeckId" or "name" texts, or with a value of the
    // wrong kind.
    static SharedVocabDeck fromJson(const json& doc);
};

// The copy of a shared deck in the learner's library: made by the server, or on the device.
struct CopiedSharedVocabDeck {
    VocabDeck deck;
    std::vector<VocabDeckItem> items;

    static CopiedSharedVocabDeck fromJson(const json& doc, const UtcTime& now);
};

// The server's JSON API under /vocab-decks. Each request uses a client of its own.
class HttpSharedVocabDeckTransport {
public:
    explicit HttpSharedVocabDeckTransport(ZYVApiConfig config,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(12));

    QCoro::Task<std::vector<SharedVocabDeck>> sharedDecks(std::optional<QString> query);
    QCoro::Task<SharedVocabDeck> sharedDeck(QString shareKey);
    QCoro::Task<CopiedSharedVocabDeck> copySharedDeck(QString shareKey, QString accessToken, UtcTime now);
    QCoro::Task<SharedVocabDeck> publishDeck(VocabDeck deck, std::vector<VocabDeckItem> items,
                                             VocabDeckVisibility visibility, QString accessToken);
    QCoro::Task<SharedVocabDeck> unpublishDeck(QString deckId, QString accessToken);

    // The answer's object of any request; a status outside 2xx fails with the server's "detail" or
    // "Shared deck request failed with status <n>.".
    QCoro::Task<json> request(QString path, QString method = QStringLiteral("GET"),
                              std::optional<QString> bearerToken = std::nullopt, std::optional<json> body = std::nullopt,
                              QList<QPair<QString, QString>> queryParameters = {});

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

// Publishing, browsing and copying decks. Browsing needs no account; publishing needs one;
// copying asks the server when signed in and builds the copy on the device otherwise. Nothing
// local changes when a request fails.
class SharedVocabDeckService {
public:
    using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;

    // Without a reader the account's token is read from the credential store at each call.
    SharedVocabDeckService(VocabDeckRepository& decks, HttpSharedVocabDeckTransport transport,
                           TokenReader tokens = {}, Clock clock = systemClock());

    QCoro::Task<std::vector<SharedVocabDeck>> sharedDecks(std::optional<QString> query = std::nullopt);
    QCoro::Task<SharedVocabDeck> sharedDeck(QString shareKey);
    // The new local deck, saved with all its cards in one transaction.
    QCoro::Task<VocabDeck> copySharedDeckToLocal(QString shareKey);
    QCoro::Task<VocabDeck> publishDeck(VocabDeck deck);
    QCoro::Task<VocabDeck> unpublishDeck(VocabDeck deck);

private:
    QCoro::Task<std::optional<QString>> token();

    VocabDeckRepository& m_decks;
    HttpSharedVocabDeckTransport m_transport;
    TokenReader m_tokens;
    Clock m_clock;
};

} // namespace zyv
