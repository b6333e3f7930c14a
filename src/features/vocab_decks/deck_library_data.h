#pragma once

#include "core/user_data/vocab_deck_records.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zyv {

class VocabDeckRepository;

// One load of the deck library: the live decks in store order, and each deck's progress and live
// cards under its id.
struct DeckLibraryData {
    std::vector<VocabDeck> decks;
    std::map<QString, VocabDeckProgressSummary> progress;
    std::map<QString, std::vector<VocabDeckItem>> items;

    // The deck of that id, or none (also without an id).
    std::optional<VocabDeck> deckById(const std::optional<QString>& deckId) const;
};

// Reads the decks, then deck after deck its progress and its cards. Store errors pass through.
DeckLibraryData loadDeckLibrary(VocabDeckRepository& store);

// The second line of a deck in the list: study order, sharing, the language when set and
// "<mastered>/<total>" when there is a summary, joined by two spaces.
QString deckSubtitle(const VocabDeck& deck, const std::optional<VocabDeckProgressSummary>& summary);

// "<p>% mastered", p the mastery ratio in whole percent, halves away from zero.
QString masteredPercentLabel(const VocabDeckProgressSummary& summary);

// A card's title (its lemma when there is one, then its key, two spaces apart) and its second
// lines (gloss and sample reference, each when present).
QString deckItemTitle(const VocabDeckItem& item);
QString deckItemSubtitle(const VocabDeckItem& item);

} // namespace zyv
