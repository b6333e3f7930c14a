#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace zyv {

// One offered form of an odd-one-out round.
struct ViveviChoice {
    QString id;      // the pool item's key
    QString label;   // the button text, compared as the answer
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    VerseWord sourceWord;
};

// Four forms of one language: three of one Strong's family, the fourth of another family and
// chosen to look as much like them as the pool allows.
struct ViveviRound {
    QString id;               // family key, "|odd:" and the odd form's item key
    QString familyStrongKey;  // trimmed
    QString oddStrongKey;     // trimmed; the round's lexical key
    std::vector<ViveviChoice> choices;   // display order
    QString answer;           // the odd form's label
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    // The two keys' lemma and gloss, for the explanation; empty when the lexicon has none.
    QString familyLemma, familyGloss, oddLemma, oddGloss;

    bool isCorrect(const QString& text) const { return text == answer; }
    QStringList labels() const;

    // The scoring facts of the first answer: the four labels joined by a space, the content (the
    // four choice ids, sorted) and the contrast (family key, odd key) as opaque ids, and the word
    // ids shown.
    QString promptText() const;
    QString contentId() const;
    QString unitId() const;
    QStringList requiredWordIds() const;
};

class ViveviRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct ViveviRoundSet {
    std::vector<ViveviRound> rounds;

    // At most `count` rounds over a pool of word forms, one per usable family; rounds whose id is
    // excluded are left out. `random` seeds every shuffle (tests); absent, the call seeds its own.
    // Throws ViveviRoundBuildException, or the pool's blocked-targets error when a scheduled deck
    // card got no round.
    static ViveviRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds, int count,
                                   std::mt19937* random = nullptr);

    // The written form's letters only: points, accents, marks, blanks, punctuation and symbols
    // removed, lower-cased. Forms that differ only in pointing share it.
    static QString consonantalKey(const QString& text);
    // How alike a candidate looks to the shown forms' keys: 0 (same first letter), 1 (two shared
    // letters), 2 (a shared pair of adjacent letters) or 10; lower is more alike.
    static int distractorSimilarityScore(const QString& candidateKey, const QSet<QString>& familyKeys);

    static inline const QString kNoFamilies = QStringLiteral(
        "VIVEVI needs at least two Strong families, with one family containing three distinct forms. "
        "Broaden Study Scope and try again.");
    static inline const QString kNoRounds = QStringLiteral("VIVEVI could not build rounds from this Study Scope.");
};

} // namespace zyv
