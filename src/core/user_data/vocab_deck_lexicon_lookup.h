#pragma once

#include "core/user_data/vocab_deck_candidate.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zyv {

class BibleRepository;
struct LexiconEntry;

// The candidate of a lexicon entry: the entry's key as stored (not normalised), its language from
// the key, lemma, gloss, morphology and transliteration.
VocabDeckCandidate vocabCandidateFromLexiconEntry(const LexiconEntry& entry, VocabDeckCandidateSource source);

// Finds the lexicon entry of a deck key, trying its forms with and without leading zeros.
class VocabDeckLexiconLookup {
public:
    virtual ~VocabDeckLexiconLookup() = default;
    // None for a key that is not a deck key or that the lexicon does not know; corpus errors
    // (other than "not found" on the server) reach the caller.
    virtual QCoro::Task<std::optional<VocabDeckCandidate>> candidateForStrong(QString strongsKey,
                                                                              VocabDeckCandidateSource source) = 0;
};

class BibleVocabDeckLexiconLookup final : public VocabDeckLexiconLookup {
public:
    explicit BibleVocabDeckLexiconLookup(std::shared_ptr<BibleRepository> bible);
    QCoro::Task<std::optional<VocabDeckCandidate>> candidateForStrong(QString strongsKey,
                                                                      VocabDeckCandidateSource source) override;

private:
    std::shared_ptr<BibleRepository> m_bible;
};

} // namespace zyv
