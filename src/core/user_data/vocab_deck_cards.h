#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "core/user_data/vocab_deck_records.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

class VocabDeckLexiconLookup;
class VocabDeckRepository;

// How a word becomes a card, shared by the add-to-deck service and CSV import: first the candidate
// is checked and completed from the lexicon (awaited, nothing written), then the card is written
// over any card of the same key in the deck (live or removed), so it is updated, never doubled.

// None and blank texts are none; others are trimmed.
std::optional<QString> blankToNull(const std::optional<QString>& text);
// The first of the two that is not blank, trimmed.
std::optional<QString> firstText(const std::optional<QString>& first, const std::optional<QString>& second);

// The candidate with the stored key form (the lexicon's, such as H0001 for H1) and the lexicon's
// details where the candidate has none; none when the key is not a deck key or the lexicon does
// not know it.
QCoro::Task<std::optional<VocabDeckCandidate>> enrichVocabCandidate(VocabDeckLexiconLookup* lookup,
                                                                    VocabDeckCandidate candidate);

// The card an enriched candidate makes in a deck, over the deck's existing card of that key.
VocabDeckItem vocabDeckCardFor(const QString& deckId, const VocabDeckCandidate& enriched,
                               const std::optional<VocabDeckItem>& existing, const std::optional<QString>& notes,
                               std::optional<int64_t> sortOrder, const UtcTime& now);

// Reads the existing card, builds the new one and saves it; gives the saved card.
VocabDeckItem writeVocabDeckCard(VocabDeckRepository& decks, const QString& deckId, const VocabDeckCandidate& enriched,
                                 const std::optional<QString>& notes, std::optional<int64_t> sortOrder, const UtcTime& now);

} // namespace zyv
