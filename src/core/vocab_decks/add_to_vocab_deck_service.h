#pragma once

#include "core/user_data/vocab_deck_candidate.h"
#include "core/user_data/vocab_deck_records.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

class VocabDeckLexiconLookup;
class VocabDeckRepository;

// The settings of a new deck (the deck dialog's choices).
struct VocabDeckSettings {
    std::optional<QString> description;
    std::optional<BiblicalLanguage> language;
    VocabPromptMode defaultPromptMode = VocabPromptMode::lexical;
    VocabDeckStudyOrderMode studyOrderMode = VocabDeckStudyOrderMode::randomMastery;
    VocabDeckVisibility visibility = VocabDeckVisibility::privateDeck;
};

// Creates decks and turns offered words into cards, whatever screen offers them: the key must be
// a deck key the corpus lexicon knows, missing details come from the lexicon entry, and a card of
// the same key in the deck (live or removed) is updated in place. Screens find it in the service
// container under this type.
class AddToVocabDeckService {
public:
    virtual ~AddToVocabDeckService() = default;

    // A blank name becomes "Untitled Deck".
    virtual VocabDeck createDeck(const QString& name, const VocabDeckSettings& settings = {}) = 0;
    // None when the candidate is refused (not a deck key, or unknown to the lexicon); nothing is
    // written then.
    virtual QCoro::Task<std::optional<VocabDeckItem>> addCandidate(QString deckId, VocabDeckCandidate candidate,
                                                                   std::optional<QString> notes = std::nullopt,
                                                                   std::optional<int64_t> sortOrder = std::nullopt) = 0;
    // One after the other; refused candidates are left out. An error stops the rest, and the cards
    // saved before it stay saved.
    virtual QCoro::Task<std::vector<VocabDeckItem>> addCandidates(QString deckId,
                                                                  std::vector<VocabDeckCandidate> candidates) = 0;
    virtual QCoro::Task<std::optional<VocabDeckCandidate>> candidateForStrong(QString strongsKey,
                                                                              VocabDeckCandidateSource source) = 0;
    // The store the cards go to (the sheet lists its decks).
    virtual VocabDeckRepository& decks() const = 0;
};

// The service over the deck store and the corpus lexicon.
class LexiconAddToVocabDeckService final : public AddToVocabDeckService {
public:
    using DeckSettings = VocabDeckSettings;

    LexiconAddToVocabDeckService(VocabDeckRepository& decks, VocabDeckLexiconLookup& lookup, Clock clock = systemClock());

    VocabDeck createDeck(const QString& name, const VocabDeckSettings& settings = {}) override;
    QCoro::Task<std::optional<VocabDeckItem>> addCandidate(QString deckId, VocabDeckCandidate candidate,
                                                           std::optional<QString> notes = std::nullopt,
                                                           std::optional<int64_t> sortOrder = std::nullopt) override;
    QCoro::Task<std::vector<VocabDeckItem>> addCandidates(QString deckId, std::vector<VocabDeckCandidate> candidates) override;
    QCoro::Task<std::optional<VocabDeckCandidate>> candidateForStrong(QString strongsKey,
                                                                      VocabDeckCandidateSource source) override;
    VocabDeckRepository& decks() const override { return m_decks; }

private:
    VocabDeckRepository& m_decks;
    VocabDeckLexiconLookup& m_lookup;
    Clock m_clock;
};

} // namespace zyv
