#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <optional>

namespace zyv {

// Where the learner met a word offered for a deck; the id is stored as the card's `added_from`.
enum class VocabDeckCandidateSource { read, lexicon, search, studyScope, maps, game, csvImport };

QString toWireId(VocabDeckCandidateSource value);

// A word offered for a deck; never stored as such. The key is as the offering screen knows it:
// the deck services normalise it when they add the card.
struct VocabDeckCandidate {
    QString strongsKey;
    std::optional<BiblicalLanguage> language;
    std::optional<QString> lemma;
    std::optional<QString> originalWord; // carried through enrichment, not stored in a card
    std::optional<QString> gloss;
    std::optional<QString> morphology;
    std::optional<QString> transliteration;
    std::optional<int> sampleWordId;
    std::optional<int> bookId;
    std::optional<int> chapter;
    std::optional<int> verse;
    std::optional<int> wordNum;
    std::optional<QString> sampleReference;
    VocabDeckCandidateSource source = VocabDeckCandidateSource::read;

    bool operator==(const VocabDeckCandidate&) const = default;
};

} // namespace zyv
