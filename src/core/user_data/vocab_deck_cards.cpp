/*
 * Turns a word offered for a deck into a stored card. `enrichVocabCandidate` fills its gaps from
 * the lexicon, then `writeVocabDeckCard` looks for a card with the same key, merges the two
 * through `vocabDeckCardFor` and saves the result. Throughout, newer text wins unless it is blank.
 */
#include "core/user_data/vocab_deck_cards.h"

#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "platform/crypto/crypto.h"

namespace zyv {

// Treats missing, empty and whitespace-only text alike, so "  logos " becomes "logos" and "   "
// becomes nothing.
std::optional<QString> blankToNull(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> firstText(const std::optional<QString>& first, const std::optional<QString>& second)
{
    if (auto value = blankToNull(first))
        return value;
    return blankToNull(second);
}

// Yields nothing when the key cannot be normalised or the lexicon has no entry. The candidate is
// taken by value because the coroutine still reads it after the wait; `lookup` must not be null.
QCoro::Task<std::optional<VocabDeckCandidate>> enrichVocabCandidate(VocabDeckLexiconLookup* lookup,
                                                                    VocabDeckCandidate candidate)
{
    const auto key = normalizeVocabStrongsKey(candidate.strongsKey);
    if (!key)
        co_return std::nullopt;
    const auto entry = co_await lookup->candidateForStrong(*key, candidate.source);
    if (!entry)
        co_return std::nullopt;
    VocabDeckCandidate merged = candidate;
    // The entry may answer under a different key, which then wins; the requested key is the
    // fallback if that one does not normalise.
    merged.strongsKey = normalizeVocabStrongsKey(entry->strongsKey).value_or(*key);
    merged.language = candidate.language ? candidate.language : entry->language;
    merged.lemma = firstText(candidate.lemma, entry->lemma);
    merged.originalWord = firstText(candidate.originalWord, entry->originalWord);
    merged.gloss = firstText(candidate.gloss, entry->gloss);
    merged.morphology = firstText(candidate.morphology, entry->morphology);
    merged.transliteration = firstText(candidate.transliteration, entry->transliteration);
    merged.sampleReference = firstText(candidate.sampleReference, entry->sampleReference);
    merged.sampleWordId = candidate.sampleWordId ? candidate.sampleWordId : entry->sampleWordId;
    merged.bookId = candidate.bookId ? candidate.bookId : entry->bookId;
    merged.chapter = candidate.chapter ? candidate.chapter : entry->chapter;
    merged.verse = candidate.verse ? candidate.verse : entry->verse;
    merged.wordNum = candidate.wordNum ? candidate.wordNum : entry->wordNum;
    co_return merged;
}

// Builds the card without touching the repository. With `existing`, the id, creation time and any
// values not supplied anew carry over.
VocabDeckItem vocabDeckCardFor(const QString& deckId, const VocabDeckCandidate& enriched,
                               const std::optional<VocabDeckItem>& existing, const std::optional<QString>& notes,
                               std::optional<int64_t> sortOrder, const UtcTime& now)
{
    const VocabDeckItem* old = existing ? &*existing : nullptr;
    const auto previous = [old](std::optional<QString> VocabDeckItem::*field) {
        return old ? old->*field : std::optional<QString>();
    };
    VocabDeckItem card;
    card.itemId = old ? old->itemId : crypto::uuidV4();
    card.deckId = deckId;
    card.strongsKey = enriched.strongsKey;
    card.lemma = firstText(enriched.lemma, previous(&VocabDeckItem::lemma));
    card.gloss = firstText(enriched.gloss, previous(&VocabDeckItem::gloss));
    card.morphology = firstText(enriched.morphology, previous(&VocabDeckItem::morphology));
    card.transliteration = firstText(enriched.transliteration, previous(&VocabDeckItem::transliteration));
    card.sampleReference = firstText(enriched.sampleReference, previous(&VocabDeckItem::sampleReference));
    card.sampleWordId = enriched.sampleWordId ? std::optional<int64_t>(*enriched.sampleWordId)
                                              : (old ? old->sampleWordId : std::nullopt);
    // Blank notes keep the old ones, so passing "" does not clear them.
    card.notes = firstText(notes, previous(&VocabDeckItem::notes));
    // An explicit 0 counts as a position; only an absent value falls back to the old order.
    card.sortOrder = sortOrder ? *sortOrder : (old ? old->sortOrder : 0);
    card.addedFrom = toWireId(enriched.source);
    card.createdAt = old ? old->createdAt : now;
    card.updatedAt = now;
    return card;
}

VocabDeckItem writeVocabDeckCard(VocabDeckRepository& decks, const QString& deckId, const VocabDeckCandidate& enriched,
                                 const std::optional<QString>& notes, std::optional<int64_t> sortOrder, const UtcTime& now)
{
    // The search uses the key exactly as given, so it must already be normalised. Finding the old
    // card lets the save reuse its id instead of colliding with UNIQUE(deck_id, strongs_key).
    const auto existing = decks.itemByStrong(deckId, enriched.strongsKey);
    VocabDeckItem card = vocabDeckCardFor(deckId, enriched, existing, notes, sortOrder, now);
    decks.saveItem(card);
    return card;
}

} // namespace zyv
