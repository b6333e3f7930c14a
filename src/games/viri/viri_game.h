#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One listening question: the recording of `answer` plays, and four written words of its
// language are offered.
struct ViriRound {
    QString id;          // the pool item's key
    QString gloss;       // shown once the word is found; never a choice
    QString answer;      // the word heard, in the spelling the choices show
    QStringList choices; // display order
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString strongKey;   // selects the recording: the source word's key as the corpus has it, else the item key
    std::optional<QString> reference;
    std::optional<VerseWord> sourceWord;

    bool isCorrect(const QString& choice) const { return choice == answer; }
};

class ViriRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct ViriRoundSet {
    std::vector<ViriRound> rounds;

    // At most `count` rounds (one when `count` is below 1) over the pool's targets that are not
    // excluded and pass `isAvailable`, each with three distractors from every written word of its
    // language in the pool. Spellings that differ only by zero-width or direction marks are one
    // word, shown as first met. `random` seeds the draws (tests). Throws ViriRoundBuildException,
    // or the pool's blocked-targets error when a scheduled deck card got no round.
    static ViriRoundSet fromPool(const StudyScopePoolResult& result,
                                 const std::function<bool(const StudyScopePoolItem&)>& isAvailable,
                                 const QSet<QString>& excludedIds, int count, std::mt19937* random = nullptr);

    // The written word as compared: trimmed, without zero-width and direction marks, blanks folded.
    static QString normalizedWrittenWord(const QString& text);
    // The key an item's recording is found by, before normalisation: the source word's Strong's
    // key, else the item's key.
    static QString audioKeyOf(const StudyScopePoolItem& item);
};

} // namespace zyv
