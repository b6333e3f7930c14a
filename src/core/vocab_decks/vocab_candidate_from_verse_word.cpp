/*
 * Builds a deck candidate from one verse word in a single pass, giving up before anything is
 * filled in when the key is unusable.
 */
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"

#include "core/user_data/vocab_deck_keys.h"

namespace zyv {

std::optional<VocabDeckCandidate> vocabCandidateFromVerseWord(const VerseWord& word, const QString& referenceLabel,
                                                              VocabDeckCandidateSource source)
{
    const auto key = normalizeVocabStrongsKey(word.strongsKey);
    if (!key)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *key;
    // Derived from the normalised key rather than the word's raw one, so the two fields cannot
    // disagree.
    candidate.language = languageForVocabStrongsKey(key);
    candidate.originalWord = word.originalWord;
    candidate.gloss = word.gloss;
    candidate.morphology = word.morphology;
    candidate.transliteration = word.transliteration;
    // The id must fit an int to come through unchanged.
    candidate.sampleWordId = static_cast<int>(word.wordId);
    candidate.bookId = word.bookId;
    candidate.chapter = word.chapter;
    candidate.verse = word.verse;
    candidate.wordNum = word.wordNum;
    // With an empty label, book id 1, chapter 2, verse 3 gives "1 2:3"; a label of spaces is not
    // empty and is kept.
    candidate.sampleReference = referenceLabel.isEmpty()
        ? QStringLiteral("%1 %2:%3").arg(word.bookId).arg(word.chapter).arg(word.verse)
        : referenceLabel;
    candidate.source = source;
    return candidate;
}

} // namespace zyv
