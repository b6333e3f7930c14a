/*
 * Creates decks and turns candidates into cards. A candidate is first completed by
 * enrichVocabCandidate with the lexicon lookup, and only an accepted one goes on to
 * writeVocabDeckCard and the deck store. The store and the lookup are held by reference, so both
 * must outlive the service and its running tasks.
 */
#include "core/vocab_decks/add_to_vocab_deck_service.h"

#include "core/user_data/vocab_deck_cards.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "platform/crypto/crypto.h"

namespace zyv {

LexiconAddToVocabDeckService::LexiconAddToVocabDeckService(VocabDeckRepository& decks, VocabDeckLexiconLookup& lookup,
                                                           Clock clock)
    : m_decks(decks), m_lookup(lookup), m_clock(std::move(clock))
{
}

VocabDeck LexiconAddToVocabDeckService::createDeck(const QString& name, const DeckSettings& settings)
{
    // One reading of the clock serves both times, so a new deck starts with equal created and
    // updated times.
    const UtcTime now = m_clock();
    VocabDeck deck;
    deck.deckId = crypto::uuidV4();
    deck.name = name.trimmed().isEmpty() ? QStringLiteral("Untitled Deck") : name.trimmed();
    deck.description = blankToNull(settings.description);
    deck.language = settings.language;
    deck.defaultPromptMode = settings.defaultPromptMode;
    deck.studyOrderMode = settings.studyOrderMode;
    deck.visibility = settings.visibility;
    deck.createdAt = now;
    deck.updatedAt = now;
    m_decks.saveDeck(deck);
    return deck;
}

QCoro::Task<std::optional<VocabDeckItem>> LexiconAddToVocabDeckService::addCandidate(QString deckId,
                                                                                   VocabDeckCandidate candidate,
                                                                                   std::optional<QString> notes,
                                                                                   std::optional<int64_t> sortOrder)
{
    const auto enriched = co_await enrichVocabCandidate(&m_lookup, std::move(candidate));
    if (!enriched)
        co_return std::nullopt;
    // The clock is read after the lookup has finished, so the card carries the time of its write,
    // not of the request.
    co_return writeVocabDeckCard(m_decks, deckId, *enriched, notes, sortOrder, m_clock());
}

QCoro::Task<std::vector<VocabDeckItem>> LexiconAddToVocabDeckService::addCandidates(QString deckId,
                                                                                   std::vector<VocabDeckCandidate> candidates)
{
    std::vector<VocabDeckItem> saved;
    for (auto& candidate : candidates) {
        // Awaited one at a time, which keeps the saved cards in input order. Positions may shift
        // against the input, since refused candidates leave no gap.
        auto card = co_await addCandidate(deckId, std::move(candidate));
        if (card)
            saved.push_back(std::move(*card));
    }
    co_return saved;
}

QCoro::Task<std::optional<VocabDeckCandidate>> LexiconAddToVocabDeckService::candidateForStrong(QString strongsKey,
                                                                                              VocabDeckCandidateSource source)
{
    // Passes on the lookup's own task; this function is not a coroutine itself.
    return m_lookup.candidateForStrong(std::move(strongsKey), source);
}

} // namespace zyv
