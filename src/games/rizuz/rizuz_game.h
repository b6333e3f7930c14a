#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "platform/errors/user_facing_error.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One colour word of a pool: an original-language word whose gloss names one of the twelve colours.
struct RizuzColorWord {
    QString id;          // "lexicon-" and the Strong's key as the pool gives it
    QString text;        // the word, trimmed
    QString gloss;       // trimmed
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString colorName;   // the colour the gloss means
    QRgb color = 0;      // its ink
    int frequency = 0;   // occurrences of its Strong's number
};

// One question: a colour word drawn in an ink; does the ink match the meaning?
struct RizuzRound {
    QString id;
    QString text;
    QString gloss;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString expectedColorName;   // what the word means
    QString renderedColorName;   // the ink it is drawn in
    QRgb renderedColor = 0;

    static inline const QString kYes = QStringLiteral("Yes");
    static inline const QString kNo = QStringLiteral("No");

    bool isMatch() const;
    bool isCorrect(const QString& answer) const;
    // "Yes" on a match, else "No".
    const QString& correctAnswer() const { return isMatch() ? kYes : kNo; }
};

// The ink of each colour name a word can be drawn in ("red" … "amber").
const QHash<QString, QRgb>& rizuzInks();

class RizuzRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct RizuzRoundSet {
    static constexpr int kRoundsPerLeg = 240;

    std::vector<RizuzRound> rounds;    // asking order
    std::vector<RizuzColorWord> words; // the playable words in the order the rounds cycle through them
    QStringList colorNames;            // the eligible words' colours, first seen first

    // The colour words of a pool, one per language and key, in pool order; items without a
    // colour gloss, a key or a word are left out.
    static std::vector<RizuzColorWord> wordsFromPool(const StudyScopePoolResult& result);

    // 240 rounds cycling through the words of the difficulty's frequency levels (all words when
    // fewer than two qualify) less the excluded ids, each drawn in its own ink or, with even
    // odds, in the ink of a colour that does not match it. `random` seeds the draws (tests);
    // absent, the call seeds its own. Throws RizuzRoundBuildException.
    static RizuzRoundSet fromWords(const std::vector<RizuzColorWord>& words, int difficulty,
                                   const QSet<QString>& excludedIds, std::mt19937* random = nullptr);

    // Equal names, or the two names of one family (red and scarlet, yellow and amber, brown and bronze).
    static bool colorNamesMatch(const QString& a, const QString& b);
    // The frequency level a word is asked from: 1 for 10 or more occurrences … 5 for none.
    static int requiredLevel(int frequency);
};

} // namespace zyv
