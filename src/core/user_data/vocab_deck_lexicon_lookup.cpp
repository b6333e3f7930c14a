/*
 * Finds the lexicon entry for a deck key and turns it into a candidate card. The possible
 * spellings of the key are asked of the Bible repository one after another, and the first entry
 * found is converted.
 */
#include "core/user_data/vocab_deck_lexicon_lookup.h"

#include "core/user_data/vocab_deck_keys.h"
#include "data/bible_repository.h"
#include "models/lexicon_entry.h"

namespace zyv {

VocabDeckCandidate vocabCandidateFromLexiconEntry(const LexiconEntry& entry, VocabDeckCandidateSource source)
{
    VocabDeckCandidate c;
    c.strongsKey = entry.dstr;
    // None when the stored key is not a strict deck key, though the key itself is kept.
    c.language = languageForVocabStrongsKey(entry.dstr);
    c.lemma = entry.lemma;
    c.gloss = entry.gloss;
    c.morphology = entry.morphology;
    c.transliteration = entry.transliteration;
    c.source = source;
    return c;
}

BibleVocabDeckLexiconLookup::BibleVocabDeckLexiconLookup(std::shared_ptr<BibleRepository> bible) : m_bible(std::move(bible)) {}

QCoro::Task<std::optional<VocabDeckCandidate>> BibleVocabDeckLexiconLookup::candidateForStrong(QString strongsKey,
                                                                                              VocabDeckCandidateSource source)
{
    // The repository is held for the whole lookup, whatever happens to this object meanwhile.
    const std::shared_ptr<BibleRepository> bible = m_bible;
    // H1 is tried as H1, then H0001. An invalid key gives no forms, so nothing is asked.
    for (const QString& form : vocabStrongsLookupCandidates(strongsKey)) {
        const auto entry = co_await bible->lexiconEntryForStrong(form);
        if (entry)
            co_return vocabCandidateFromLexiconEntry(*entry, source);
    }
    co_return std::nullopt;
}

} // namespace zyv
