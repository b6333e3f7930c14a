#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "models/verse_word.h"

#include <QString>

#include <optional>

namespace zyv {

// The deck candidate of a corpus word: its key in the deck's strict form with the key's language,
// the word's own texts as they stand and its place in the text. The reference defaults to
// "<book id> <chapter>:<verse>". None when the word's key does not normalise. The lemma stays
// empty: the add service fills it from the lexicon.
std::optional<VocabDeckCandidate> vocabCandidateFromVerseWord(
    const VerseWord& word, const QString& referenceLabel = {},
    VocabDeckCandidateSource source = VocabDeckCandidateSource::read);

} // namespace zyv
