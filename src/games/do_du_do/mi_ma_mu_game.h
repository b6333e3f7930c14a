#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One letter tile; tiles of the same letter differ by their ids.
struct DoDuDoTile {
    QString id;       // "<round id>:<position in the answer>:<letter>"
    QString letter;   // one upper-case letter

    bool operator==(const DoDuDoTile&) const = default;
};

// One name to spell: the original-language prompt, the English name as the pool gives it, and the
// letters of its answer as shuffled tiles (no distractors: every tile is used once).
struct DoDuDoRound {
    QString id;             // "<pool type>:<item id>:<answer>"
    QString originalText;   // trimmed
    QString englishText;    // trimmed, parenthesised parts kept
    QString answer;         // A-Z only, at least 3 letters
    std::vector<DoDuDoTile> tiles;   // empty on a candidate
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString kindLabel;      // "Proper name" or "Book"
    std::optional<QString> reference;
    std::optional<VerseWord> word;          // proper names only
    std::optional<QString> strongsKey;      // proper names only: the trimmed item id
};

class DoDuDoRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The text whose letters are spelled: every "(…)" run replaced by a space, trimmed.
QString doDuDoAnswerInputText(const QString& englishText);
// Only A-Z and a-z, upper-cased: digits, blanks, hyphens, apostrophes and accented letters vanish.
QString doDuDoNormalizeAnswer(const QString& text);
// The round a pool item can make, without tiles; none without texts or with fewer than 3 letters.
std::optional<DoDuDoRound> doDuDoCandidate(const StudyScopePoolItem& item);

struct DoDuDoRoundSet {
    static constexpr int kMinimumLetters = 3;

    std::vector<DoDuDoRound> rounds;

    // Up to `count` rounds (at least one) from the pools' targets in random order, leaving out the
    // excluded ids and any answer already taken (two names spelled alike give one round). Throws
    // DoDuDoRoundBuildException when no round is left.
    static DoDuDoRoundSet fromPools(const std::vector<StudyScopePoolResult>& pools, const QSet<QString>& excludedIds,
                                    int count, std::mt19937* random = nullptr);
};

} // namespace zyv
